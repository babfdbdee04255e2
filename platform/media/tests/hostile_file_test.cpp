// Files made to do harm: lists that name other files, session descriptions that open sockets,
// pictures that claim more pixels than any screen shows, input a library aborts on. Each is
// rendered in a child process, so that an abort is seen as the child's death and the memory
// measured is the child's own.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "child_process.h"
#include "file/open_limits.h"
#include "graph_fixture.h"

namespace media_test {
namespace {

using platform::media::kMaxPictureSide;

// Generous: a child that has not answered by then is stuck.
constexpr int kChildTimeoutMs = 120 * 1000;
// What a refused file may cost on top of what the process had: nothing near a picture of the
// size claimed (16000 x 16000 takes 768 MB in RGB24, 384 MB in 4:2:0).
constexpr long kMaxGrowthKb = 100 * 1024;

struct Outcome {
    bool answered = false;  // the child reported before it ended
    bool exited = false;    // the child ended by itself, not by a signal
    int signal = 0;
    HRESULT hr = S_OK;
    long peak_growth_kb = 0;  // peak resident memory above the child's before RenderFile
    int sockets = 0;          // the most socket descriptors seen open during RenderFile
};

long StatusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t length = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, length, field) == 0) return std::atol(line.c_str() + length + 1);
    return -1;
}

int OpenSockets() {
    int count = 0;
    DIR* fds = opendir("/proc/self/fd");
    if (!fds) return -1;
    while (dirent* entry = readdir(fds)) {
        char target[256];
        std::string link = std::string("/proc/self/fd/") + entry->d_name;
        ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, static_cast<size_t>(n)).compare(0, 7, "socket:") == 0) ++count;
    }
    closedir(fds);
    return count;
}

// The child's work: RenderFile with a grabber as framestepper makes it; where that succeeds,
// `play` runs the file until its first event (decoding is where some faults wait).
void RenderAndReport(const std::string& path, bool play, int report_fd) {
    Outcome outcome;
    outcome.answered = true;
    // The peak so far becomes what the process holds now.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = StatusKb("VmRSS:");
    // Sockets are looked for while RenderFile runs as well as after: a file may open and
    // close them before it fails.
    const int sockets_before = OpenSockets();
    std::atomic<bool> rendered{false};
    std::atomic<int> most_sockets{0};
    std::thread watcher([&] {
        for (bool last = false; !last;) {
            last = rendered;
            most_sockets = std::max(most_sockets.load(), OpenSockets() - sockets_before);
            usleep(2000);
        }
    });
    Graph graph;
    graph.Create(true);
    outcome.hr = graph.Render(path);
    rendered = true;
    watcher.join();
    outcome.sockets = most_sockets;
    if (SUCCEEDED(outcome.hr) && play && SUCCEEDED(graph.control->Run())) NextEvent(graph.events, 10000);
    outcome.peak_growth_kb = StatusKb("VmHWM:") - before;
    graph.Release();
    (void)!write(report_fd, &outcome, sizeof outcome);
}

Outcome RenderInChild(const std::string& path, bool play) {
    Outcome outcome;
    pictorn_testing::ChildEnd end = pictorn_testing::RunInChild(
        [&](int report_fd) { RenderAndReport(path, play, report_fd); }, std::chrono::milliseconds(kChildTimeoutMs));
    if (!end.started) {
        ADD_FAILURE() << "no child process: " << std::strerror(errno);
        return outcome;
    }
    if (end.timed_out) {
        ADD_FAILURE() << "the child rendering " << path << " did not answer within " << kChildTimeoutMs / 1000 << " s";
    } else if (end.written.size() == sizeof outcome) {
        std::memcpy(&outcome, end.written.data(), sizeof outcome);
    }
    outcome.exited = WIFEXITED(end.status);
    outcome.signal = WIFSIGNALED(end.status) ? WTERMSIG(end.status) : 0;
    return outcome;
}

// Tells whether a file was opened by anyone while it is watched.
class OpenWatch {
public:
    explicit OpenWatch(const std::string& path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        EXPECT_GE(fd_, 0) << "inotify: " << std::strerror(errno);
        if (fd_ >= 0) {
            EXPECT_GE(inotify_add_watch(fd_, path.c_str(), IN_OPEN), 0) << path << ": " << std::strerror(errno);
        }
    }
    ~OpenWatch() {
        if (fd_ >= 0) close(fd_);
    }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;
    bool Opened() const {
        alignas(inotify_event) char events[4096];
        return fd_ >= 0 && read(fd_, events, sizeof events) > 0;
    }

private:
    int fd_;
};

std::string FolderFor(const std::string& name) {
    std::string folder = ClipDirectory() + "/" + name;
    mkdir(folder.c_str(), 0755);
    return folder;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const Clip& PlayableClip() { return ContainerClips()[0]; }

// --- Files that name others -------------------------------------------------------------

struct ListCase {
    std::string name;
    int lists;            // list 0 is the file chosen; each names the next, the last the clip
    std::string clip_at;  // where the clip lies, relative to the lists' folder
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

class NamedFileTest : public MediaTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(NamedFileTest, AConcatListUnderAVideoNameNeverOpensTheFileItNames) {
    const ListCase& c = GetParam();
    const std::string folder = FolderFor("named-" + c.name);
    const std::string clip = folder + "/" + c.clip_at;
    for (std::string::size_type slash = c.clip_at.find('/'); slash != std::string::npos;
         slash = c.clip_at.find('/', slash + 1))
        mkdir((folder + "/" + c.clip_at.substr(0, slash)).c_str(), 0755);
    WriteBytes(clip, ReadBytes(ClipPath(PlayableClip())));
    for (int i = 0; i < c.lists; ++i) {
        const std::string next = i + 1 < c.lists ? "list" + std::to_string(i + 1) + ".avi" : c.clip_at;
        WriteBytes(folder + "/list" + std::to_string(i) + ".avi", "ffconcat version 1.0\nfile " + next + "\n");
    }
    OpenWatch watch(clip);
    Outcome outcome = RenderInChild(folder + "/list0.avi", true);
    ASSERT_TRUE(outcome.answered);
    EXPECT_TRUE(FAILED(outcome.hr)) << std::hex << outcome.hr;
    EXPECT_FALSE(watch.Opened()) << "the graph opened " << clip;
}

INSTANTIATE_TEST_SUITE_P(Lists, NamedFileTest,
                         ::testing::Values(ListCase{"beside", 1, "other/b.avi"},
                                           ListCase{"two_folders_down", 1, "other/deeper/b.avi"},
                                           ListCase{"list_of_a_list", 2, "b.avi"}),
                         [](const ::testing::TestParamInfo<ListCase>& info) { return info.param.name; });

TEST_F(MediaTest, ASessionDescriptionUnderAVideoNameOpensNoSocket) {
    // Loopback only: were it followed, the graph would listen there for a stream.
    const std::string path = FolderFor("described") + "/session.mpg";
    WriteBytes(path,
               "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=stream\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
               "m=video 5004 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n");
    Outcome outcome = RenderInChild(path, false);
    ASSERT_TRUE(outcome.answered);
    EXPECT_TRUE(FAILED(outcome.hr)) << std::hex << outcome.hr;
    EXPECT_EQ(0, outcome.sockets);
}

// --- Input a library aborts on ----------------------------------------------------------

TEST_F(MediaTest, WebpThatAbortsFfmpegFailsToRenderAndTheProcessLives) {
    for (const char* name : {"webp-assert-decode502.avi", "webp-assert-decode502-b.avi"}) {
        const std::string path = std::string(PICTORN_HOSTILE_FILES_DIR) + "/" + name;
        SCOPED_TRACE(path);
        struct stat st;
        ASSERT_EQ(0, stat(path.c_str(), &st));
        Outcome outcome = RenderInChild(path, true);
        EXPECT_TRUE(outcome.exited) << "the child died of signal " << outcome.signal;
        ASSERT_TRUE(outcome.answered);
        EXPECT_TRUE(FAILED(outcome.hr)) << std::hex << outcome.hr;
    }
}

// --- Pictures larger than any screen ----------------------------------------------------

std::string Big16(std::uint32_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }
std::string Little16(std::uint32_t v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }
std::string Big32(std::uint32_t v) { return Big16(v >> 16) + Big16(v & 0xFFFF); }

std::uint32_t Crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
    }
    return ~crc;
}

std::string PngChunk(const std::string& type, const std::string& data) {
    return Big32(static_cast<std::uint32_t>(data.size())) + type + data + Big32(Crc32(type + data));
}

// A PNG of a few hundred bytes whose header claims `side` x `side` pixels.
std::string PngClaiming(int side) {
    const std::string header = Big32(side) + Big32(side) + std::string("\x08\x02\x00\x00\x00", 5);
    // A zlib stream of a few empty rows: the decoder allocates the picture before it inflates.
    const std::string rows("\x78\x9c\x63\x60\x00\x02\x00\x00\x05\x00\x01", 11);
    return std::string("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", header) + PngChunk("IDAT", rows) +
           PngChunk("IEND", "");
}

std::string Little32(std::uint32_t v) { return Little16(v & 0xFFFF) + Little16(v >> 16); }

// A BMP of 24-bit pixels that claims `side` x `side` and holds a few bytes of them.
std::string BmpClaiming(int side) {
    const std::string info =
        Little32(40) + Little32(side) + Little32(side) + Little16(1) + Little16(24) + std::string(24, '\0');
    const std::string pixels(64, '\x7f');
    return "BM" + Little32(static_cast<std::uint32_t>(14 + info.size() + pixels.size())) + Little32(0) +
           Little32(static_cast<std::uint32_t>(14 + info.size())) + info + pixels;
}

struct BombCase {
    std::string name;  // the file's name, its extension a video's
    std::string (*make)(int side);
};

void PrintTo(const BombCase& c, std::ostream* os) { *os << c.name; }

class PictureBombTest : public MediaTest, public ::testing::WithParamInterface<BombCase> {};

TEST_P(PictureBombTest, APictureBeyondAnyScreenFailsBeforeItIsAllocated) {
    const std::string path = FolderFor("bombs") + "/" + GetParam().name;
    WriteBytes(path, GetParam().make(16000));
    Outcome outcome = RenderInChild(path, true);
    ASSERT_TRUE(outcome.answered) << "the child died of signal " << outcome.signal;
    EXPECT_TRUE(FAILED(outcome.hr)) << std::hex << outcome.hr;
    EXPECT_LT(outcome.peak_growth_kb, kMaxGrowthKb) << "KB more at the peak than before RenderFile";
}

INSTANTIATE_TEST_SUITE_P(Bombs, PictureBombTest,
                         ::testing::Values(BombCase{"png_16000.avi", &PngClaiming},
                                           BombCase{"bmp_16000.mpg", &BmpClaiming}),
                         [](const ::testing::TestParamInfo<BombCase>& info) { return TestNameOf(info.param.name); });

// Streams a demuxer finds only as it reads (MPEG-PS, FLV), whose H.264 parameters claim
// 16000 x 16000: a kilobyte or two that probing alone would make take over a gigabyte.
TEST_F(MediaTest, AStreamFoundWhileReadingThatClaimsAHugePictureFailsBeforeItIsAllocated) {
    for (const char* name : {"h264-16000x16000-found-late.mpg", "h264-16000x16000-found-late.flv"}) {
        const std::string path = std::string(PICTORN_HOSTILE_FILES_DIR) + "/" + name;
        SCOPED_TRACE(path);
        struct stat st;
        ASSERT_EQ(0, stat(path.c_str(), &st));
        Outcome outcome = RenderInChild(path, true);
        ASSERT_TRUE(outcome.answered) << "the child died of signal " << outcome.signal;
        EXPECT_TRUE(FAILED(outcome.hr)) << std::hex << outcome.hr;
        EXPECT_LT(outcome.peak_growth_kb, kMaxGrowthKb) << "KB more at the peak than before RenderFile";
    }
}

// --- What the limits still let through -------------------------------------------------

class AcceptedFileTest : public MediaTest, public ::testing::WithParamInterface<Clip> {};

TEST_P(AcceptedFileTest, PicturesOfFilesPeopleKeepStillPlayUpToTheLimits) {
    const Clip& clip = GetParam();
    Graph graph;
    graph.Create(true);
    ASSERT_TRUE(SUCCEEDED(graph.Render(ClipPath(clip))));
    {
        std::lock_guard<std::mutex> lock(Recorded().mutex);
        EXPECT_EQ(clip.width, Recorded().video_format.width);
        EXPECT_EQ(clip.height, Recorded().video_format.height);
    }
    graph.StepInFrames();
    LONGLONG last = clip.frames - 1, stop = last;
    ASSERT_EQ(S_OK, graph.seeking->SetPositions(&last, AM_SEEKING_AbsolutePositioning, &stop,
                                                AM_SEEKING_AbsolutePositioning));
    ASSERT_EQ(S_OK, graph.control->Run());
    ASSERT_EQ(EC_COMPLETE, NextEvent(graph.events, 10000));
    EXPECT_EQ(clip.frames - 1, graph.GrabbedFrame());
}

INSTANTIATE_TEST_SUITE_P(Kept, AcceptedFileTest,
                         ::testing::Values(Clip{"still.png", "-c:v png -update 1", "", 1, 160, 120, false},
                                           Clip{"still.jpg", "-c:v mjpeg -q:v 2 -update 1", "", 1, 160, 120, false},
                                           Clip{"animated.gif", "-c:v gif", "", 10, 160, 120, false},
                                           // As wide as a picture may be.
                                           Clip{"mjpeg_16384x120.avi", "-c:v mjpeg -q:v 4", "", 3, kMaxPictureSide, 120,
                                                false}),
                         ClipTestName);

}  // namespace
}  // namespace media_test
