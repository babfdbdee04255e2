// The graph notifies a real window: framestepper's cycle driven by WM_GRAPH_EVENT through
// the message loop, on the window layer.
#include <atomic>
#include <chrono>
#include <thread>

#include "graph_fixture.h"

namespace media_test {
namespace {

constexpr UINT kGraphEvent = WM_APP + 1;
// Posted by the watchdog to wake a message loop that would otherwise block for good; its number
// differs from kGraphEvent so that CycleProc can tell the two apart.
constexpr UINT kGiveUp = WM_APP + 2;
constexpr int kSteps = 40;

// What the test and CycleProc share, as a window procedure gets no pointer to the test's locals.
// It needs no lock: the window belongs to the thread that runs the loop, and the watchdog only
// posts a message.
struct Cycle {
    Graph* graph = nullptr;
    LONGLONG current = 0;
    LONGLONG latest = 0;
    std::vector<int> shown;
    int messages = 0;
    bool gave_up = false;
} cycle;

LRESULT CALLBACK CycleProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == kGiveUp) {
        cycle.gave_up = true;
        PostQuitMessage(0);
        return 0;
    }
    if (message != kGraphEvent) return DefWindowProcA(hwnd, message, wparam, lparam);
    // The loop below empties the event queue, so one message may answer for several events; the
    // count is therefore not tied to kSteps.
    ++cycle.messages;
    EXPECT_EQ(0u, wparam);
    EXPECT_EQ(77, lparam);
    // The drain of framestepper: every event, a step on each completion.
    LONG code;
    LONG_PTR p1, p2;
    while (cycle.graph->events->GetEvent(&code, &p1, &p2, 0) == S_OK) {
        cycle.graph->events->FreeEventParams(code, p1, p2);
        if (code != EC_COMPLETE) continue;
        // Read before the seek below, which asks for another picture.
        cycle.shown.push_back(cycle.graph->GrabbedFrame());
        if (static_cast<int>(cycle.shown.size()) == kSteps) {
            PostQuitMessage(0);
            return 0;
        }
        // `latest` is itself a frame to show: with latest 99, frame 98 is followed by 99, and only
        // 100 turns into 0.
        if (++cycle.current > cycle.latest) cycle.current = 0;
        // Start and stop are the same frame, so each seek plays one picture and ends in a
        // completion, which drives the next step.
        LONGLONG stop = cycle.current;
        cycle.graph->seeking->SetPositions(&cycle.current, AM_SEEKING_AbsolutePositioning, &stop,
                                           AM_SEEKING_AbsolutePositioning);
    }
    return 0;
}

TEST_F(MediaTest, GraphEventsReachTheWindowThroughItsMessageQueue) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = &CycleProc;
    wc.lpszClassName = "MediaCycle";
    ASSERT_NE(0, RegisterClassA(&wc));
    HWND hwnd = CreateWindowExA(0, "MediaCycle", "cycle", WS_OVERLAPPEDWINDOW, 0, 0, 200, 150, nullptr, nullptr,
                                nullptr, nullptr);
    ASSERT_NE(nullptr, hwnd);

    Graph graph;
    cycle.graph = &graph;
    graph.Create(true);
    ASSERT_EQ(S_OK, graph.events->SetNotifyWindow(reinterpret_cast<OAHWND>(hwnd), kGraphEvent, 77));
    ASSERT_EQ(S_OK, graph.Render(ClipPath(ContainerClips()[4])));
    // Comes before GetAvailable and the seeks, so that their positions are frame numbers.
    graph.StepInFrames();
    LONGLONG earliest = 0;
    ASSERT_EQ(S_OK, graph.seeking->GetAvailable(&earliest, &cycle.latest));
    // Start near the end, so the cycle wraps to the first frame.
    cycle.current = cycle.latest - 9;
    LONGLONG stop = cycle.current;
    ASSERT_EQ(S_OK, graph.seeking->SetPositions(&cycle.current, AM_SEEKING_AbsolutePositioning, &stop,
                                                AM_SEEKING_AbsolutePositioning));
    ASSERT_EQ(S_OK, graph.control->Run());

    std::atomic<bool> done{false};
    std::thread watchdog([&] {
        // 300 waits of 100 ms make the 30 s limit; the short naps let join() return soon after
        // `done` is set.
        for (int i = 0; i < 300 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // PostQuitMessage would reach only this thread's own queue, so the request to quit goes
        // through the window to the loop's thread.
        if (!done) PostMessageA(hwnd, kGiveUp, 0, 0);
    });
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    done = true;
    watchdog.join();
    EXPECT_FALSE(cycle.gave_up) << "no completion for 30 s";
    std::vector<int> expected;
    // With latest 99 this gives 90 to 99, then 0 to 29: ten frames before the wrap and thirty
    // after it.
    for (LONGLONG frame = cycle.latest - 9; static_cast<int>(expected.size()) < kSteps;)
        expected.push_back(static_cast<int>(frame)), frame = frame == cycle.latest ? 0 : frame + 1;
    EXPECT_EQ(expected, cycle.shown);
    EXPECT_GE(cycle.messages, 1);
    // The graph goes first, as it holds the window's handle for its notifications.
    graph.Release();
    DestroyWindow(hwnd);
}

}  // namespace
}  // namespace media_test
