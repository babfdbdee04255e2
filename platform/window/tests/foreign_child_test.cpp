// A window made and served by another thread, as the video renderer keeps its window:
// given a parent, a style and a place from this thread, detached again, and surviving the
// destruction of a parent that still holds it.
#include <atomic>

#include "desktop_fixture.h"

namespace window_test {
namespace {

constexpr UINT kAsk = WM_APP + 20;

class ForeignChild : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        Recorder::Get().SetHandler([this](HWND, UINT message, WPARAM wparam, LPARAM, LRESULT* result) {
            if (message == kAsk) {
                *result = static_cast<LRESULT>(wparam + 1);
                return true;
            }
            if (message == WM_DESTROY && std::this_thread::get_id() == server_thread_) PostQuitMessage(0);
            return false;
        });
        server_ = std::thread([this] {
            server_thread_ = std::this_thread::get_id();
            HWND hwnd = CreateWindowExA(0, kClassName, "video", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 320,
                                        240, nullptr, nullptr, nullptr, nullptr);
            video_ = hwnd;
            MSG msg;
            while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
            served_ = true;
        });
        while (!video_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void TearDown() override {
        if (IsWindow(video_)) PostMessageA(video_, WM_CLOSE, 0, 0);
        server_.join();
        EXPECT_TRUE(served_);
        DesktopTest::TearDown();
    }
    // Until the server shows `parent` as the X parent of the video window.
    bool XParentBecomes(::Window parent) {
        ::Window xid = platform::window::NativeWindowOf(video_);
        return PumpUntil([&] { return ParentXid(xid) == parent; });
    }

    std::thread server_;
    std::thread::id server_thread_;
    std::atomic<HWND> video_{nullptr};
    std::atomic<bool> served_{false};
};

TEST_F(ForeignChild, ReparentedInAndOutFromThisThread) {
    HWND main = Make(WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 640, 480);
    ShowWindow(main, SW_SHOW);
    ShowWindow(video_, SW_SHOW);
    Pump(150);

    EXPECT_NE(SetParent(video_, main), nullptr);
    SetWindowLongA(video_, GWL_STYLE, static_cast<LONG>(WS_CHILD | WS_CLIPSIBLINGS));
    ASSERT_TRUE(SetWindowPos(video_, nullptr, 10, 20, 200, 100, SWP_NOZORDER | SWP_SHOWWINDOW));
    EXPECT_EQ(GetParent(video_), main);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(video_, GWL_STYLE)) & (WS_CHILD | WS_CLIPSIBLINGS),
              static_cast<DWORD>(WS_CHILD | WS_CLIPSIBLINGS));
    ASSERT_TRUE(XParentBecomes(platform::window::NativeWindowOf(main)));
    ::Window xid = platform::window::NativeWindowOf(video_);
    EXPECT_TRUE(PumpUntil([&] {
        XWindowAttributes a{};
        XGetWindowAttributes(probe_, xid, &a);
        return a.x == 10 && a.y == 20 && a.width == 200 && a.height == 100 && a.map_state == IsViewable;
    }));
    RECT client{};
    GetClientRect(video_, &client);
    EXPECT_EQ(client.right, 200);
    EXPECT_EQ(client.bottom, 100);
    // The owner thread heard of the new size.
    EXPECT_TRUE(PumpUntil([&] {
        for (auto& s : Recorder::Get().All())
            if (s.hwnd == video_ && s.message == WM_SIZE && s.lparam == MAKELPARAM(200, 100)) return true;
        return false;
    }));
    ShowWindow(video_, SW_HIDE);
    EXPECT_FALSE(IsWindowVisible(video_));

    // Detached: top-level again, under the root.
    SetParent(video_, nullptr);
    EXPECT_EQ(GetParent(video_), nullptr);
    ASSERT_TRUE(XParentBecomes(DefaultRootWindow(probe_)));
    EXPECT_EQ(SendMessageA(video_, kAsk, 1, 0), 2) << "the server still serves it";
}

TEST_F(ForeignChild, SurvivesItsParentBeingDestroyed) {
    HWND main = Make(WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 640, 480);
    ShowWindow(main, SW_SHOW);
    SetParent(video_, main);
    SetWindowLongA(video_, GWL_STYLE, static_cast<LONG>(WS_CHILD | WS_CLIPSIBLINGS));
    SetWindowPos(video_, nullptr, 0, 0, 160, 120, SWP_NOZORDER | SWP_SHOWWINDOW);
    ASSERT_TRUE(XParentBecomes(platform::window::NativeWindowOf(main)));

    ASSERT_TRUE(DestroyWindow(main));
    EXPECT_FALSE(IsWindow(main));
    EXPECT_TRUE(IsWindow(video_));
    EXPECT_EQ(GetParent(video_), nullptr);
    EXPECT_FALSE(IsWindowVisible(video_));
    ::Window xid = platform::window::NativeWindowOf(video_);
    ASSERT_NE(xid, 0u) << "its X window was moved out, not destroyed";
    EXPECT_EQ(ParentXid(xid), DefaultRootWindow(probe_));
    EXPECT_EQ(SendMessageA(video_, kAsk, 41, 0), 42) << "its thread runs on";
    // And it can be shown and painted on its own again.
    ShowWindow(video_, SW_SHOW);
    std::vector<std::uint8_t> frame(160 * 120 * 4, 0x33);
    EXPECT_TRUE(platform::window::PresentPixels(video_, frame.data(), 160, 120, 160 * 4));
}

TEST_F(ForeignChild, WindowWhoseXWindowVanishedStaysHarmless) {
    // Another client destroys the X window (as a parent's destruction would): the server
    // answers later calls with errors, which the platform logs and survives.
    ::Window xid = platform::window::NativeWindowOf(video_);
    ASSERT_NE(xid, 0u);
    XDestroyWindow(probe_, xid);
    XSync(probe_, False);
    // Calls made before its thread has heard of it reach the server and fail there.
    SetWindowPos(video_, nullptr, 5, 5, 50, 50, SWP_NOZORDER);
    ShowWindow(video_, SW_SHOW);
    EXPECT_TRUE(PumpUntil([&] { return platform::window::NativeWindowOf(video_) == 0; }))
        << "its thread learnt of the loss";
    ShowWindow(video_, SW_SHOW);
    SetWindowPos(video_, nullptr, 1, 2, 30, 40, SWP_NOZORDER);
    InvalidateRect(video_, nullptr, TRUE);
    UpdateWindow(video_);
    SetWindowTextA(video_, "gone");
    std::vector<std::uint8_t> frame(30 * 40 * 4, 0x10);
    platform::window::PresentPixels(video_, frame.data(), 30, 40, 30 * 4);
    EXPECT_TRUE(IsWindow(video_));
    EXPECT_EQ(SendMessageA(video_, kAsk, 1, 0), 2) << "its thread runs on";
}

}  // namespace
}  // namespace window_test
