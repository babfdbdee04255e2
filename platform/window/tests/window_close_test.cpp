// Closing as the window manager asks for it, and the disabled state that refuses it.
#include "desktop_fixture.h"

namespace window_test {
namespace {

// Drives a window's close path from end to end. A simulated press of the manager's close button
// travels over the fixture's own X connection to the window, and the window's thread turns it into
// WM_CLOSE and the destroy messages while it pumps. The recorder keeps what the window procedure
// saw, so the tests can check the order and number of messages as well as whether the handle is
// still valid.
class Closing : public DesktopTest {
protected:
    void PressCloseButton(HWND hwnd) { window_test::PressCloseButton(probe_, platform::window::NativeWindowOf(hwnd)); }
};

TEST_F(Closing, CloseButtonDestroysTheWindowAndEndsTheLoop) {
    HWND hwnd = Make(WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 300, 200);
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);
    // Returning false leaves a message to the usual handling, so WM_CLOSE still leads to
    // destruction; WM_DESTROY alone is answered here, to post the quit that ends the loop below.
    Recorder::Get().SetHandler([](HWND, UINT message, WPARAM, LPARAM, LRESULT* result) {
        if (message != WM_DESTROY) return false;
        PostQuitMessage(0);
        *result = 0;
        return true;
    });
    // The protocol the manager relies on is announced.
    Atom* protocols = nullptr;
    int count = 0;
    ASSERT_TRUE(XGetWMProtocols(probe_, platform::window::NativeWindowOf(hwnd), &protocols, &count));
    bool announced = false;
    for (int i = 0; i < count; ++i) announced |= protocols[i] == XInternAtom(probe_, "WM_DELETE_WINDOW", False);
    XFree(protocols);
    EXPECT_TRUE(announced);

    PressCloseButton(hwnd);
    MSG msg;
    BOOL got;
    while ((got = GetMessageA(&msg, nullptr, 0, 0)) > 0) DispatchMessageA(&msg);
    // GetMessageA gives 0 for WM_QUIT and -1 for an error, and both end the loop, so the value
    // tells them apart.
    EXPECT_EQ(got, FALSE);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(Recorder::Get().Messages(hwnd, {WM_CLOSE, WM_DESTROY, WM_NCDESTROY}),
              (std::vector<UINT>{WM_CLOSE, WM_DESTROY, WM_NCDESTROY}));
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(Closing, DisabledWindowIgnoresCloseButtonAndInput) {
    HWND hwnd = Make(WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 300, 200);
    ShowWindow(hwnd, SW_SHOW);
    Pump(100);
    EXPECT_FALSE(EnableWindow(hwnd, FALSE)) << "was enabled";
    EXPECT_FALSE(IsWindowEnabled(hwnd));
    EXPECT_TRUE(GetWindowLongA(hwnd, GWL_STYLE) & WS_DISABLED);
    PressCloseButton(hwnd);
    Pump(150);
    EXPECT_TRUE(IsWindow(hwnd));
    EXPECT_TRUE(Recorder::Get().Messages(hwnd, {WM_CLOSE}).empty());

    EXPECT_TRUE(EnableWindow(hwnd, TRUE)) << "was disabled";
    // One WM_ENABLE came from disabling and one from enabling.
    EXPECT_EQ(Recorder::Get().Messages(hwnd, {WM_ENABLE}).size(), 2u);
    PressCloseButton(hwnd);
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(hwnd); }));
    // A count of one shows that the press refused earlier was dropped, not kept until the window
    // was enabled.
    EXPECT_EQ(Recorder::Get().Messages(hwnd, {WM_CLOSE}).size(), 1u);
}

}  // namespace
}  // namespace window_test
