// IMediaSeeking's positions by table, on a stopped graph: how each flag moves the current and
// the stop position, what ReturnTime hands back, and the calls refused and what they leave.
#include <string>
#include <vector>

#include "graph_fixture.h"

namespace media_test {
namespace {

struct PositionsCase {
    std::string name;
    LONGLONG current;
    DWORD current_flags;
    LONGLONG stop;
    DWORD stop_flags;
    bool null_current = false;
    // A refused case names its error and stops there, so the defaults below say that the range is
    // still [10, 20].
    HRESULT hr = S_OK;
    // The positions afterwards, from [10, 20]; and what ReturnTime wrote back.
    LONGLONG after_current = 10, after_stop = 20;
    // -1 means that the values written back are not compared.
    LONGLONG returned_current = -1, returned_stop = -1;
};

constexpr DWORD kTo = AM_SEEKING_AbsolutePositioning;
// Counts from the position's own old value: from [10, 20], +2 and -3 give 12 and 17.
constexpr DWORD kBy = AM_SEEKING_RelativePositioning;
// Counts from the new current position, so a current of 5 and an increment of 4 put the stop at 9.
// The current position has no such base, and the table expects it to stay at 10.
constexpr DWORD kAfter = AM_SEEKING_IncrementalPositioning;
constexpr DWORD kKeep = AM_SEEKING_NoPositioning;
// A modifier combined with one of the others; it asks for the resulting position to be written
// back through the pointer.
constexpr DWORD kBack = AM_SEEKING_ReturnTime;

TEST_F(MediaTest, EachFlagMovesThePositionsAsAskedInFrames) {
    Graph graph;
    graph.Create(true);
    const Clip clip = ContainerClips()[0];
    ASSERT_EQ(S_OK, graph.Render(ClipPath(clip)));
    graph.StepInFrames();
    LONGLONG earliest = -1, latest = -1;
    ASSERT_EQ(S_OK, graph.seeking->GetAvailable(&earliest, &latest));
    // Positions count from 0, so the last frame is one less than the number of frames, which
    // GetDuration returns further down.
    ASSERT_EQ(clip.frames - 1, latest);
    // A stop past the end is brought back to the last frame, but a current outside the file is
    // refused, and so is a stop before the current. A refusal is whole: neither position moves.
    const std::vector<PositionsCase> cases = {
        {"both to frames", 3, kTo, 7, kTo, false, S_OK, 3, 7},
        {"both by frames", 2, kBy, -3, kBy, false, S_OK, 12, 17},
        {"the stop after the new current", 5, kTo, 4, kAfter, false, S_OK, 5, 9},
        {"the current kept", 0, kKeep, 15, kTo, false, S_OK, 10, 15},
        {"the current has nothing to be incremental to", 100, kAfter, 0, kKeep, false, S_OK, 10, 20},
        {"returned as they are then", 4, kTo | kBack, 1, kBy | kBack, false, S_OK, 4, 21, 4, 21},
        {"a stop past the last frame is the last frame", 0, kKeep, 1000, kTo, false, S_OK, 10, latest},
        {"a position without its value", 0, kTo, 5, kTo, true, E_POINTER},
        // Nowhere to write the time asked back: refused before anything moves.
        {"a time asked back without a place for it", 0, kKeep | kBack, 15, kTo, true, E_POINTER},
        {"a stop before the current", 12, kTo, 11, kTo, false, E_INVALIDARG},
        {"a current past the last frame", latest + 1, kTo, 0, kKeep, false, E_INVALIDARG},
        {"a current before the first", -1, kTo, 0, kKeep, false, E_INVALIDARG},
    };
    for (const PositionsCase& c : cases) {
        LONGLONG current = 10, stop = 20;
        // Back to [10, 20] before each case, so no row depends on the one before it.
        ASSERT_EQ(S_OK, graph.seeking->SetPositions(&current, kTo, &stop, kTo)) << c.name;
        current = c.current;
        stop = c.stop;
        EXPECT_EQ(c.hr, graph.seeking->SetPositions(c.null_current ? nullptr : &current, c.current_flags, &stop,
                                                    c.stop_flags))
            << c.name;
        if (c.returned_current >= 0) {
            EXPECT_EQ(c.returned_current, current) << c.name;
            EXPECT_EQ(c.returned_stop, stop) << c.name;
        }
        LONGLONG now_current = -1, now_stop = -1;
        ASSERT_EQ(S_OK, graph.seeking->GetPositions(&now_current, &now_stop)) << c.name;
        EXPECT_EQ(c.after_current, now_current) << c.name;
        EXPECT_EQ(c.after_stop, now_stop) << c.name;
        LONGLONG stop_only = -1, current_only = -1;
        ASSERT_EQ(S_OK, graph.seeking->GetStopPosition(&stop_only)) << c.name;
        ASSERT_EQ(S_OK, graph.seeking->GetCurrentPosition(&current_only)) << c.name;
        EXPECT_EQ(c.after_stop, stop_only) << c.name;
        EXPECT_EQ(c.after_current, current_only) << c.name;
    }
    LONGLONG frames = 0;
    ASSERT_EQ(S_OK, graph.seeking->GetDuration(&frames));
    EXPECT_EQ(clip.frames, frames);
}

TEST_F(MediaTest, MediaTimeIsKeptInsideTheFileAndAnEmptyGraphHasNoPositions) {
    Graph graph;
    graph.Create(false);
    LONGLONG current = 0, stop = 0;
    // Until a file is rendered these calls fail with E_NOTIMPL, even with valid pointers.
    EXPECT_EQ(E_NOTIMPL, graph.seeking->SetPositions(&current, kTo, &stop, kTo));
    EXPECT_EQ(E_NOTIMPL, graph.seeking->GetPositions(&current, &stop));
    EXPECT_EQ(E_NOTIMPL, graph.seeking->GetDuration(&stop));
    EXPECT_EQ(E_NOTIMPL, graph.seeking->GetAvailable(&current, &stop));
    EXPECT_EQ(E_POINTER, graph.seeking->GetCurrentPosition(nullptr));
    ASSERT_EQ(S_OK, graph.Render(ClipPath(ContainerClips()[0])));
    LONGLONG duration = 0;
    ASSERT_EQ(S_OK, graph.seeking->GetDuration(&duration));
    ASSERT_GT(duration, 0);
    // In media time both ends are clamped: -5 becomes 0 and twice the duration becomes the
    // duration. In frames a current of -1 is refused instead. The ReturnTime flag makes the
    // clamped values visible in the two variables.
    current = -5;
    stop = duration * 2;
    ASSERT_EQ(S_OK, graph.seeking->SetPositions(&current, kTo | kBack, &stop, kTo | kBack));
    EXPECT_EQ(0, current);
    EXPECT_EQ(duration, stop);
    LONGLONG latest = 0;
    // The earliest position may be left out with null. The latest equals the duration here, not
    // one unit less as it does in frames.
    ASSERT_EQ(S_OK, graph.seeking->GetAvailable(nullptr, &latest));
    EXPECT_EQ(duration, latest);
}

}  // namespace
}  // namespace media_test
