// ASF from GStreamer's asfmux, whose last packets count their padding outside their length
// (FFmpeg's own reading of them loses the frames there), and ASF from FFmpeg's muxer: every
// frame the file holds, frame N the picture numbered N, stepped to one after the other and
// sought to from afar. And the bytes the reader corrects: the same however the reads fall,
// none in a packet whose length counts its padding.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <numeric>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "file/asf_padding.h"
#include "graph_fixture.h"

namespace media_test {
namespace {

constexpr int kGstreamerFrames = 100;
constexpr int kWidth = 160;
constexpr int kHeight = 120;
// ASF's data object: its GUID, then 34 bytes more before the first packet.
constexpr char kDataObject[] = "\x36\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C";
constexpr size_t kDataObjectHeaderSize = 50;
// audiotestsrc's buffers of 1024 samples at 44.1 kHz: as long as the pictures (4 s).
constexpr int kToneBuffers = 173;

struct AsfCase {
    std::string name;
    bool gstreamer = false;  // else made by FFmpeg, as the clip of that name
    bool with_sound = false;
    int frames = 0;
};

void PrintTo(const AsfCase& c, std::ostream* os) { *os << c.name; }

std::vector<AsfCase> Cases() {
    std::vector<AsfCase> cases = {
        {"gst_wmv2.wmv", true, false, kGstreamerFrames},
        {"gst_wmv2_wma.wmv", true, true, kGstreamerFrames},
    };
    for (const Clip& clip : ContainerClips()) {
        if (clip.name.find("wmv2.") == 0) cases.push_back({clip.name, false, !clip.audio.empty(), clip.frames});
    }
    return cases;
}

bool GstreamerInstalled() {
    for (const char* element : {"y4mdec", "avenc_wmv2", "avenc_wmav2", "asfmux", "audiotestsrc"}) {
        std::string command = std::string("gst-inspect-1.0 --exists ") + element + " >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) {
            ADD_FAILURE() << "GStreamer's " << element << " is needed to make ASF as asfmux writes it: install "
                          << "gstreamer1.0-tools, gstreamer1.0-plugins-base, gstreamer1.0-plugins-bad and "
                          << "gstreamer1.0-libav (scripts/setup.sh --test does)";
            return false;
        }
    }
    return true;
}

// The numbered pictures through GStreamer's WMV2 encoder into its ASF muxer, with a tone when
// asked; "" (the test failed) when it cannot be made.
std::string GstreamerClip(const AsfCase& c) {
    if (!GstreamerInstalled()) return "";
    const std::string pictures = ClipPath({"numbered.y4m", "-pix_fmt yuv420p", "", c.frames, kWidth, kHeight, false});
    if (pictures.empty()) return "";
    const std::string path = ClipDirectory() + "/" + c.name;
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && st.st_size > 0) return path;
    std::string command = "gst-launch-1.0 -q -e filesrc location='" + pictures +
                          "' ! y4mdec ! avenc_wmv2 ! asfmux name=m ! filesink location='" + path + "'";
    if (c.with_sound)
        command += " audiotestsrc num-buffers=" + std::to_string(kToneBuffers) + " ! audio/x-raw,rate=44100 ! " +
                   "avenc_wmav2 ! m.";
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0 || stat(path.c_str(), &st) != 0 || st.st_size == 0) {
        ADD_FAILURE() << "could not make " << c.name << " with: " << command;
        return "";
    }
    return path;
}

class AsfPaddingTest : public MediaTest, public ::testing::WithParamInterface<AsfCase> {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        const AsfCase& c = GetParam();
        if (c.gstreamer) {
            path_ = GstreamerClip(c);
        } else {
            for (const Clip& clip : ContainerClips())
                if (clip.name == c.name) path_ = ClipPath(clip);
        }
        ASSERT_FALSE(path_.empty());
    }

    std::string path_;
};

TEST_P(AsfPaddingTest, EveryFrameSteppedIsThePictureOfThatNumber) {
    const int frames = GetParam().frames;
    Graph graph;
    LONGLONG latest = 0;
    ASSERT_NO_FATAL_FAILURE(graph.StartStepping(path_, 0, &latest));
    EXPECT_EQ(frames - 1, latest) << "the last frame";
    std::vector<int> shown = {graph.GrabbedFrame()};
    for (LONGLONG frame = 1; frame <= latest; ++frame) {
        ASSERT_TRUE(StepTo(graph, frame)) << "frame " << frame;
        shown.push_back(graph.GrabbedFrame());
    }
    std::vector<int> numbers(static_cast<size_t>(frames));
    std::iota(numbers.begin(), numbers.end(), 0);
    EXPECT_EQ(numbers, shown);
}

TEST_P(AsfPaddingTest, FramesSoughtFromAfarAreThePicturesOfTheirNumbers) {
    const int frames = GetParam().frames;
    Graph graph;
    LONGLONG latest = 0;
    ASSERT_NO_FATAL_FAILURE(graph.StartStepping(path_, 0, &latest));
    ASSERT_EQ(frames - 1, latest) << "the last frame";
    // The last ones first, reached only by seeks; then every other one from afar.
    std::vector<LONGLONG> order = {latest, 0, latest - 1, latest / 2};
    for (LONGLONG frame = 1; frame < latest - 1; ++frame)
        if (frame != latest / 2) order.push_back(frame);
    std::shuffle(order.begin() + 4, order.end(), std::mt19937(7));
    for (LONGLONG frame : order) {
        ASSERT_TRUE(StepTo(graph, frame)) << "frame " << frame;
        EXPECT_EQ(frame, graph.GrabbedFrame()) << "frame " << frame;
    }
}

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The file as its reader hands it to FFmpeg, read `chunk` bytes at a time.
std::string CorrectedBytes(const std::string& path, size_t chunk) {
    std::string out;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        ADD_FAILURE() << "cannot open " << path;
        return out;
    }
    const platform::media::AsfPadding padding = platform::media::AsfPadding::Of(fd);
    std::vector<std::uint8_t> buffer(chunk);
    for (ssize_t n; (n = read(fd, buffer.data(), chunk)) > 0;) {
        padding.CorrectRead(fd, buffer.data(), static_cast<size_t>(n));
        out.append(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(n));
    }
    close(fd);
    return out;
}

// Where two files' bytes differ, and from where one is longer.
std::vector<size_t> DifferingBytes(const std::string& a, const std::string& b) {
    std::vector<size_t> at;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i]) at.push_back(i);
    if (a.size() != b.size()) at.push_back(std::min(a.size(), b.size()));
    return at;
}

class AsfPaddingBytesTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = GstreamerClip(Cases().front());
        ASSERT_FALSE(path_.empty());
        raw_ = FileBytes(path_);
        whole_ = CorrectedBytes(path_, raw_.size() + 1);
        ASSERT_EQ(raw_.size(), whole_.size());
        corrected_ = DifferingBytes(raw_, whole_);
        ASSERT_FALSE(corrected_.empty()) << "asfmux's last packet counts its padding outside its length";
    }
    std::string path_, raw_, whole_;
    std::vector<size_t> corrected_;
};

TEST_F(AsfPaddingBytesTest, OnlyPaddingFieldsAreCorrectedHoweverTheReadsFall) {
    for (size_t at : corrected_) EXPECT_EQ('\0', whole_[at]) << "byte " << at << " is not made padding 0";
    // Reads that split packets, their headers and fields.
    for (size_t chunk : {1, 3, 4099, 65536})
        EXPECT_EQ(std::vector<size_t>{}, DifferingBytes(whole_, CorrectedBytes(path_, chunk))) << chunk << " at a time";
}

TEST_F(AsfPaddingBytesTest, PacketWhoseLengthCountsItsPaddingIsLeftAsItIs) {
    // asfmux writes a packet's length and padding as words at bytes 2 and 4, and its first
    // packet full: the corrected packet with the same payloads, its padding inside its length,
    // the two still adding up to the packet size (FFmpeg reads every frame of that).
    const size_t data_object = raw_.find(std::string(kDataObject, sizeof kDataObject - 1));
    ASSERT_NE(std::string::npos, data_object);
    const size_t first_packet = data_object + kDataObjectHeaderSize;
    ASSERT_LT(first_packet, corrected_.front());
    auto word = [](const std::string& bytes, size_t at) {
        return static_cast<unsigned>(static_cast<std::uint8_t>(bytes[at])) |
               static_cast<unsigned>(static_cast<std::uint8_t>(bytes[at + 1])) << 8;
    };
    const unsigned packet_size = word(raw_, first_packet + 2);
    ASSERT_GT(packet_size, 0u);
    const size_t padding_at = first_packet + (corrected_.front() - first_packet) / packet_size * packet_size + 4;
    const unsigned payloads_end = word(raw_, padding_at - 2);
    ASSERT_EQ(packet_size, payloads_end + word(raw_, padding_at)) << "asfmux's layout";
    ASSERT_EQ(0u, (packet_size - payloads_end) % 2) << "the corrected packet cannot be laid out so";
    const unsigned padding = (packet_size - payloads_end) / 2, length = payloads_end + padding;
    auto as_word = [](unsigned value) {
        return std::string{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
    };
    std::string conforming = raw_;
    conforming.replace(padding_at - 2, 2, as_word(length));
    conforming.replace(padding_at, 2, as_word(padding));
    const std::string path = ClipDirectory() + "/padding_in_length.wmv";
    std::ofstream(path, std::ios::binary) << conforming;
    EXPECT_EQ(std::vector<size_t>{}, DifferingBytes(conforming, CorrectedBytes(path, conforming.size() + 1)));
}

INSTANTIATE_TEST_SUITE_P(Files, AsfPaddingTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<AsfCase>& info) { return TestNameOf(info.param.name); });

}  // namespace
}  // namespace media_test
