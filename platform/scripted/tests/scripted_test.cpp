// The scripted platform itself: what the programs' tests rely on it to see and to report.
#include "scripted.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>

using scripted::Outcome;
using scripted::Script;
using ::testing::ElementsAre;

namespace {

// The cast to unsigned shows a failure code in its usual form, such as 0x80004002 for
// E_NOINTERFACE.
std::string HexResult(HRESULT hr)
{
    char buf[16];
    std::snprintf(buf, sizeof(buf), "0x%08x", static_cast<unsigned>(hr));
    return buf;
}

// Puts each message it receives into the run's log as a note, so that a test can see what was
// delivered, in which order, and whether it went to the main window.
LRESULT CALLBACK NotingProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    scripted::Note("proc " + std::to_string(message) + " " + std::to_string(wparam) + " " + std::to_string(lparam) +
                   (hwnd == scripted::MainWindow() ? " main" : " other"));
    return 0;
}

// The first window created in a run becomes the main window, which is where scripted messages go.
// Tests call this before their message loop for that reason.
HWND MakeWindow()
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = NotingProc;
    wc.lpszClassName = "test";
    RegisterClassA(&wc);
    return CreateWindowExA(0, "test", "test", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
}

} // namespace

TEST(ScriptedPlatform, LogsEveryCallWithItsArgumentsInOrder)
{
    Outcome out = scripted::RunBody(Script(), [] {
        CoInitialize(NULL);
        // The byte 0x83 has to appear escaped in the log, while 0x41 is a plain "A".
        MessageBoxA(NULL, "\x83\x41", "Error", MB_OK);
        CoUninitialize();
        return 7;
    });
    // Asserted first, because the other results of an unfinished run would only hide the cause
    // kept in `abnormal`.
    ASSERT_TRUE(out.finished) << out.abnormal;
    EXPECT_THAT(out.calls, ElementsAre("CoInitialize(0)", "MessageBoxA(0,\"\\x83A\",\"Error\",0)", "CoUninitialize()"));
    EXPECT_EQ(out.exit_code, 7);
    EXPECT_TRUE(out.reference_problems.empty());
    EXPECT_TRUE(out.faults.empty());
}

TEST(ScriptedPlatform, FailsTheNamedCallAtTheGivenOccurrenceOnly)
{
    Script script;
    // Three calls are made below. The first gives S_OK, the second the scripted 0x8007000e, and
    // the third S_FALSE (0x00000001), because COM is already initialized by then and the failed
    // call did not undo that.
    script.Fail("CoInitialize", E_OUTOFMEMORY, 2);
    // The open parenthesis makes this a prefix of the logged call, so one interface can be refused
    // while IID_IMediaControl is still granted.
    script.Fail("IGraphBuilder::QueryInterface(IID_IMediaEvent", E_NOINTERFACE);
    Outcome out = scripted::RunBody(script, [] {
        for (int i = 0; i < 3; ++i) {
            scripted::Note(HexResult(CoInitialize(NULL)));
        }
        IGraphBuilder* graph = nullptr;
        CoCreateInstance(CLSID_FilterGraph, NULL, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                         reinterpret_cast<void**>(&graph));
        IMediaControl* control = nullptr;
        // Starting from a non-null value shows that the failing QueryInterface itself writes null.
        IMediaEvent* events = reinterpret_cast<IMediaEvent*>(&control); // anything but null
        scripted::Note(HexResult(graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control))));
        scripted::Note(HexResult(graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events))));
        scripted::Note(events == nullptr ? "nulled" : "left");
        // Each interface obtained is released exactly once; the refused one handed out no
        // reference, so none is owed for it.
        control->Release();
        graph->Release();
        return 0;
    });
    ASSERT_TRUE(out.finished) << out.abnormal;
    EXPECT_THAT(out.Matching("note:"), ElementsAre("note: 0x00000000", "note: 0x8007000e", "note: 0x00000001",
                                                   "note: 0x00000000", "note: 0x80004002", "note: nulled"));
    EXPECT_TRUE(out.reference_problems.empty());
}

// References are counted per interface, not per object: the missing release of the graph and the
// extra one of the seeking interface are reported separately and do not cancel out.
TEST(ScriptedPlatform, ReportsEachInterfaceReleasedTooOftenOrNotAtAll)
{
    Outcome out = scripted::RunBody(Script(), [] {
        CoInitialize(NULL);
        IGraphBuilder* graph = nullptr;
        CoCreateInstance(CLSID_FilterGraph, NULL, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                         reinterpret_cast<void**>(&graph));
        IMediaSeeking* seeking = nullptr;
        graph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking));
        seeking->Release();
        // One release too many on purpose. The run must survive it and still finish, or there
        // would be no report to check.
        seeking->Release();
        CoUninitialize();
        return 0;
    });
    ASSERT_TRUE(out.finished) << out.abnormal;
    EXPECT_THAT(out.reference_problems,
                ElementsAre("IGraphBuilder: handed out 1, released 0", "IMediaSeeking: handed out 1, released 2"));
}

TEST(ScriptedPlatform, ReportsCallsOnInterfacesAfterComEnded)
{
    Outcome out = scripted::RunBody(Script(), [] {
        CoInitialize(NULL);
        IGraphBuilder* graph = nullptr;
        CoCreateInstance(CLSID_FilterGraph, NULL, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                         reinterpret_cast<void**>(&graph));
        CoUninitialize();
        // The pointer still works after COM ended, so the late call is recorded as a fault instead
        // of crashing the run.
        graph->Release();
        return 0;
    });
    ASSERT_TRUE(out.finished) << out.abnormal;
    EXPECT_THAT(out.faults, ElementsAre("IGraphBuilder::Release() after CoUninitialize"));
}

TEST(ScriptedPlatform, MessageQueueDispatchesToTheWindowAndEndsWhenEmptyOrAfterQuit)
{
    Script script;
    // The second step sets the quit flag while GetMessageA is running. Quit comes before the
    // remaining steps, so the message with 3 and 4 must not arrive.
    script.messages = {scripted::Message(WM_USER, 1, 2), scripted::Action([] { PostQuitMessage(0); }),
                       scripted::Message(WM_USER, 3, 4)};
    Outcome out = scripted::RunBody(script, [] {
        MakeWindow();
        MSG msg;
        while (GetMessageA(&msg, NULL, 0, 0)) {
            DispatchMessageA(&msg);
        }
        scripted::Note(msg.message == WM_QUIT ? "quit" : "other");
        return 0;
    });
    ASSERT_TRUE(out.finished) << out.abnormal;
    // The list starts at the first GetMessageA, which leaves out the creation of the window.
    // PostQuitMessage follows the second GetMessageA directly, since the action runs inside that
    // call, and WM_USER shows up as 0x0400 in the log and as 1024 in the note.
    EXPECT_THAT(out.From("GetMessageA"),
                ElementsAre("GetMessageA(0,0,0)", "DispatchMessageA(HWND#1,0x0400,1,2)", "note: proc 1024 1 2 main",
                            "GetMessageA(0,0,0)", "PostQuitMessage(0)", "note: quit"));

    // With no steps at all, the first GetMessageA already returns 0, which the body passes on as
    // its exit code.
    Outcome empty = scripted::RunBody(Script(), [] {
        MSG msg;
        return GetMessageA(&msg, NULL, 0, 0);
    });
    EXPECT_EQ(empty.exit_code, 0);
}

TEST(ScriptedPlatform, GraphEventsArriveInOrderWithOneNotificationAndMustBeFreed)
{
    Script script;
    // Both events arrive in one step, so the window is notified once and has to fetch events until
    // none is left.
    script.messages = {scripted::Events({{EC_COMPLETE, 11, 12}, {EC_PAUSED, 13, 14}})};
    Outcome out = scripted::RunBody(script, [] {
        CoInitialize(NULL);
        HWND hwnd = MakeWindow();
        IMediaEventEx* events = nullptr;
        CoCreateInstance(CLSID_FilterGraph, NULL, CLSCTX_INPROC_SERVER, IID_IMediaEventEx,
                         reinterpret_cast<void**>(&events));
        // Must come before the loop, because the events are queued while GetMessageA runs. The
        // notification then carries WM_APP + 1 (32769), 0 and the 5 given here.
        events->SetNotifyWindow(reinterpret_cast<OAHWND>(hwnd), WM_APP + 1, 5);
        MSG msg;
        while (GetMessageA(&msg, NULL, 0, 0)) {
            DispatchMessageA(&msg);
        }
        LONG code;
        LONG_PTR p1, p2;
        // Two calls deliver events and the third fails, which ends the loop; hence the count of 3
        // below.
        while (SUCCEEDED(events->GetEvent(&code, &p1, &p2, 0))) {
            scripted::Note(std::to_string(code) + "," + std::to_string(p1) + "," + std::to_string(p2));
        }
        // Only the first event is given back, so the second, with code 14, must be reported.
        events->FreeEventParams(EC_COMPLETE, 11, 12);
        events->Release();
        return 0;
    });
    ASSERT_TRUE(out.finished) << out.abnormal;
    EXPECT_THAT(out.Matching("note:"), ElementsAre("note: proc 32769 0 5 main", "note: 1,11,12", "note: 14,13,14"));
    EXPECT_EQ(out.Count("IMediaEventEx::GetEvent(0)"), 3);
    EXPECT_THAT(out.faults, ElementsAre("event (14,13,14) taken but never freed"));
}

// Provokes two faults in one run: a buffer size one byte larger than the bitmap, and a format
// block from GetConnectedMediaType that is not freed.
TEST(ScriptedPlatform, ReportsUnfreedTaskMemoryAndCopiesBeyondTheBitmap)
{
    Script script;
    script.connected = scripted::Rgb24(4, 2); // rows of 12 bytes
    Outcome out = scripted::RunBody(script, [] {
        CoInitialize(NULL);
        ISampleGrabber* grabber = nullptr;
        CoCreateInstance(CLSID_SampleGrabber, NULL, CLSCTX_INPROC_SERVER, IID_ISampleGrabber,
                         reinterpret_cast<void**>(&grabber));
        AM_MEDIA_TYPE mt;
        grabber->GetConnectedMediaType(&mt);
        BITMAPINFO bmi = {};
        // The bitmap takes its dimensions from the connected format: 2 rows of 12 bytes make 24
        // bytes.
        bmi.bmiHeader = reinterpret_cast<VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader;
        void* bits = nullptr;
        CreateDIBSection(NULL, &bmi, DIB_RGB_COLORS, &bits, NULL, 0);
        // One more than the 24 bytes available, the smallest excess that has to be noticed.
        LONG size = 25;
        grabber->GetCurrentBuffer(&size, static_cast<LONG*>(bits));
        grabber->Release();
        return 0;
    });
    ASSERT_TRUE(out.finished) << out.abnormal;
    // The 88 bytes are the size of a VIDEOINFOHEADER, the block behind mt.pbFormat. The capacity
    // fault comes first because it is found during the call, the leak only once the body is over.
    EXPECT_THAT(out.faults, ElementsAre("GetCurrentBuffer capacity 25 exceeds the 24 bytes of the bitmap",
                                        "block#1 of 88 bytes never freed"));
    EXPECT_THAT(out.Matching("GetCurrentBuffer"), ElementsAre("ISampleGrabber::GetCurrentBuffer(25,DIB#1)"));
}

// SIGKILL cannot be caught, so nothing can be flushed on the way out. The call made before it must
// have left the process already, and the test itself survives only because the body runs in
// another process.
TEST(ScriptedPlatform, KeepsTheLogOfARunThatCrashes)
{
    Outcome out = scripted::RunBody(Script(), [] {
        CoInitialize(NULL);
        std::raise(SIGKILL); // no core file left behind
        return 0;
    });
    EXPECT_FALSE(out.finished);
    EXPECT_NE(out.abnormal.find("signal"), std::string::npos) << out.abnormal;
    EXPECT_THAT(out.calls, ElementsAre("CoInitialize(0)"));
}
