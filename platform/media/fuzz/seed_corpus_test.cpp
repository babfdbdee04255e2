// The fuzz target's seed corpus, written into the build tree: every clip the media tests
// make, in each container with its codecs, at its own width and at widths the converter
// finds awkward. A seed that does not open seeds nothing, so each one is opened here.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "graph_fixture.h"

namespace media_test {
namespace {

// Short seeds: the fuzzer spends its time on every byte of them.
constexpr int kSeedFrames = 30;
constexpr int kExtraWidths[] = {2, 40, 321, 426};

// These encoders refuse odd widths; such a clip is made at the even width above.
bool EvenWidthsOnly(const Clip& clip) {
    return clip.video.find("-c:v wmv2") != std::string::npos || clip.video.find("-c:v libx264") != std::string::npos;
}

struct Seed {
    Clip clip;
    bool video = true;
};

std::vector<Seed> Seeds() {
    std::vector<Seed> seeds;
    for (Clip clip : ContainerClips()) {
        clip.frames = kSeedFrames;
        Seed own{clip};
        own.clip.name = "seed-" + clip.name;
        seeds.push_back(own);
        for (int width : kExtraWidths) {
            Seed sized{clip};
            sized.clip.width = EvenWidthsOnly(clip) && width % 2 != 0 ? width + 1 : width;
            sized.clip.name = "w" + std::to_string(sized.clip.width) + "-" + clip.name;
            seeds.push_back(sized);
        }
    }
    Seed variable{VariableRateClip()};
    variable.clip.frames = kSeedFrames;
    seeds.push_back(variable);
    Seed audio{AudioOnlyClip(), false};
    audio.clip.frames = kSeedFrames;
    seeds.push_back(audio);
    return seeds;
}

bool CopyFile(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    return in.good() && out.good();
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

TEST_F(MediaTest, SeedCorpusHoldsEveryTestClipAndEachOpensWithTheGrabber) {
    const std::filesystem::path folder = PICTORN_FUZZ_SEEDS_DIR;
    // Exactly the seeds of this table, whatever an older one left.
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(std::filesystem::create_directories(folder)) << folder;
    for (const Seed& seed : Seeds()) {
        SCOPED_TRACE(seed.clip.name);
        std::string made = ClipPath(seed.clip);
        ASSERT_FALSE(made.empty());
        std::string path = (folder / seed.clip.name).string();
        ASSERT_TRUE(CopyFile(made, path));
        Graph graph;
        graph.Create(true);
        HRESULT hr = graph.Render(path);
        EXPECT_TRUE(SUCCEEDED(hr)) << std::hex << hr;
        EXPECT_EQ(seed.video ? seed.clip.width : 0, ConnectedWidth(graph));
    }
}

}  // namespace
}  // namespace media_test
