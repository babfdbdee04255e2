// Input and resizing as X events bring them: keys and buttons become the usual messages
// (not while disabled), and a resize repaints the whole client area of a redrawing class.
#include <X11/keysym.h>

#include <atomic>

#include "desktop_fixture.h"

namespace window_test {
namespace {

// These tests feed made-up X events to a window over the probe_ display and check which messages
// its procedure receives. SendKey and SendClick put the events in, and LoopUntil then runs a real
// message loop, ended by a marker message posted after the input. The Recorder supplies the
// messages to compare, and its handler slot is shared, so LoopUntil replaces whatever handler was
// set before. The last two tests cover repainting after a resize and windows whose thread has
// ended.
class Input : public DesktopTest {
protected:
    void SendKey(HWND hwnd, KeySym sym, bool press) {
        XEvent event{};
        event.xkey.type = press ? KeyPress : KeyRelease;
        event.xkey.display = probe_;
        event.xkey.window = platform::window::NativeWindowOf(hwnd);
        event.xkey.root = DefaultRootWindow(probe_);
        // The event carries a keycode, not a symbol, so the symbol is looked up in the server's
        // current keyboard map.
        event.xkey.keycode = XKeysymToKeycode(probe_, sym);
        event.xkey.same_screen = True;
        XSendEvent(probe_, event.xkey.window, False, press ? KeyPressMask : KeyReleaseMask, &event);
        // Waits until the server has handled the event, so events sent one after another keep
        // their order.
        XSync(probe_, False);
    }
    void SendClick(HWND hwnd, int x, int y) {
        XEvent event{};
        event.xbutton.type = ButtonPress;
        event.xbutton.display = probe_;
        event.xbutton.window = platform::window::NativeWindowOf(hwnd);
        event.xbutton.root = DefaultRootWindow(probe_);
        event.xbutton.button = Button1;
        // The coordinates count from the X window's corner, which is the client area's corner, so
        // they should come out unchanged in the message's lparam.
        event.xbutton.x = x;
        event.xbutton.y = y;
        event.xbutton.same_screen = True;
        XSendEvent(probe_, event.xbutton.window, False, ButtonPressMask, &event);
        XSync(probe_, False);
    }
    // Runs the thread's message loop until `last` has been dispatched.
    void LoopUntil(UINT last) {
        // The handler stays installed after this function returns, so it captures the value and
        // not a reference. Returning false lets the marker and all other messages take their usual
        // way.
        Recorder::Get().SetHandler([last](HWND, UINT message, WPARAM, LPARAM, LRESULT*) {
            if (message == last) PostQuitMessage(0);
            return false;
        });
        MSG msg;
        // GetMessageA gives 0 for the quit message and -1 for an error, and both end the loop.
        while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
            // WM_CHAR comes from this call, which derives it from WM_KEYDOWN; without it the key
            // test would find fewer messages.
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
};

constexpr UINT kMarker = WM_APP + 30;

TEST_F(Input, KeysAndClicksBecomeMessages) {
    HWND hwnd = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200);
    Pump(100);
    Recorder::Get().Clear();
    SendKey(hwnd, XK_a, true);
    SendKey(hwnd, XK_a, false);
    SendKey(hwnd, XK_Escape, true);
    SendClick(hwnd, 12, 34);
    Pump(50);
    // Posted after the input has been pumped in, so the loop does not end before the input is
    // dispatched.
    PostMessageA(hwnd, kMarker, 0, 0);
    LoopUntil(kMarker);
    std::vector<Seen> input;
    for (auto& s : Recorder::Get().All())
        if (s.message == WM_KEYDOWN || s.message == WM_KEYUP || s.message == WM_CHAR || s.message == WM_LBUTTONDOWN)
            input.push_back(s);
    // The "a" key gives down, character and up, Escape gives down and character as it is never
    // released, and the click gives one.
    ASSERT_EQ(input.size(), 6u);
    EXPECT_EQ(input[0].message, static_cast<UINT>(WM_KEYDOWN));
    // Key messages carry the virtual key, which is the capital letter whatever is typed; WM_CHAR
    // carries the actual character.
    EXPECT_EQ(input[0].wparam, static_cast<WPARAM>('A'));
    EXPECT_EQ(input[1].message, static_cast<UINT>(WM_CHAR));
    EXPECT_EQ(input[1].wparam, static_cast<WPARAM>('a'));
    EXPECT_EQ(input[2].message, static_cast<UINT>(WM_KEYUP));
    EXPECT_EQ(input[3].message, static_cast<UINT>(WM_KEYDOWN));
    EXPECT_EQ(input[3].wparam, 0x1Bu) << "VK_ESCAPE";
    EXPECT_EQ(input[4].message, static_cast<UINT>(WM_CHAR)) << "Escape types a character too";
    EXPECT_EQ(input[4].wparam, 0x1Bu);
    EXPECT_EQ(input[5].message, static_cast<UINT>(WM_LBUTTONDOWN));
    EXPECT_EQ(input[5].lparam, MAKELPARAM(12, 34));
}

TEST_F(Input, DisabledWindowGetsNoInput) {
    HWND hwnd = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200);
    Pump(100);
    EnableWindow(hwnd, FALSE);
    Recorder::Get().Clear();
    SendKey(hwnd, XK_a, true);
    SendClick(hwnd, 5, 5);
    Pump(50);
    PostMessageA(hwnd, kMarker, 0, 0);
    LoopUntil(kMarker);
    // The marker ended the loop, so posted messages still reach a disabled window and only the
    // input is held back.
    EXPECT_TRUE(Recorder::Get().Messages(hwnd, {WM_KEYDOWN, WM_CHAR, WM_LBUTTONDOWN}).empty());
}

TEST_F(Input, ResizeRepaintsTheWholeClientAreaOfARedrawingClass) {
    HWND parent = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 600, 400);
    HWND hwnd = Make(WS_CHILD | WS_VISIBLE, 0, 0, 100, 80, parent);
    // Gets the first paints done before the handler is set, so that they are not taken for the
    // repaint after the resize.
    UpdateWindow(parent);
    Pump(150);
    std::vector<RECT> painted;
    Recorder::Get().SetHandler([&](HWND h, UINT message, WPARAM, LPARAM, LRESULT* result) {
        if (message != WM_PAINT || h != hwnd) return false;
        PAINTSTRUCT ps;
        // BeginPaint also marks the area as painted; without it WM_PAINT would keep coming. Its
        // rcPaint is the area that needed painting.
        BeginPaint(h, &ps);
        painted.push_back(ps.rcPaint);
        EndPaint(h, &ps);
        *result = 0;
        return true;
    });
    // Only shrinking in width: nothing new is exposed, the class style alone repaints.
    SetWindowPos(hwnd, nullptr, 0, 0, 90, 80, SWP_NOMOVE | SWP_NOZORDER);
    ASSERT_TRUE(PumpUntil([&] { return !painted.empty(); }));
    EXPECT_EQ(painted.back().left, 0);
    EXPECT_EQ(painted.back().top, 0);
    EXPECT_EQ(painted.back().right, 90);
    EXPECT_EQ(painted.back().bottom, 80);
    // The handler refers to local variables of this test, so it must be removed before they go out
    // of scope.
    Recorder::Get().SetHandler(nullptr);
}

TEST_F(Input, ThreadEndingTakesItsWindowsAlong) {
    std::atomic<HWND> made{nullptr};
    std::thread maker([&] {
        made = CreateWindowExA(0, kClassName, "short-lived", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                               nullptr, nullptr, nullptr);
    });
    // The thread ends without destroying its window, so once it is joined the window has to be
    // gone.
    maker.join();
    // Shows that the window did exist; with a null handle the checks below would pass without
    // proving anything.
    ASSERT_NE(made.load(), nullptr);
    EXPECT_FALSE(IsWindow(made));
    EXPECT_FALSE(PostMessageA(made, WM_USER, 0, 0));
    EXPECT_EQ(SendMessageA(made, WM_USER, 0, 0), 0);
}

}  // namespace
}  // namespace window_test
