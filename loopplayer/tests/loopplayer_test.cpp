// loopplayer against the scripted platform: its whole life as calls, every failure and the loop.
#include "loopplayer.h"
#include "program_checks.h"
#include "scripted.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using scripted::Outcome;
using scripted::Script;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

using namespace program_checks;

namespace {

// Order of the full teardown after a successful start. It is not the reverse of acquisition: the
// interfaces are obtained as control, event, seeking, but seeking is released first. The graph
// builder goes last of the four, and COM is left only once no interface is held.
const std::vector<std::string> kTeardown = {"IMediaSeeking::Release()", "IMediaControl::Release()",
                                            "IMediaEvent::Release()", "IGraphBuilder::Release()", "CoUninitialize()"};

} // namespace

// Compares the complete call list of a successful run, so an extra, missing or reordered call
// fails the test as surely as a wrong argument.
TEST(LoopPlayer, PlaysTheRangeAgainAfterEveryCompletionUntilAnotherEvent)
{
    Script script;
    script.earliest = 3;
    // Wider than 32 bits on purpose: a position cut to a LONG would appear as 591751049 in the
    // rewind instead of 4886718345.
    script.latest = 0x123456789;
    // Three events give three waits and also three rewinds, because PlayLoop seeks before its loop
    // condition looks at the event code. The abort therefore still causes one last rewind.
    script.graph_events = {{EC_COMPLETE, 0, 0}, {EC_COMPLETE, 0, 0}, {EC_USERABORT, 0, 0}};
    Outcome out = scripted::RunWinMain(script);
    ExpectCleanEnd(out);
    // Start and stop are each followed by their flag, 1 being AM_SEEKING_AbsolutePositioning.
    // 4886718345 is 0x123456789 in decimal.
    const std::string rewind = "IMediaSeeking::SetPositions(3,1,4886718345,1)";
    EXPECT_THAT(Brief(out), ElementsAreArray(Then(
                                {
                                    "CoInitialize(0)",
                                    "CoCreateInstance(CLSID_FilterGraph,0,1,IID_IGraphBuilder)",
                                    "IGraphBuilder::QueryInterface(IID_IMediaControl)",
                                    "IGraphBuilder::QueryInterface(IID_IMediaEvent)",
                                    "IGraphBuilder::QueryInterface(IID_IMediaSeeking)",
                                    "GetCurrentDirectoryA(260)",
                                    "GetOpenFileNameA(owner=0)",
                                    R"(MultiByteToWideChar(0,0,"C:\\Videos\\clip.avi\x00",-1,260))",
                                    R"(IGraphBuilder::RenderFile("C:\\Videos\\clip.avi",0))",
                                    "IMediaSeeking::GetAvailable()",
                                    "IMediaControl::Run()",
                                    "IMediaEvent::WaitForCompletion(-1)",
                                    rewind,
                                    "IMediaEvent::WaitForCompletion(-1)",
                                    rewind,
                                    "IMediaEvent::WaitForCompletion(-1)",
                                    rewind,
                                },
                                kTeardown)));
    EXPECT_THAT(out.Matching("MessageBoxA"), IsEmpty());
}

// One way for startup to fail. CoUninitialize is left out of the releases because the test appends
// it for every row, including the one where CoInitialize itself fails.
struct StageFailure {
    const char* name;
    std::function<void(Script&)> arrange;
    const char* box;                   // UTF-8 text of the box shown
    std::vector<std::string> releases; // the teardown's releases, in order
    std::vector<std::string> absent;   // calls that must not happen
};

class LoopPlayerStageFailure : public ::testing::TestWithParam<StageFailure> {};

// From the box onwards the call list must match exactly, which proves that interfaces never
// obtained are not released and that nothing else runs after the failure is shown.
TEST_P(LoopPlayerStageFailure, ShowsItsBoxAndReleasesWhatWasObtained)
{
    const StageFailure& c = GetParam();
    Script script;
    c.arrange(script);
    Outcome out = scripted::RunWinMain(script);
    ExpectCleanEnd(out);
    EXPECT_THAT(out.Matching("MessageBoxA"), ElementsAreArray({Box(c.box)}));
    // The box comes before the teardown, which releases in its fixed order.
    EXPECT_THAT(out.From("MessageBoxA"), ElementsAreArray(Then({Box(c.box)}, Then(c.releases, {"CoUninitialize()"}))));
    // The exact comparison starts at the box, so a call wrongly made before it would only be
    // noticed here. The entries may be fragments such as IID_IMediaEvent, and the streamed text
    // names the one that was found.
    for (const std::string& call : c.absent) {
        EXPECT_EQ(out.Count(call), 0) << call;
    }
}

// Used by the rows that fail after all interfaces were obtained. It is the teardown without
// CoUninitialize, which the test adds.
const std::vector<std::string> kAllFour = {"IMediaSeeking::Release()", "IMediaControl::Release()",
                                           "IMediaEvent::Release()", "IGraphBuilder::Release()"};

// Rows follow the startup order, and each names as absent a call that would come next. The two
// length rows sit just past the limit of 260: a directory of 260 characters needs 261 with its
// terminator, and so does a path of 3 + 257 characters. A dialog result of 2 counts as failure
// although it is nonzero, so only 1 is accepted.
INSTANTIATE_TEST_SUITE_P(
    Stages, LoopPlayerStageFailure,
    ::testing::Values(
        StageFailure{
            "CoInitialize", [](Script& s) { s.Fail("CoInitialize", E_FAIL); }, kStage1, {}, {"CoCreateInstance"}},
        StageFailure{"CoCreateInstance",
                     [](Script& s) { s.Fail("CoCreateInstance", REGDB_E_CLASSNOTREG); },
                     kStage2,
                     {},
                     {"QueryInterface"}},
        StageFailure{"QueryMediaControl",
                     [](Script& s) { s.Fail("IGraphBuilder::QueryInterface(IID_IMediaControl", E_NOINTERFACE); },
                     kStage2,
                     {"IGraphBuilder::Release()"},
                     {"IID_IMediaEvent"}},
        StageFailure{"QueryMediaEvent",
                     [](Script& s) { s.Fail("IGraphBuilder::QueryInterface(IID_IMediaEvent", E_NOINTERFACE); },
                     kStage2,
                     {"IMediaControl::Release()", "IGraphBuilder::Release()"},
                     {"IID_IMediaSeeking"}},
        StageFailure{"QueryMediaSeeking",
                     [](Script& s) { s.Fail("IGraphBuilder::QueryInterface(IID_IMediaSeeking", E_NOINTERFACE); },
                     kStage2,
                     {"IMediaControl::Release()", "IMediaEvent::Release()", "IGraphBuilder::Release()"},
                     {"GetCurrentDirectoryA"}},
        StageFailure{"NoCurrentDirectory",
                     [](Script& s) { s.Fail("GetCurrentDirectoryA", 0); },
                     kStage3,
                     kAllFour,
                     {"GetOpenFileNameA"}},
        StageFailure{"CurrentDirectoryTooLong",
                     [](Script& s) { s.current_directory = std::string(260, 'd'); },
                     kStage3,
                     kAllFour,
                     {"GetOpenFileNameA"}},
        StageFailure{"DialogCancelled",
                     [](Script& s) { s.Fail("GetOpenFileNameA", FALSE); },
                     kStage3,
                     kAllFour,
                     {"MultiByteToWideChar", "RenderFile"}},
        StageFailure{"DialogReturnsOtherThanOne",
                     [](Script& s) { s.Fail("GetOpenFileNameA", 2); },
                     kStage3,
                     kAllFour,
                     {"MultiByteToWideChar", "RenderFile"}},
        StageFailure{"PathDoesNotFitTheNameBuffer",
                     [](Script& s) { s.chosen_file = "C:\\" + std::string(257, 'v'); },
                     kStage3,
                     kAllFour,
                     {"RenderFile"}},
        StageFailure{"RenderFileFails",
                     [](Script& s) { s.Fail("IGraphBuilder::RenderFile", VFW_E_CANNOT_RENDER); },
                     kStage3,
                     kAllFour,
                     {"GetAvailable", "Run"}}),
    [](const ::testing::TestParamInfo<StageFailure>& info) { return std::string(info.param.name); });

// One way for the playing loop to end, with the exact calls expected between the start of PlayLoop
// and the first release.
struct LoopCase {
    const char* name;
    std::function<void(Script&)> arrange;
    std::vector<std::string> loop; // from GetAvailable to the teardown
};

class LoopPlayerLoop : public ::testing::TestWithParam<LoopCase> {};

// PlayLoop returns nothing, so a failed run, wait or rewind ends the program just as an abort
// event does: no box, then the full teardown.
TEST_P(LoopPlayerLoop, EndsQuietlyAndTearsDown)
{
    const LoopCase& c = GetParam();
    Script script;
    // Set before the case's own changes, so a case can override the range. kRewind spells out
    // these two values and must change with them.
    script.earliest = 0;
    script.latest = 100;
    c.arrange(script);
    Outcome out = scripted::RunWinMain(script);
    ExpectCleanEnd(out);
    EXPECT_THAT(out.Matching("MessageBoxA"), IsEmpty());
    EXPECT_THAT(out.From("IMediaSeeking::GetAvailable"), ElementsAreArray(Then(c.loop, kTeardown)));
}

// INFINITE cast to a LONG is -1.
const char kWait[] = "IMediaEvent::WaitForCompletion(-1)";
const char kRewind[] = "IMediaSeeking::SetPositions(0,1,100,1)";

INSTANTIATE_TEST_SUITE_P(
    Loop, LoopPlayerLoop,
    ::testing::Values(LoopCase{"RunFails",
                               [](Script& s) {
                                   // The completion is there to be read if a failed Run were
                                   // ignored; the wait would then show up in the calls.
                                   s.graph_events = {{EC_COMPLETE, 0, 0}};
                                   s.Fail("IMediaControl::Run", E_FAIL);
                               },
                               {"IMediaSeeking::GetAvailable()", "IMediaControl::Run()"}},
                      LoopCase{"WaitFails",
                               [](Script& s) {
                                   // The event code starts as EC_COMPLETE, so it cannot reveal a
                                   // failed wait. The result alone must end the loop, before any
                                   // rewind.
                                   s.graph_events = {{EC_COMPLETE, 0, 0}};
                                   s.Fail("IMediaEvent::WaitForCompletion", E_ABORT);
                               },
                               {"IMediaSeeking::GetAvailable()", "IMediaControl::Run()", kWait}},
                      LoopCase{"RewindFails",
                               [](Script& s) {
                                   // The second completion would allow another pass, so a single
                                   // wait and rewind show that the failed seek ended the loop.
                                   s.graph_events = {{EC_COMPLETE, 0, 0}, {EC_COMPLETE, 0, 0}};
                                   s.Fail("IMediaSeeking::SetPositions", E_FAIL);
                               },
                               {"IMediaSeeking::GetAvailable()", "IMediaControl::Run()", kWait, kRewind}},
                      LoopCase{"UserAbortStillRewindsOnce",
                               [](Script& s) {
                                   // The completion behind the abort must stay unread: one wait,
                                   // one rewind, then the teardown.
                                   s.graph_events = {{EC_USERABORT, 0, 0}, {EC_COMPLETE, 0, 0}};
                               },
                               {"IMediaSeeking::GetAvailable()", "IMediaControl::Run()", kWait, kRewind}},
                      LoopCase{"ErrorAbortAfterTwoRuns",
                               [](Script& s) {
                                   // Both completions start another pass and the error ends the
                                   // third, after its rewind.
                                   s.graph_events = {{EC_COMPLETE, 0, 0}, {EC_COMPLETE, 0, 0}, {EC_ERRORABORT, 0, 0}};
                               },
                               {"IMediaSeeking::GetAvailable()", "IMediaControl::Run()", kWait, kRewind, kWait, kRewind,
                                kWait, kRewind}},
                      // Positions start at zero, so a range that could not be read rewinds to the start.
                      LoopCase{"GetAvailableFailsRewindsToZero",
                               [](Script& s) {
                                   // The stop position is expected to be 0 as well, although the
                                   // script's latest is 100, because the failed call leaves both
                                   // variables at their initial zero.
                                   s.graph_events = {{EC_USERABORT, 0, 0}};
                                   s.Fail("IMediaSeeking::GetAvailable", E_NOTIMPL);
                               },
                               {"IMediaSeeking::GetAvailable()", "IMediaControl::Run()", kWait,
                                "IMediaSeeking::SetPositions(0,1,0,1)"}}),
    [](const ::testing::TestParamInfo<LoopCase>& info) { return std::string(info.param.name); });

TEST(LoopPlayer, CommandLineAndShowCommandChangeNothing)
{
    Script plain;
    // An event other than a completion ends the loop in its first pass. It is set before the copy
    // below, so both runs end alike and differ only in command line and show command.
    plain.graph_events = {{EC_USERABORT, 0, 0}};
    Script other = plain;
    other.command_line = "C:\\other.avi /play";
    other.show_command = SW_SHOWMINIMIZED;
    Outcome a = scripted::RunWinMain(plain);
    Outcome b = scripted::RunWinMain(other);
    ExpectCleanEnd(b);
    EXPECT_EQ(a.calls, b.calls);
}
