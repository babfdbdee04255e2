// A file cut while it is stepped: the steps over what is gone end in one EC_ERRORABORT and
// nothing after it would step a program on, while what the file still holds steps as before;
// a clip small enough to sit whole in the reader's buffer the same as a big one.
#include <unistd.h>

#include <filesystem>

#include "graph_fixture.h"

namespace media_test {
namespace {

// Steps made before the cut.
constexpr LONGLONG kSteppedBeforeCut = 5;
constexpr LONG kStepTimeoutMs = 10000;
// How long the graph is given to send an event that must not come.
constexpr LONG kQuietMs = 1000;
// The reader reads a megabyte at a time: the small clip lies whole in one read, the big one
// takes several.
constexpr std::uintmax_t kSmallClipBytes = 1 << 20;
constexpr std::uintmax_t kBigClipBytes = 3 << 20;

struct CutCase {
    const char* name;
    Clip clip;
    bool small;
    double kept;  // of the file's bytes
    // Steps after the cut that may still bring their frame: those the file still holds.
    LONGLONG steps_left;
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

// Read whole at the first read.
const Clip kSmallClip = {"stepped-small.avi", "-c:v mpeg4 -g 12 -q:v 4", "", 150, 160, 120};
// Noise keeps every key frame big.
const Clip kBigClip = {"stepped-big.avi", "-vf noise=alls=24:allf=t -c:v mpeg4 -g 1 -q:v 2", "", 100, 320, 240};

// Half the bytes hold about half the frames: the header and the first frames stay.
const CutCase kCases[] = {
    {"SmallClipCutToNothing", kSmallClip, true, 0, 0},
    {"SmallClipCutInHalf", kSmallClip, true, 0.5, kSmallClip.frames * 3 / 4},
    {"BigClipCutToNothing", kBigClip, false, 0, 0},
    {"BigClipCutInHalf", kBigClip, false, 0.5, kBigClip.frames * 3 / 4},
};

struct Event {
    LONG code = 0;  // 0: none came
    LONG_PTR param1 = 0;
};

Event NextEventOf(IMediaEventEx* events, LONG timeout_ms) {
    Event event;
    LONG_PTR param2;
    if (events->GetEvent(&event.code, &event.param1, &param2, timeout_ms) != S_OK) return {};
    events->FreeEventParams(event.code, event.param1, param2);
    return event;
}

Event Step(Graph& graph, LONGLONG frame, LONG timeout_ms) {
    LONGLONG current = frame, stop = frame;
    if (graph.seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_AbsolutePositioning) !=
        S_OK)
        return {};
    return NextEventOf(graph.events, timeout_ms);
}

class CutFileTest : public MediaTest, public ::testing::WithParamInterface<CutCase> {};

TEST_P(CutFileTest, SteppingOverWhatIsGoneEndsInOneErrorAndThenRest) {
    const CutCase& c = GetParam();
    std::string source = ClipPath(c.clip);
    ASSERT_FALSE(source.empty());
    // A copy of its own, since it is cut.
    std::string path = ClipDirectory() + "/cut-while-stepped-" + std::string(c.name) + ".avi";
    std::error_code error;
    std::filesystem::copy_file(source, path, std::filesystem::copy_options::overwrite_existing, error);
    ASSERT_FALSE(error) << path << ": " << error.message();
    const std::uintmax_t size = std::filesystem::file_size(path);
    if (c.small) {
        ASSERT_LT(size, kSmallClipBytes) << "the small clip does not fit in one read";
    } else {
        ASSERT_GT(size, kBigClipBytes) << "the big clip fits in a few reads";
    }

    Graph graph;
    graph.Create(true);
    ASSERT_TRUE(SUCCEEDED(graph.Render(path)));
    graph.StepInFrames();
    LONGLONG first = 0;
    ASSERT_EQ(S_OK, graph.seeking->SetPositions(&first, AM_SEEKING_AbsolutePositioning, &first,
                                                AM_SEEKING_AbsolutePositioning));
    ASSERT_EQ(S_OK, graph.control->Run());
    ASSERT_EQ(EC_COMPLETE, NextEventOf(graph.events, kStepTimeoutMs).code);
    for (LONGLONG frame = 1; frame < kSteppedBeforeCut; ++frame) {
        ASSERT_EQ(EC_COMPLETE, Step(graph, frame, kStepTimeoutMs).code) << "frame " << frame;
        ASSERT_EQ(frame, graph.GrabbedFrame());
    }

    ASSERT_EQ(0, truncate(path.c_str(), static_cast<off_t>(static_cast<double>(size) * c.kept)))
        << "cannot cut " << path;
    // On frame by frame, as framestepper steps at each completion.
    LONGLONG frame = kSteppedBeforeCut;
    Event event;
    for (; frame < c.clip.frames; ++frame) {
        event = Step(graph, frame, kStepTimeoutMs);
        if (event.code != EC_COMPLETE) break;
        ASSERT_EQ(frame, graph.GrabbedFrame()) << "a step after the cut brought another frame";
    }
    ASSERT_EQ(EC_ERRORABORT, event.code) << "stepping went on to frame " << frame << " of " << c.clip.frames
                                         << " over what was cut (event " << event.code << ")";
    EXPECT_EQ(VFW_E_INVALID_FILE_FORMAT, static_cast<HRESULT>(event.param1));
    EXPECT_LE(frame - kSteppedBeforeCut, c.steps_left) << "frames past the cut were still stepped to";
    EXPECT_EQ(frame - 1, graph.GrabbedFrame()) << "the last frame stepped to is not the one held";
    EXPECT_EQ(0, NextEventOf(graph.events, kQuietMs).code) << "an event after the error";

    // Told once: a program that steps on over what is gone hears nothing more.
    EXPECT_EQ(0, Step(graph, frame + 1, kQuietMs).code) << "a second step over what is gone";
    // What the file still holds is there as before.
    Event again = Step(graph, 0, c.kept > 0 ? kStepTimeoutMs : kQuietMs);
    if (c.kept > 0) {
        EXPECT_EQ(EC_COMPLETE, again.code) << "frame 0 is still in the file";
        EXPECT_EQ(0, graph.GrabbedFrame());
    } else {
        EXPECT_EQ(0, again.code) << "a file cut to nothing still brought an event";
    }
}

INSTANTIATE_TEST_SUITE_P(Clips, CutFileTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace media_test
