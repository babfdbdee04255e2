// The fuzz target's seed corpus, written into the build tree: every clip the media tests
// make, in each container with its codecs and in the layouts of real files, the container
// clips also at widths the converter finds awkward. A seed that does not open seeds
// nothing, so each one is opened here.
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

// What the grabber connects with: the clip's own width, some width (the layouts decide
// their picture's shape themselves), or nothing for sound alone.
enum class Grabbed { kClipWidth, kSomeWidth, kNothing };

struct Seed {
    Clip clip;
    Grabbed grabbed = Grabbed::kClipWidth;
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
    for (const Clip& clip : RealLayoutClips()) seeds.push_back({clip, Grabbed::kSomeWidth});
    for (const Clip& clip : TinyClips()) seeds.push_back({clip});
    Seed audio{AudioOnlyClip(), Grabbed::kNothing};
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
        LONG width = ConnectedWidth(graph);
        switch (seed.grabbed) {
        case Grabbed::kClipWidth: EXPECT_EQ(seed.clip.width, width); break;
        case Grabbed::kSomeWidth: EXPECT_GT(width, 0); break;
        case Grabbed::kNothing: EXPECT_EQ(0, width); break;
        }
    }
}

}  // namespace
}  // namespace media_test
