// Files whose timestamps do not tell their frames (Xvid's packed B-frames, whose index holds
// chunks without data; MPEG program streams joined end to end, whose times start again):
// frame N is the Nth frame FFmpeg decodes, stepped to one after the other and sought to,
// the first, middle and last ones included.
#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "graph_fixture.h"

namespace media_test {
namespace {

// One file of one part or of several joined end to end.
struct ExactCase {
    std::string name;
    std::vector<Clip> parts;
    std::string encoder;  // one that not every ffmpeg has, or ""
};

void PrintTo(const ExactCase& c, std::ostream* os) { *os << c.name; }

std::vector<ExactCase> Cases() {
    std::vector<ExactCase> cases;
    for (const Clip& clip : XvidClips()) cases.push_back({clip.name, {clip}, "libxvid"});
    for (const std::vector<Clip>& parts : JoinedProgramStreams()) {
        std::string name = parts.front().name;
        cases.push_back({name.replace(name.rfind("_1.mpg"), 6, ".mpg"), parts, ""});
    }
    return cases;
}

class FrameExactTest : public MediaTest, public ::testing::WithParamInterface<ExactCase> {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        const ExactCase& c = GetParam();
        if (!c.encoder.empty() && !EncoderInstalled(c.encoder, "ffmpeg with " + c.encoder))
            GTEST_SKIP() << "no " << c.encoder;
        path_ = c.parts.size() == 1 ? ClipPath(c.parts.front()) : JoinedPath(c.parts, c.name);
        ASSERT_FALSE(path_.empty());
        decoded_ = DecodedFrameNumbers(path_, c.parts.front().width, c.parts.front().height);
        ASSERT_GE(decoded_.size(), 4u);
    }

    std::string path_;
    std::vector<int> decoded_;  // the number drawn in FFmpeg's Nth decoded frame
};

TEST_P(FrameExactTest, EveryFrameSteppedIsFfmpegsFrameOfThatNumber) {
    Graph graph;
    LONGLONG latest = 0;
    ASSERT_NO_FATAL_FAILURE(graph.StartStepping(path_, 0, &latest));
    ASSERT_EQ(static_cast<LONGLONG>(decoded_.size()) - 1, latest) << "frames as FFmpeg decodes them";
    std::vector<int> shown = {graph.GrabbedFrame()};
    for (LONGLONG frame = 1; frame <= latest; ++frame) {
        ASSERT_TRUE(StepTo(graph, frame)) << "frame " << frame;
        shown.push_back(graph.GrabbedFrame());
    }
    EXPECT_EQ(decoded_, shown);
}

TEST_P(FrameExactTest, FramesSoughtFromAfarAreFfmpegsFramesOfTheirNumbers) {
    Graph graph;
    LONGLONG latest = 0;
    ASSERT_NO_FATAL_FAILURE(graph.StartStepping(path_, 0, &latest));
    ASSERT_EQ(static_cast<LONGLONG>(decoded_.size()) - 1, latest);
    // The last first, reached only by a seek; then the others from afar, every one of them.
    const LONGLONG middle = latest / 2;
    std::vector<LONGLONG> order = {latest, 0, middle, latest - 1, 1, latest, middle + 1};
    for (LONGLONG frame = 2; frame < latest - 1; ++frame) order.push_back(frame);
    std::shuffle(order.begin() + 7, order.end(), std::mt19937(3));
    for (LONGLONG frame : order) {
        ASSERT_TRUE(StepTo(graph, frame)) << "frame " << frame;
        EXPECT_EQ(decoded_[static_cast<size_t>(frame)], graph.GrabbedFrame()) << "frame " << frame;
    }
}

// Stepping on: every picture decoded is counted, whatever timestamp the parser gave it.
TEST_F(MediaTest, ProgramStreamSteppedFrameByFrameIsFfmpegsDecodeWhateverItsTimestamps) {
    const Clip clip = LongProgramStreamClip();
    const std::string path = ClipPath(clip);
    ASSERT_FALSE(path.empty());
    const std::vector<int> decoded = DecodedFrameNumbers(path, clip.width, clip.height);
    ASSERT_EQ(static_cast<size_t>(clip.frames), decoded.size());
    Graph graph;
    graph.Create(true);
    ASSERT_TRUE(SUCCEEDED(graph.Render(path)));
    graph.StepInFrames();
    LONGLONG current = 0, stop = 0;
    ASSERT_EQ(S_OK, graph.seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &stop,
                                                AM_SEEKING_AbsolutePositioning));
    ASSERT_EQ(S_OK, graph.control->Run());
    ASSERT_EQ(EC_COMPLETE, NextEvent(graph.events, 10000));
    std::vector<int> shown = {graph.GrabbedFrame()};
    for (LONGLONG frame = 1; frame < clip.frames; ++frame) {
        ASSERT_TRUE(StepTo(graph, frame)) << "frame " << frame;
        shown.push_back(graph.GrabbedFrame());
    }
    EXPECT_EQ(decoded, shown);
}

INSTANTIATE_TEST_SUITE_P(Files, FrameExactTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<ExactCase>& info) { return TestNameOf(info.param.name); });

}  // namespace
}  // namespace media_test
