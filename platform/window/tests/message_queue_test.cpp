// Per-thread queues: posting from other threads, sending across threads, filters, the
// quit message and merged paints.
#include <atomic>

#include "desktop_fixture.h"

namespace window_test {
namespace {

// Exercises per-thread message queues through the Win32 calls, mostly with real GetMessageA loops
// on the test's own thread. Most tests install a Recorder handler that counts or notes messages as
// they are dispatched, returning true with *result set when it has answered one. A closing
// message, a full count or a deadline then calls PostQuitMessage, which ends the loop, and the
// expectations read the collected locals. Posting threads are joined before their test returns,
// because they use its window and, in places, its locals.
class MessageQueue : public DesktopTest {};

constexpr UINT kCounted = WM_APP + 1;
constexpr UINT kLast = WM_APP + 2;

TEST_F(MessageQueue, TenThousandPostsFromAnotherThreadArriveInOrder) {
    HWND hwnd = Make(WS_OVERLAPPEDWINDOW, 0, 0, 200, 100);
    ASSERT_NE(hwnd, nullptr);
    constexpr int kCount = 10000;
    std::thread poster([hwnd] {
        // Both parameters carry the index, so post 3 arrives as wparam 3 and lparam -3 and a
        // mix-up in either one shows.
        for (int i = 0; i < kCount; ++i) PostMessageA(hwnd, kCounted, static_cast<WPARAM>(i), -i);
        PostMessageA(hwnd, kLast, 0, 0);
    });
    int next = 0;
    bool in_order = true;
    // Setting the handler after the poster has started loses nothing: posts only queue up until
    // the loop below dispatches them on this thread. For the same reason `next` needs no lock.
    Recorder::Get().SetHandler([&](HWND, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
        if (message == kCounted) {
            // `in_order` stays false after the first mismatch, while `next` goes on counting. If
            // post 5 were lost, post 6 would meet next == 5, and the final count would be 9999.
            in_order = in_order && wparam == static_cast<WPARAM>(next) && lparam == -next;
            ++next;
        } else if (message == kLast) {
            PostQuitMessage(7);
        } else {
            return false;
        }
        *result = 0;
        return true;
    });
    MSG msg;
    BOOL got;
    // GetMessageA returns 0 for WM_QUIT and -1 for an error. Both end the loop, so `got` is kept
    // to tell them apart afterwards.
    while ((got = GetMessageA(&msg, nullptr, 0, 0)) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    poster.join();
    EXPECT_EQ(got, 0);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 7u);
    EXPECT_EQ(next, kCount);
    EXPECT_TRUE(in_order);
}

// Posts from several threads, each after a pause of its own, so that the owner is now waiting
// and now busy when they come: every one wakes it (a lost wake-up leaves it waiting for good).
TEST_F(MessageQueue, PostsFromSeveralThreadsWakeTheOwnerWhetherItWaitsOrNot) {
    HWND hwnd = Make(WS_OVERLAPPEDWINDOW, 0, 0, 200, 100);
    ASSERT_NE(hwnd, nullptr);
    constexpr int kThreads = 4, kEach = 500;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([hwnd, t] {
            for (int i = 0; i < kEach; ++i) {
                // Pauses run from 0 to 199 microseconds and differ by thread: thread 0 starts 0,
                // 37, 74 and thread 1 starts 11, 48, 85.
                std::this_thread::sleep_for(std::chrono::microseconds((i * 37 + t * 11) % 200));
                PostMessageA(hwnd, kCounted, 0, 0);
            }
        });
    }
    int received = 0;
    Recorder::Get().SetHandler([&](HWND, UINT message, WPARAM, LPARAM, LRESULT* result) {
        if (message != kCounted) return false;
        // The quit comes only with message 2000 (4 x 500), so a single missing post keeps the loop
        // from ending.
        if (++received == kThreads * kEach) PostQuitMessage(0);
        *result = 0;
        return true;
    });
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
    for (auto& poster : posters) poster.join();
    EXPECT_EQ(received, kThreads * kEach);
}

TEST_F(MessageQueue, FiltersPickByWindowAndRange) {
    HWND a = Make(WS_OVERLAPPEDWINDOW, 0, 0, 100, 100);
    HWND b = Make(WS_OVERLAPPEDWINDOW, 0, 0, 100, 100);
    PostMessageA(a, WM_USER + 1, 1, 0);
    PostMessageA(b, WM_USER + 2, 2, 0);
    // A null window makes this a thread message: it is queued for the calling thread and belongs
    // to no window.
    PostMessageA(nullptr, WM_USER + 3, 3, 0);
    PostMessageA(a, WM_APP + 5, 4, 0);
    MSG msg;
    // The message for `a` is older but does not match the window filter, so it stays queued and
    // wParam 2 comes out first.
    ASSERT_EQ(GetMessageA(&msg, b, 0, 0), TRUE);
    EXPECT_EQ(msg.wParam, 2u);
    // The range passes over the WM_USER messages still waiting, which lie below WM_APP, and takes
    // wParam 4.
    ASSERT_EQ(GetMessageA(&msg, nullptr, WM_APP, WM_APP + 10), TRUE);
    EXPECT_EQ(msg.wParam, 4u);
    // A window filter of -1 matches only messages without a window, here the one posted to
    // nullptr.
    ASSERT_EQ(GetMessageA(&msg, reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1)), 0, 0), TRUE);
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_EQ(msg.hwnd, nullptr);
    ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.wParam, 1u);
    // The quit message waits behind posted ones and does not pass a window filter.
    PostQuitMessage(3);
    PostMessageA(a, WM_USER, 9, 0);
    ASSERT_EQ(GetMessageA(&msg, a, 0, 0), TRUE);
    EXPECT_EQ(msg.wParam, 9u);
    EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), FALSE);
    EXPECT_EQ(msg.wParam, 3u);
}

TEST_F(MessageQueue, SendingToAnotherThreadRunsOnTheOwnerAndWaits) {
    std::atomic<HWND> theirs{nullptr};
    std::thread::id owner_thread;
    // A window belongs to the thread that creates it, so creation, message loop and destruction
    // all take place in here.
    std::thread owner([&] {
        owner_thread = std::this_thread::get_id();
        HWND hwnd = CreateWindowExA(0, kClassName, "theirs", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                    nullptr, nullptr);
        // Stored after `owner_thread` is written: once the main thread sees a non-null handle, it
        // can also read the id without a race.
        theirs = hwnd;
        MSG msg;
        while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
        DestroyWindow(hwnd);
    });
    while (!theirs) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::thread::id ran_on;
    Recorder::Get().SetHandler([&](HWND, UINT message, WPARAM wparam, LPARAM, LRESULT* result) {
        if (message == WM_USER + 7) {
            ran_on = std::this_thread::get_id();
            *result = static_cast<LRESULT>(wparam * 2);
            return true;
        }
        if (message == WM_USER + 8) {
            // PostQuitMessage acts on the calling thread's queue. It ends the owner's loop because
            // this handler runs on the owner.
            PostQuitMessage(0);
            *result = 0;
            return true;
        }
        return false;
    });
    // The answer 42 (21 x 2) can only come back if the send waits for the handler, so `ran_on` is
    // also set by the time it returns.
    EXPECT_EQ(SendMessageA(theirs, WM_USER + 7, 21, 0), 42);
    EXPECT_EQ(ran_on, owner_thread);
    EXPECT_NE(ran_on, std::this_thread::get_id());
    PostMessageA(theirs, WM_USER + 8, 0, 0);
    owner.join();
    EXPECT_FALSE(IsWindow(theirs));
    // The owner is gone: a send returns at once.
    EXPECT_EQ(SendMessageA(theirs, WM_USER + 7, 1, 0), 0);
}

TEST_F(MessageQueue, ManyInvalidationsGiveOnePaintAfterThePostedMessages) {
    HWND hwnd = Make(WS_OVERLAPPEDWINDOW, 0, 0, 300, 200);
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);
    Pump(200);  // the first exposures and paints are done with
    std::vector<RECT> painted;
    std::vector<UINT> order;
    Recorder::Get().SetHandler([&](HWND, UINT message, WPARAM, LPARAM, LRESULT* result) {
        if (message == WM_PAINT) {
            PAINTSTRUCT ps;
            // BeginPaint reports the merged update area in rcPaint and validates it; left invalid,
            // the window would be asked to paint again.
            BeginPaint(hwnd, &ps);
            painted.push_back(ps.rcPaint);
            EndPaint(hwnd, &ps);
            order.push_back(message);
            // Posting the closing message from the paint keeps the loop alive until the paint has
            // happened.
            PostMessageA(hwnd, kLast, 0, 0);
            *result = 0;
            return true;
        }
        // bErase FALSE throughout: no WM_ERASEBKGND may come with the paint.
        if (message == kCounted || message == WM_ERASEBKGND) order.push_back(message);
        if (message == kLast) PostQuitMessage(0);
        return false;
    });
    // The rectangles run from {0, 0, 10, 5} to {99, 49, 109, 54}; their bounding box is {0, 0,
    // 109, 54}, the one rcPaint expected below.
    for (int i = 0; i < 100; ++i) {
        RECT r{i, i / 2, i + 10, i / 2 + 5};
        InvalidateRect(hwnd, &r, FALSE);
    }
    // Posted after the invalidations yet expected before the paint, since WM_PAINT is produced
    // only when no posted message is waiting.
    PostMessageA(hwnd, kCounted, 0, 0);
    PostMessageA(hwnd, kCounted, 1, 0);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
    ASSERT_EQ(painted.size(), 1u);
    EXPECT_EQ(painted[0].left, 0);
    EXPECT_EQ(painted[0].top, 0);
    EXPECT_EQ(painted[0].right, 109);
    EXPECT_EQ(painted[0].bottom, 54);
    EXPECT_EQ(order, (std::vector<UINT>{kCounted, kCounted, WM_PAINT}));
}

// A thread that always finds a posted message (each one posts the next, as a frame
// stepper's completions come) never waits, yet still hears the server: the close button's
// message reaches the window while the posts go on.
TEST_F(MessageQueue, AThreadThatNeverWaitsStillHearsTheServer) {
    HWND hwnd = Make(WS_OVERLAPPEDWINDOW, 0, 0, 200, 100);
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);
    Pump(100);
    const ::Window xid = platform::window::NativeWindowOf(hwnd);
    // Atomic because the presser thread polls it; `closed` is touched only by the thread running
    // the loop.
    std::atomic<int> posts{0};
    bool closed = false;
    Recorder::Get().SetHandler([&](HWND, UINT message, WPARAM, LPARAM, LRESULT* result) {
        if (message == kCounted) {
            ++posts;
            // Each message posts its successor, so the queue is never empty until the close
            // arrives.
            if (!closed) PostMessageA(hwnd, kCounted, 0, 0);
        } else if (message == WM_CLOSE) {
            closed = true;
            PostQuitMessage(0);
        } else {
            return false;
        }
        *result = 0;
        return true;
    });
    PostMessageA(hwnd, kCounted, 0, 0);
    int posts_before_close = 0;
    std::thread presser([&] {
        // Once the thread is busy with its own posts; from a connection of this thread's own.
        while (posts.load() < 1000) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        posts_before_close = posts.load();
        Display* display = XOpenDisplay(nullptr);
        // A failed assertion leaves only this lambda. No close is then sent, and the deadline
        // below ends the loop.
        ASSERT_NE(display, nullptr);
        PressCloseButton(display, xid);
        XCloseDisplay(display);
    });
    // The deadline quits with code 1 and the close handler with 0, so the wParam check tells which
    // one ended the loop.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        DispatchMessageA(&msg);
        if (!closed && std::chrono::steady_clock::now() > give_up) {
            closed = true;  // stops the posts, so that the test ends
            PostQuitMessage(1);
        }
    }
    presser.join();
    EXPECT_EQ(msg.wParam, 0u) << "the close button's message never came while the thread was busy";
    EXPECT_GT(posts.load(), posts_before_close) << "the posts went on until the close";
}

TEST_F(MessageQueue, UpdateWindowPaintsAtOnceOnlyWhenInvalid) {
    HWND hwnd = Make(WS_OVERLAPPEDWINDOW, 0, 0, 300, 200);
    ShowWindow(hwnd, SW_SHOW);
    // Drops what creation and showing recorded, so that the count covers only the paint
    // UpdateWindow sends directly, without a message loop.
    Recorder::Get().Clear();
    UpdateWindow(hwnd);
    EXPECT_EQ(Recorder::Get().Messages(hwnd, {WM_PAINT}).size(), 1u) << "showing invalidates";
    // DefWindowProcA validated: nothing more to paint.
    Recorder::Get().Clear();
    UpdateWindow(hwnd);
    EXPECT_TRUE(Recorder::Get().Messages(hwnd, {WM_PAINT}).empty());
    InvalidateRect(hwnd, nullptr, TRUE);
    UpdateWindow(hwnd);
    // The result follows arrival order, not the order of the filter list: the erase comes second
    // because it is sent from BeginPaint while WM_PAINT is being handled.
    EXPECT_EQ(Recorder::Get().Messages(hwnd, {WM_ERASEBKGND, WM_PAINT}), (std::vector<UINT>{WM_PAINT, WM_ERASEBKGND}));
}

TEST_F(MessageQueue, PumpServesAnotherLoopWithoutTakingTheQuit) {
    HWND hwnd = Make(WS_OVERLAPPEDWINDOW, 0, 0, 100, 100);
    PostMessageA(hwnd, kCounted, 5, 0);
    PostQuitMessage(0);
    auto fds = platform::window::ThreadWakeDescriptors();
    EXPECT_EQ(fds.size(), 2u);
    // Dispatches the posted message but must leave the quit pending, so that the GetMessageA below
    // still returns FALSE.
    platform::window::PumpPendingMessages();
    EXPECT_EQ(Recorder::Get().Messages(hwnd, {kCounted}).size(), 1u);
    MSG msg;
    EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), FALSE);
}

}  // namespace
}  // namespace window_test
