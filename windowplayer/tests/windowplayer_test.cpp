// windowplayer against the scripted platform: its life as calls, every failure, its window
// procedure and the rewind on completion.
#include "windowplayer.h"
#include "program_checks.h"
#include "scripted.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using scripted::Outcome;
using scripted::Script;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

using namespace program_checks;

namespace {

// Puts MainWndProc through the harness under its name, which is how the RegisterClassA entry in
// kStartup can spell out MainWndProc where the log would otherwise hold an address that differs
// between builds.
Script Named(Script script) { return NamedWindowProc(std::move(script), &MainWndProc); }

// The order of release after a complete start: the video window goes first and the graph builder,
// from which the other four interfaces were queried, goes last. This is not the reverse of the
// order in which they were obtained, so a change to the release code shows up here.
const std::vector<std::string> kReleases = {"IVideoWindow::Release()", "IMediaSeeking::Release()",
                                            "IMediaControl::Release()", "IMediaEventEx::Release()",
                                            "IGraphBuilder::Release()"};

// The whole log of a successful start, compared entry by entry, so an added, dropped or moved call
// fails the test. The window comes first, then the graph and its four interfaces, then the file,
// and Run from WinMain closes the list. 0x44000000 is WS_CHILD | WS_CLIPSIBLINGS, 0x8001 is
// WM_GRAPH_EVENT, and 624 by 441 is the scripted client area, smaller than the 640 by 480 window.
const std::vector<std::string> kStartup = {
    "CoInitialize(0)",
    "LoadCursorA(0,#32512)",
    "RegisterClassA({0x1003,MainWndProc,0,0,HINSTANCE#1,0,HCURSOR#1,6,0,\"Pictorn 2\"})",
    "CreateWindowExA(0x00000000,\"Pictorn 2\",\"Pictorn 2\",0x00cf0000,-2147483648,-2147483648,640,480,0,0,"
    "HINSTANCE#1,0)",
    "ShowWindow(HWND#1,10)",
    "UpdateWindow(HWND#1)",
    "CoCreateInstance(CLSID_FilterGraph,0,1,IID_IGraphBuilder)",
    "IGraphBuilder::QueryInterface(IID_IMediaControl)",
    "IGraphBuilder::QueryInterface(IID_IMediaEventEx)",
    "IGraphBuilder::QueryInterface(IID_IMediaSeeking)",
    "IGraphBuilder::QueryInterface(IID_IVideoWindow)",
    "GetCurrentDirectoryA(260)",
    "GetOpenFileNameA(owner=HWND#1)",
    R"(MultiByteToWideChar(0,0,"C:\\Videos\\clip.avi\x00",-1,260))",
    R"(IGraphBuilder::RenderFile("C:\\Videos\\clip.avi",0))",
    "IMediaSeeking::GetAvailable()",
    "IVideoWindow::put_Owner(HWND#1)",
    "IVideoWindow::put_WindowStyle(0x44000000)",
    "GetClientRect(HWND#1)",
    "IVideoWindow::SetWindowPosition(0,0,624,441)",
    "IMediaEventEx::SetNotifyWindow(HWND#1,0x8001,0)",
    "IMediaControl::Run()",
};

// MainWndProc has no case for WM_CLOSE, so it falls to DefWindowProcA, which destroys the window
// and thereby sends WM_DESTROY from inside the same dispatch. The list starts with the GetMessageA
// that fetches WM_CLOSE, so a list placed before it has to stop at the last call of the previous
// message. The final GetMessageA is the one that meets the quit message.
const std::vector<std::string> kClose = {
    "GetMessageA(0,0,0)",
    "TranslateMessage(HWND#1,WM_CLOSE,0,0)",
    "DispatchMessageA(HWND#1,WM_CLOSE,0,0)",
    "DefWindowProcA(HWND#1,WM_CLOSE,0,0)",
    "send(HWND#1,WM_DESTROY,0,0)",
    "IVideoWindow::put_Visible(0)",
    "IVideoWindow::put_Owner(0)",
    "PostQuitMessage(0)",
    "GetMessageA(0,0,0)",
};

} // namespace

// One run through the whole program, with the complete log as the expectation: a call in the wrong
// place fails even when the right calls are made.
TEST(WindowPlayer, PlaysInItsWindowRewindsOnCompletionFollowsTheSizeAndClosesInOrder)
{
    // The range 0 to 249 comes back in the rewind as SetPositions(0,1,249,1), where both 1s are
    // AM_SEEKING_AbsolutePositioning. The GetEvent after it finds the queue empty and ends the
    // drain.
    Script script = Named(Script());
    script.earliest = 0;
    script.latest = 249;
    // The action changes the client area before WM_SIZE is fetched and leaves no entry of its own
    // in the log. OnSize ignores the size in lParam and asks GetClientRect, so without the action
    // the video would keep the old size. In the log lParam reads 39322400, which is 600 * 65536 +
    // 800.
    script.messages = {scripted::Events({{EC_COMPLETE, 0, 0}}), scripted::Action([] {
                           scripted::SetClientRect({0, 0, 800, 600});
                       }),
                       scripted::Message(WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(800, 600)), scripted::Message(WM_CLOSE)};
    Outcome out = scripted::RunWinMain(script);
    ExpectCleanEnd(out);
    // Then joins two lists in order. Releases follow the end of the message loop, and
    // CoUninitialize comes after the last of them, since the interfaces have to be given back
    // while COM is still up.
    EXPECT_THAT(Brief(out), ElementsAreArray(Then(Then(Then(kStartup,
                                                            {
                                                                "GetMessageA(0,0,0)",
                                                                "TranslateMessage(HWND#1,0x8001,0,0)",
                                                                "DispatchMessageA(HWND#1,0x8001,0,0)",
                                                                "IMediaEventEx::GetEvent(0)",
                                                                "IMediaEventEx::FreeEventParams(1,0,0)",
                                                                "IMediaSeeking::SetPositions(0,1,249,1)",
                                                                "IMediaEventEx::GetEvent(0)",
                                                                "GetMessageA(0,0,0)",
                                                                "TranslateMessage(HWND#1,WM_SIZE,2,39322400)",
                                                                "DispatchMessageA(HWND#1,WM_SIZE,2,39322400)",
                                                                "GetClientRect(HWND#1)",
                                                                "IVideoWindow::SetWindowPosition(0,0,800,600)",
                                                            }),
                                                       kClose),
                                                  Then(kReleases, {"CoUninitialize()"}))));
}

// One way for the start to fail: arrange plants the failure in the script, and box is the text the
// user is then expected to see.
struct StageFailure {
    const char* name;
    std::function<void(Script&)> arrange;
    const char* box;
    // Expected between the message box and CoUninitialize, in this exact order. Empty when the
    // failure comes before the graph builder exists.
    std::vector<std::string> releases;
    // Pieces of call text that must not occur in the log, usually the step right after the failed
    // one. A piece may also be an argument, such as IID_IMediaEventEx, to tell one QueryInterface
    // from another.
    std::vector<std::string> absent;
};

class WindowPlayerStageFailure : public ::testing::TestWithParam<StageFailure> {};

TEST_P(WindowPlayerStageFailure, ShowsItsBoxWithoutOwnerAndReleasesWhatWasObtained)
{
    const StageFailure& c = GetParam();
    Script script = Named(Script());
    script.messages = {scripted::Message(WM_CLOSE)}; // never reached: no message loop
    c.arrange(script);
    Outcome out = scripted::RunWinMain(script);
    ExpectCleanEnd(out);
    // From keeps the log from the message box to the end, so the box has to come before the first
    // release, and a stray call anywhere after it fails the case.
    EXPECT_THAT(out.From("MessageBoxA"), ElementsAreArray(Then({Box(c.box)}, Then(c.releases, {"CoUninitialize()"}))));
    // No graph was started, no loop ran, and the window's own closing steps did not run.
    for (const std::string& call : Then(c.absent, {"IMediaControl::Run", "GetMessageA", "put_Visible"})) {
        EXPECT_EQ(out.Count(call), 0) << call;
    }
}

// The cases follow the order of the start: three failures show kStage1, five show kStage2 and
// seven show kStage3. With each interface obtained the release list grows by one, until from the
// third stage on it is the full kReleases. GetAvailable and Run have no case here because their
// failure does not stop the start; they are covered by the playing cases below.
INSTANTIATE_TEST_SUITE_P(
    Stages, WindowPlayerStageFailure,
    ::testing::Values(
        StageFailure{"CoInitialize",
                     [](Script& s) { s.Fail("CoInitialize", E_FAIL); },
                     kStage1,
                     {},
                     {"RegisterClassA", "CreateWindowExA"}},
        StageFailure{"RegisterClass",
                     [](Script& s) { s.Fail("RegisterClassA", 0); },
                     kStage1,
                     {},
                     {"CreateWindowExA", "CoCreateInstance"}},
        StageFailure{"CreateWindow",
                     [](Script& s) { s.Fail("CreateWindowExA", 0); },
                     kStage1,
                     {},
                     {"ShowWindow", "CoCreateInstance"}},
        StageFailure{"CoCreateInstance",
                     [](Script& s) { s.Fail("CoCreateInstance", E_OUTOFMEMORY); },
                     kStage2,
                     {},
                     {"QueryInterface"}},
        StageFailure{"QueryMediaControl",
                     [](Script& s) { s.Fail("IGraphBuilder::QueryInterface(IID_IMediaControl", E_NOINTERFACE); },
                     kStage2,
                     {"IGraphBuilder::Release()"},
                     {"IID_IMediaEventEx"}},
        StageFailure{"QueryMediaEventEx",
                     [](Script& s) { s.Fail("IGraphBuilder::QueryInterface(IID_IMediaEventEx", E_NOINTERFACE); },
                     kStage2,
                     {"IMediaControl::Release()", "IGraphBuilder::Release()"},
                     {"IID_IMediaSeeking"}},
        StageFailure{"QueryMediaSeeking",
                     [](Script& s) { s.Fail("IGraphBuilder::QueryInterface(IID_IMediaSeeking", E_NOINTERFACE); },
                     kStage2,
                     {"IMediaControl::Release()", "IMediaEventEx::Release()", "IGraphBuilder::Release()"},
                     {"IID_IVideoWindow"}},
        StageFailure{"QueryVideoWindow",
                     [](Script& s) { s.Fail("IGraphBuilder::QueryInterface(IID_IVideoWindow", E_NOINTERFACE); },
                     kStage2,
                     {"IMediaSeeking::Release()", "IMediaControl::Release()", "IMediaEventEx::Release()",
                      "IGraphBuilder::Release()"},
                     {"GetCurrentDirectoryA"}},
        StageFailure{"NoCurrentDirectory",
                     [](Script& s) { s.Fail("GetCurrentDirectoryA", 0); },
                     kStage3,
                     kReleases,
                     {"GetOpenFileNameA"}},
        StageFailure{"DialogCancelled",
                     [](Script& s) { s.Fail("GetOpenFileNameA", FALSE); },
                     kStage3,
                     kReleases,
                     {"RenderFile"}},
        StageFailure{"RenderFile",
                     [](Script& s) { s.Fail("IGraphBuilder::RenderFile", VFW_E_UNKNOWN_FILE_TYPE); },
                     kStage3,
                     kReleases,
                     {"GetAvailable", "put_Owner"}},
        StageFailure{"PutOwner",
                     [](Script& s) { s.Fail("IVideoWindow::put_Owner", E_NOINTERFACE); },
                     kStage3,
                     kReleases,
                     {"put_WindowStyle"}},
        StageFailure{"PutWindowStyle",
                     [](Script& s) { s.Fail("IVideoWindow::put_WindowStyle", E_FAIL); },
                     kStage3,
                     kReleases,
                     {"GetClientRect"}},
        StageFailure{"SetWindowPosition",
                     [](Script& s) { s.Fail("IVideoWindow::SetWindowPosition", E_FAIL); },
                     kStage3,
                     kReleases,
                     {"SetNotifyWindow"}},
        StageFailure{"SetNotifyWindow",
                     [](Script& s) { s.Fail("IMediaEventEx::SetNotifyWindow", E_FAIL); },
                     kStage3,
                     kReleases,
                     {}}),
    [](const ::testing::TestParamInfo<StageFailure>& info) { return std::string(info.param.name); });

// A run that gets as far as the message loop. A case leaves WM_CLOSE out of its messages and its
// closing calls out of played, because the test itself adds the one and checks the other.
struct PlayCase {
    const char* name;
    std::function<void(Script&)> arrange;
    std::vector<std::string> played; // from the message loop's first call to the close
};

class WindowPlayerPlaying : public ::testing::TestWithParam<PlayCase> {};

TEST_P(WindowPlayerPlaying, Reacts)
{
    Script script = Named(Script());
    // Neither limit equals the starting value 1 of the globals, so a rewind to 5 with stop 905
    // proves that the range came from GetAvailable.
    script.earliest = 5;
    script.latest = 905;
    GetParam().arrange(script);
    // Has to come after arrange: the cases assign the whole message list, which would wipe out a
    // WM_CLOSE added earlier.
    script.messages.push_back(scripted::Message(WM_CLOSE));
    Outcome out = scripted::RunWinMain(script);
    ExpectCleanEnd(out);
    std::vector<std::string> played = out.From("GetMessageA");
    // Cuts the known tail: 9 closing calls, 5 releases and CoUninitialize, 15 entries in all.
    // EmptyQueue logs 19 entries from the first GetMessageA on, which leaves its 4. The log must
    // hold at least those 15, as the sizes are unsigned.
    played.resize(played.size() - kClose.size() - kReleases.size() - 1);
    EXPECT_THAT(played, ElementsAreArray(GetParam().played));
    // The tail is checked from TranslateMessage on, hence begin() + 1: the GetMessageA that heads
    // kClose lies before the point where this part of the log starts.
    EXPECT_THAT(out.From("TranslateMessage(HWND#1,WM_CLOSE"),
                ElementsAreArray(Then(std::vector<std::string>(kClose.begin() + 1, kClose.end()),
                                      Then(kReleases, {"CoUninitialize()"}))));
}

// 0x8001 is WM_GRAPH_EVENT, the message BuildFilterGraph hands to SetNotifyWindow.
const char kGraphEvent[] = "DispatchMessageA(HWND#1,0x8001,0,0)";
// The 0 is the timeout: the drain takes what is queued and does not block the window procedure
// waiting for more.
const char kGet[] = "IMediaEventEx::GetEvent(0)";
// Holds only for the range 5 to 905 that the test sets before it calls arrange.
const char kRewind[] = "IMediaSeeking::SetPositions(5,1,905,1)";

INSTANTIATE_TEST_SUITE_P(
    Events, WindowPlayerPlaying,
    ::testing::Values(PlayCase{"EmptyQueue",
                               [](Script& s) { s.messages = {scripted::Message(WM_GRAPH_EVENT)}; },
                               {"GetMessageA(0,0,0)", "TranslateMessage(HWND#1,0x8001,0,0)", kGraphEvent, kGet}},
                      PlayCase{"OneCompletionAmongOthersRewindsOnce",
                               [](Script& s) {
                                   // One notification stands for three queued events, so a single
                                   // dispatch has to empty the queue; the fourth GetEvent finds
                                   // nothing. The parameter pairs differ to show that each event
                                   // is freed with its own values, and the completion is freed
                                   // before the rewind.
                                   s.messages = {scripted::Events(
                                       {{EC_PAUSED, 1, 1}, {EC_COMPLETE, 2, 2}, {EC_VIDEO_SIZE_CHANGED, 3, 3}})};
                               },
                               {"GetMessageA(0,0,0)", "TranslateMessage(HWND#1,0x8001,0,0)", kGraphEvent, kGet,
                                "IMediaEventEx::FreeEventParams(14,1,1)", kGet, "IMediaEventEx::FreeEventParams(1,2,2)",
                                kRewind, kGet, "IMediaEventEx::FreeEventParams(10,3,3)", kGet}},
                      // A failed rewind ends the drain: the second completion stays queued, nothing is reported.
                      PlayCase{"FailedRewindStopsTheDrain",
                               [](Script& s) {
                                   s.messages = {scripted::Events({{EC_COMPLETE, 0, 0}, {EC_COMPLETE, 0, 0}})};
                                   s.Fail("IMediaSeeking::SetPositions", E_FAIL);
                               },
                               {"GetMessageA(0,0,0)", "TranslateMessage(HWND#1,0x8001,0,0)", kGraphEvent, kGet,
                                "IMediaEventEx::FreeEventParams(1,0,0)", kRewind}},
                      PlayCase{"RangeUnreadRewindsToOne",
                               [](Script& s) {
                                   // Startup ignores this failure and goes on. The globals still
                                   // hold their initial 1, so the rewind reads
                                   // SetPositions(1,1,1,1): position 1, flag, stop 1, flag.
                                   s.Fail("IMediaSeeking::GetAvailable", E_NOTIMPL);
                                   s.messages = {scripted::Events({{EC_COMPLETE, 0, 0}})};
                               },
                               {"GetMessageA(0,0,0)", "TranslateMessage(HWND#1,0x8001,0,0)", kGraphEvent, kGet,
                                "IMediaEventEx::FreeEventParams(1,0,0)", "IMediaSeeking::SetPositions(1,1,1,1)", kGet}},
                      PlayCase{"MinimisedGivesZeroSize",
                               [](Script& s) {
                                   // OnSize does not look at SIZE_MINIMIZED; the empty client area
                                   // is passed on as it is, giving a video of 0 by 0.
                                   s.messages = {scripted::Action([] {
                                                     scripted::SetClientRect({0, 0, 0, 0});
                                                 }),
                                                 scripted::Message(WM_SIZE, SIZE_MINIMIZED, 0)};
                               },
                               {"GetMessageA(0,0,0)", "TranslateMessage(HWND#1,WM_SIZE,1,0)",
                                "DispatchMessageA(HWND#1,WM_SIZE,1,0)", "GetClientRect(HWND#1)",
                                "IVideoWindow::SetWindowPosition(0,0,0,0)"}},
                      PlayCase{"FailedRunIsNotExamined",
                               [](Script& s) {
                                   // WinMain drops the result of Run, so the loop starts all the
                                   // same and graph messages are still drained.
                                   s.Fail("IMediaControl::Run", E_FAIL);
                                   s.messages = {scripted::Message(WM_GRAPH_EVENT)};
                               },
                               {"GetMessageA(0,0,0)", "TranslateMessage(HWND#1,0x8001,0,0)", kGraphEvent, kGet}}),
    [](const ::testing::TestParamInfo<PlayCase>& info) { return std::string(info.param.name); });

// Windows sends WM_SIZE from inside CreateWindowExA and ShowWindow, while g_pVideoWindow is still
// NULL. Without the check in OnSize these messages would call through a null pointer.
TEST(WindowPlayer, SizeMessagesBeforeTheVideoWindowExistsDoNothing)
{
    Script script = Named(Script());
    script.sent_on_create = {scripted::Message(WM_SIZE, SIZE_RESTORED, MAKELPARAM(624, 441))};
    script.sent_on_show = {scripted::Message(WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(1024, 700))};
    // Stops the start before BuildFilterGraph, whose own GetClientRect would spoil the zero count
    // below.
    script.Fail("CoCreateInstance", E_FAIL);
    Outcome out = scripted::RunWinMain(script);
    ExpectCleanEnd(out);
    // Proves that both messages were delivered; otherwise the zero counts would pass for the wrong
    // reason. No DefWindowProcA means that WM_SIZE counts as handled even when nothing is done.
    EXPECT_EQ(out.Count("send(HWND#1,WM_SIZE"), 2);
    EXPECT_EQ(out.Count("GetClientRect"), 0);
    EXPECT_EQ(out.Count("DefWindowProcA"), 0);
}

// The result of GetClientRect is not checked in BuildFilterGraph. The rectangle is zeroed
// beforehand, so a failure gives a size of 0 by 0 instead of stray stack values, and the start
// continues.
TEST(WindowPlayer, AFailedClientRectangleReadsAsEmpty)
{
    Script script = Named(Script());
    script.Fail("GetClientRect", FALSE);
    Outcome out = scripted::RunWinMain(script);
    ExpectCleanEnd(out);
    EXPECT_THAT(out.Matching("SetWindowPosition"), ElementsAre("IVideoWindow::SetWindowPosition(0,0,0,0)"));
}

// One direct call of MainWndProc: calls lists what it may log, and result is what it must return.
struct ProcCase {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::vector<std::string> calls;
    LRESULT result;
};

class WindowPlayerProcedureBeforeTheGraph : public ::testing::TestWithParam<ProcCase> {};

// Straight after stage 1: the window exists, no interface does yet.
TEST_P(WindowPlayerProcedureBeforeTheGraph, HandlesItsMessagesAndPassesOnTheRest)
{
    const ProcCase& c = GetParam();
    Script script = Named(Script());
    // A value other than 0 separates a message passed on, which returns 0x1234 and is noted as
    // 4660, from a handled one, which returns 0.
    script.def_window_proc_result = 0x1234;
    Outcome out = scripted::RunBody(script, [&c] {
        InitApplication(scripted::ModuleHandle(), SW_SHOW);
        // The two notes bracket the call under test, so the entries InitApplication makes while
        // creating the window stay out of the comparison.
        scripted::Note("call");
        LRESULT r = MainWndProc(g_hWnd, c.message, c.wParam, c.lParam);
        scripted::Note("result " + std::to_string(r));
        return 0;
    });
    // Stops here if the body broke off, since a log without the closing note would only add a
    // confusing mismatch.
    ASSERT_TRUE(out.finished) << out.abnormal;
    EXPECT_THAT(out.From("note: call"),
                ElementsAreArray(Then(Then({"note: call"}, c.calls), {"note: result " + std::to_string(c.result)})));
}

// With no interfaces yet, a graph event or a size logs nothing and WM_DESTROY shrinks to
// PostQuitMessage. The forwarded cases use a negative lParam and a wParam with its high bit set to
// show that both arrive unchanged: 0xFFFFFFFF has to print as 4294967295, not -1. WM_USER + 5 is
// 0x0405.
INSTANTIATE_TEST_SUITE_P(
    Messages, WindowPlayerProcedureBeforeTheGraph,
    ::testing::Values(
        ProcCase{WM_GRAPH_EVENT, 0, 0, {}, 0}, ProcCase{WM_SIZE, SIZE_RESTORED, 0x00200010, {}, 0},
        ProcCase{WM_DESTROY, 0, 0, {"PostQuitMessage(0)"}, 0},
        ProcCase{WM_PAINT, 0, 0, {"DefWindowProcA(HWND#1,WM_PAINT,0,0)"}, 0x1234},
        ProcCase{WM_MOUSEMOVE, 7, -3, {"DefWindowProcA(HWND#1,WM_MOUSEMOVE,7,-3)"}, 0x1234},
        ProcCase{
            WM_USER + 5, 0xFFFFFFFF, 0x7FFFFFFF, {"DefWindowProcA(HWND#1,0x0405,4294967295,2147483647)"}, 0x1234}));

// SW_SHOWMINNOACTIVE is 7, unlike the 10 seen in kStartup, so a fixed show command would be
// caught. The graph failure merely keeps the run short, as the window is already shown by then.
TEST(WindowPlayer, AppliesTheShowCommandToTheMainWindow)
{
    Script script = Named(Script());
    script.show_command = SW_SHOWMINNOACTIVE;
    script.Fail("CoCreateInstance", E_FAIL);
    Outcome out = scripted::RunWinMain(script);
    ExpectCleanEnd(out);
    EXPECT_THAT(out.Matching("ShowWindow"), ElementsAre("ShowWindow(HWND#1,7)"));
}
