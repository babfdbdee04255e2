// The fuzz target's seed corpus, written into the build tree, each seed as the target takes
// it: the byte that names the file's extension, then the file.
//   clips/     every clip the media tests make, in each container with its codecs and in the
//              layouts of real files, the container clips also at widths the converter finds
//              awkward: each must play whole;
//   pictures/  still pictures and animations under video names, and the containers' codecs,
//              at widths 1 to 33 and odd heights: each must play whole too;
//   layouts/   files that name other files or claim more than they hold (a concat list, an SDP
//              session, a playlist, a PNG of 16000 x 16000), WebP still and animated;
//   regressions/  the committed reproducers (regressions/ of this module, ../tests/hostile/).
// The last two must only come through the replay. A seed that does not open seeds nothing,
// so each one of the first two is opened here.
extern "C" {
#include <libavutil/crc.h>
}

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_target.h"
#include "graph_fixture.h"

namespace media_test {
namespace {

// Short seeds: the fuzzer spends its time on every byte of them.
constexpr int kSeedFrames = 30;
constexpr int kExtraWidths[] = {2, 40, 321, 426};

// Pictures at sizes a converter finds awkward: widths 1 to 33, odd heights.
struct Size {
    int width, height;
};
constexpr Size kPictureSizes[] = {{1, 1}, {2, 3}, {3, 7}, {7, 5}, {16, 9}, {17, 17}, {31, 15}, {33, 33}};
// Each kind of picture at this many of the sizes, a different few for each kind.
constexpr std::size_t kSizesPerPicture = 3;
constexpr int kAnimationFrames = 5;

// Pictures under video names, then the codecs of the dialog's containers at the same sizes.
const std::vector<Clip>& PictureKinds() {
    static const std::string kOneImage = " -frames:v 1 -update 1 -f image2";
    static const std::vector<Clip> kKinds = {
        {"png.avi", "-c:v png" + kOneImage, "", 1},
        {"jpeg.mpg", "-c:v mjpeg -q:v 4" + kOneImage, "", 1},
        {"bmp.mov", "-c:v bmp" + kOneImage, "", 1},
        {"gif.mpeg", "-c:v gif -frames:v 1 -f gif", "", 1},
        {"gif_animated.avi", "-c:v gif -f gif", "", kAnimationFrames},
        {"apng.mov", "-c:v apng -plays 0 -f apng", "", kAnimationFrames},
        {"apng.png", "-c:v apng -plays 0 -f apng", "", kAnimationFrames},
        {"mjpeg.avi", "-c:v mjpeg -q:v 4", "", kAnimationFrames},
        {"mpeg4.avi", "-c:v mpeg4 -q:v 4", "", kAnimationFrames},
        {"mpeg2.mpg", "-c:v mpeg2video -q:v 4 -f vob", "", kAnimationFrames},
    };
    return kKinds;
}

// WebP, still and animated: FFmpeg 5.1 can abort on a damaged one, and the graph refuses it.
const std::vector<Clip>& WebpClips() {
    static const std::vector<Clip> kClips = {
        {"webp_7x5.avi", "-c:v libwebp -frames:v 1 -update 1 -f image2", "", 1, 7, 5},
        {"webp_animated.avi", "-c:v libwebp_anim -loop 0 -f webp", "", 3, 32, 24},
    };
    return kClips;
}
// A PNG that claims this size, far more than a screen, in a header with a valid checksum.
constexpr std::uint32_t kClaimedPngSide = 16000;

// These encoders refuse odd widths; such a clip is made at the even width above.
bool EvenWidthsOnly(const Clip& clip) {
    return clip.video.find("-c:v wmv2") != std::string::npos || clip.video.find("-c:v libx264") != std::string::npos;
}

// What the grabber connects with: the clip's own width, some width (the layouts decide
// their picture's shape themselves), or nothing for sound alone. Files made to be refused
// or to trouble the graph are not opened here: the replay runs them.
enum class Grabbed { kClipWidth, kSomeWidth, kNothing, kNotOpened };

struct Seed {
    std::string folder;
    Clip clip;  // made by the clip maker; its name's extension names the input
    Grabbed grabbed = Grabbed::kClipWidth;
    std::string bytes = {};  // for a file written here, not by the clip maker: its bytes
};

std::vector<Seed> ClipSeeds() {
    std::vector<Seed> seeds;
    for (Clip clip : ContainerClips()) {
        clip.frames = kSeedFrames;
        Seed own{"clips", clip};
        own.clip.name = "seed-" + clip.name;
        seeds.push_back(own);
        for (int width : kExtraWidths) {
            Seed sized{"clips", clip};
            sized.clip.width = EvenWidthsOnly(clip) && width % 2 != 0 ? width + 1 : width;
            sized.clip.name = "w" + std::to_string(sized.clip.width) + "-" + clip.name;
            seeds.push_back(sized);
        }
    }
    Seed variable{"clips", VariableRateClip()};
    variable.clip.frames = kSeedFrames;
    seeds.push_back(variable);
    for (const Clip& clip : RealLayoutClips()) seeds.push_back({"clips", clip, Grabbed::kSomeWidth});
    for (const Clip& clip : TinyClips()) seeds.push_back({"clips", clip});
    Seed audio{"clips", AudioOnlyClip(), Grabbed::kNothing};
    audio.clip.frames = kSeedFrames;
    seeds.push_back(audio);
    return seeds;
}

std::vector<Seed> PictureSeeds() {
    std::vector<Seed> seeds;
    const std::vector<Clip>& kinds = PictureKinds();
    for (std::size_t kind = 0; kind < kinds.size(); ++kind) {
        for (std::size_t i = 0; i < kSizesPerPicture; ++i) {
            // Steps of three through the sizes: every kind meets small, middle and large ones.
            const Size& size = kPictureSizes[(kind + i * 3) % std::size(kPictureSizes)];
            Seed seed{"pictures", kinds[kind]};
            seed.clip.width = size.width;
            seed.clip.height = size.height;
            seed.clip.name = std::to_string(size.width) + "x" + std::to_string(size.height) + "-" + kinds[kind].name;
            seeds.push_back(seed);
        }
    }
    return seeds;
}

// A file written here: its name (which names the input's extension) and its bytes.
Seed Written(const std::string& name, const std::string& bytes) {
    Seed seed{"layouts", Clip(), Grabbed::kNotOpened, bytes};
    seed.clip.name = name;
    return seed;
}

std::vector<Seed> LayoutSeeds() {
    // Each names something beside itself: a file in a folder, a port on this machine only.
    static const std::string kConcatList = "ffconcat version 1.0\nfile other/b.avi\n";
    static const std::string kSdp =
        "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=seed\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
        "m=video 45004 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n";
    static const std::string kPlaylist =
        "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:1,\nother/b.ts\n#EXT-X-ENDLIST\n";
    std::vector<Seed> seeds = {
        Written("concat_list.avi", kConcatList),
        Written("sdp_loopback.mpg", kSdp),
        Written("hls_playlist.mov", kPlaylist),
    };
    for (const Clip& clip : WebpClips()) seeds.push_back({"layouts", clip, Grabbed::kNotOpened});
    return seeds;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The PNG's header made to claim `side` x `side`, its checksum made again to match.
std::string ClaimingSize(std::string png, std::uint32_t side) {
    constexpr std::size_t kIhdrType = 12, kIhdrWidth = 16, kIhdrCrc = 29;  // after the 8-byte signature
    if (png.size() < kIhdrCrc + 4 || png.compare(kIhdrType, 4, "IHDR") != 0) return "";
    auto put32 = [&png](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) png[at + i] = static_cast<char>(value >> (24 - 8 * i));
    };
    put32(kIhdrWidth, side);
    put32(kIhdrWidth + 4, side);
    const AVCRC* table = av_crc_get_table(AV_CRC_32_IEEE_LE);
    put32(kIhdrCrc, av_crc(table, UINT32_MAX, reinterpret_cast<const std::uint8_t*>(png.data()) + kIhdrType,
                           kIhdrCrc - kIhdrType) ^
                        UINT32_MAX);
    return png;
}

// The extension a file's name gives it, "" without one.
std::string ExtensionOfName(const std::string& name) {
    std::string::size_type dot = name.rfind('.');
    return dot == std::string::npos ? "" : name.substr(dot + 1);
}

// Writes the input that names a file with the extension of `name` and holds `bytes`.
void WriteSeed(const std::filesystem::path& path, const std::string& name, const std::string& bytes) {
    std::uint8_t byte = 0;
    ASSERT_TRUE(open_path_fuzz::ExtensionByte(ExtensionOfName(name), &byte))
        << name << ": the fuzz target's table of extensions has no such extension";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.put(static_cast<char>(byte));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

// The width the grabber connected with; 0 when it is not connected.
LONG ConnectedWidth(Graph& graph) {
    AM_MEDIA_TYPE type;
    if (graph.grabber->GetConnectedMediaType(&type) != S_OK) return 0;
    VIDEOINFOHEADER vih;
    EXPECT_GE(type.cbFormat, sizeof vih);
    std::memcpy(&vih, type.pbFormat, sizeof vih);
    CoTaskMemFree(type.pbFormat);
    return vih.bmiHeader.biWidth;
}

void ExpectOpens(const Seed& seed, const std::string& path) {
    Graph graph;
    graph.Create(true);
    HRESULT hr = graph.Render(path);
    EXPECT_TRUE(SUCCEEDED(hr)) << std::hex << hr;
    LONG width = ConnectedWidth(graph);
    switch (seed.grabbed) {
    case Grabbed::kClipWidth: EXPECT_EQ(seed.clip.width, width); break;
    case Grabbed::kSomeWidth: EXPECT_GT(width, 0); break;
    case Grabbed::kNothing: EXPECT_EQ(0, width); break;
    case Grabbed::kNotOpened: break;
    }
}

class SeedCorpus : public MediaTest {
protected:
    // Exactly the seeds of these tables, whatever an older one left.
    static void SetUpTestSuite() {
        std::filesystem::remove_all(Folder());
        std::filesystem::create_directories(Folder());
    }

    static std::filesystem::path Folder() { return PICTORN_FUZZ_SEEDS_DIR; }

    void Write(const std::vector<Seed>& seeds) {
        for (const Seed& seed : seeds) {
            SCOPED_TRACE(seed.clip.name);
            const std::filesystem::path folder = Folder() / seed.folder;
            std::filesystem::create_directories(folder);
            std::string bytes = seed.bytes;
            if (bytes.empty()) {
                std::string made = ClipPath(seed.clip);
                ASSERT_FALSE(made.empty());
                if (seed.grabbed != Grabbed::kNotOpened) ExpectOpens(seed, made);
                bytes = ReadFile(made);
            }
            WriteSeed(folder / seed.clip.name, seed.clip.name, bytes);
        }
    }
};

TEST_F(SeedCorpus, HoldsEveryTestClipAndEachOpensWithTheGrabber) { Write(ClipSeeds()); }

TEST_F(SeedCorpus, HoldsPicturesUnderVideoNamesAtOddSizesAndEachOpensWithTheGrabber) { Write(PictureSeeds()); }

TEST_F(SeedCorpus, HoldsLayoutsThatNameOtherFilesOrClaimTooMuch) {
    std::vector<Seed> seeds = LayoutSeeds();
    Clip small_png = PictureKinds()[0];
    small_png.width = 16;
    small_png.height = 9;
    small_png.name = "16x9.png";
    std::string made = ClipPath(small_png);
    ASSERT_FALSE(made.empty());
    std::string claiming = ClaimingSize(ReadFile(made), kClaimedPngSide);
    ASSERT_FALSE(claiming.empty()) << made << " is no PNG";
    seeds.push_back(Written("png_16000x16000.png", claiming));
    seeds.push_back(Written("png_16000x16000.avi", claiming));
    Write(seeds);
}

// A reproducer as a user has it, its name ending in an extension of the target's table
// (webp-assert-decode502.avi), becomes the input that names it so; one as libFuzzer wrote
// it (crash-<sha1>, no extension) is an input already and is copied as it is.
TEST_F(SeedCorpus, HoldsEveryCommittedReproducer) {
    const std::filesystem::path folder = Folder() / "regressions";
    std::filesystem::create_directories(folder);
    int found = 0;
    for (const char* source : {PICTORN_FUZZ_REGRESSIONS_DIR, PICTORN_MEDIA_HOSTILE_DIR}) {
        if (!std::filesystem::is_directory(source)) continue;
        const std::string prefix = std::filesystem::path(source).filename().string() + "-";
        for (const auto& entry : std::filesystem::directory_iterator(source)) {
            if (!entry.is_regular_file()) continue;
            ++found;
            const std::string name = entry.path().filename().string();
            std::uint8_t byte;
            bool as_a_user_has_it =
                name.find('.') != std::string::npos && open_path_fuzz::ExtensionByte(ExtensionOfName(name), &byte);
            if (as_a_user_has_it) {
                WriteSeed(folder / (prefix + name), name, ReadFile(entry.path().string()));
            } else {
                std::filesystem::copy_file(entry.path(), folder / (prefix + name),
                                           std::filesystem::copy_options::overwrite_existing);
            }
        }
    }
    EXPECT_GT(found, 0) << "no reproducers in " << PICTORN_FUZZ_REGRESSIONS_DIR;
}

}  // namespace
}  // namespace media_test
