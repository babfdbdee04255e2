// Windows at the desktop's scale, as the real system scales programs that are not DPI-aware:
// the program's coordinates stay logical, the X windows are made and moved at the scale,
// painting is stretched to it, clicks come back divided by it and the video path gets the X
// pixels. Run once with GDK_SCALE=2 and once with only Xft.dpi: 144 in the root window's
// resources (the test puts them there before the module connects), a scale of 1.5.
#include <cstdlib>
#include <cstring>

#include "desktop_fixture.h"
#include "dib_header.h"
#include "user/desktop_scale.h"

namespace window_test {
namespace {

using platform::window::DesktopScale;

// PICTORN_TEST_XFT_DPI: the desktop's resources say this dpi and GDK_SCALE is unset.
class DesktopResources : public ::testing::Environment {
public:
    void SetUp() override {
        const char* dpi = std::getenv("PICTORN_TEST_XFT_DPI");
        if (!dpi) return;
        Display* display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr) << "run under tools/with-desktop (install xvfb)";
        const std::string resources = std::string("Xcursor.size:\t24\nXft.dpi:\t") + dpi + "\n";
        XChangeProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(resources.data()), static_cast<int>(resources.size()));
        XCloseDisplay(display);
    }
};
const auto* const kResources = ::testing::AddGlobalTestEnvironment(new DesktopResources);

// What the run's settings mean: GDK_SCALE=2, or Xft.dpi 144.
DesktopScale Expected() {
    if (std::getenv("PICTORN_TEST_XFT_DPI")) return DesktopScale{3, 2};
    return DesktopScale{2, 1};
}

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "(" << c.r << "," << c.g << "," << c.b << ")";
}
constexpr Rgb kRed{255, 0, 0}, kBlue{0, 0, 255}, kGreen{0, 255, 0};

class Scaled : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        ASSERT_TRUE(std::getenv("GDK_SCALE") || std::getenv("PICTORN_TEST_XFT_DPI"))
            << "run with GDK_SCALE=2 or PICTORN_TEST_XFT_DPI=144 (see tests/CMakeLists.txt)";
    }
    struct Geometry {
        int x, y, width, height;  // the X window's place in its parent and its size
    };
    Geometry XGeometry(HWND hwnd) {
        ::Window root = 0;
        int x = 0, y = 0;
        unsigned width = 0, height = 0, border = 0, depth = 0;
        XGetGeometry(probe_, platform::window::NativeWindowOf(hwnd), &root, &x, &y, &width, &height, &border, &depth);
        return {x, y, static_cast<int>(width), static_cast<int>(height)};
    }
    Rgb PixelAt(HWND hwnd, int x, int y) {
        XImage* image = XGetImage(probe_, platform::window::NativeWindowOf(hwnd), x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) return {-1, -1, -1};
        unsigned long p = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF)};
    }
    const DesktopScale scale_ = Expected();
};

TEST_F(Scaled, WindowsAreMadeAndMovedAtTheScaleTheirCoordinatesStayLogical) {
    HWND top = Make(WS_POPUP | WS_VISIBLE, 10, 20, 301, 201);
    ASSERT_NE(top, nullptr);
    HWND child = Make(WS_CHILD | WS_VISIBLE, 7, 9, 51, 31, top);
    ASSERT_NE(child, nullptr);
    XSync(probe_, False);
    Geometry g = XGeometry(top);
    EXPECT_EQ(g.width, scale_.ToX(301));
    EXPECT_EQ(g.height, scale_.ToX(201));
    RECT client{}, outer{};
    ASSERT_TRUE(GetClientRect(top, &client));
    EXPECT_EQ(client.right, 301);
    EXPECT_EQ(client.bottom, 201);
    ASSERT_TRUE(GetWindowRect(top, &outer));
    EXPECT_EQ(outer.left, 10);
    EXPECT_EQ(outer.top, 20);
    EXPECT_EQ(outer.right, 311);
    EXPECT_EQ(outer.bottom, 221);
    Geometry c = XGeometry(child);
    EXPECT_EQ(c.x, scale_.ToX(7));
    EXPECT_EQ(c.y, scale_.ToX(9));
    EXPECT_EQ(c.width, scale_.ToX(58) - scale_.ToX(7));
    EXPECT_EQ(c.height, scale_.ToX(40) - scale_.ToX(9));

    // Moved and sized by the program: the X windows follow at the scale, WM_SIZE stays logical.
    Recorder::Get().Clear();
    ASSERT_TRUE(SetWindowPos(child, nullptr, 3, 5, 101, 61, SWP_NOZORDER));
    ASSERT_TRUE(SetWindowPos(top, nullptr, 40, 30, 403, 305, SWP_NOZORDER));
    XSync(probe_, False);
    ASSERT_TRUE(PumpUntil([&] { return XGeometry(top).width == scale_.ToX(403); }));
    c = XGeometry(child);
    EXPECT_EQ(c.x, scale_.ToX(3));
    EXPECT_EQ(c.width, scale_.ToX(104) - scale_.ToX(3));
    LPARAM last_size = -1;
    PumpUntil([&] {
        for (const Seen& seen : Recorder::Get().All())
            if (seen.hwnd == top && seen.message == WM_SIZE) last_size = seen.lparam;
        return last_size == MAKELPARAM(403, 305);
    });
    EXPECT_EQ(last_size, MAKELPARAM(403, 305));
    ASSERT_TRUE(GetClientRect(top, &client));
    EXPECT_EQ(client.right, 403);
    EXPECT_EQ(client.bottom, 305);
    ASSERT_TRUE(GetWindowRect(top, &outer));
    EXPECT_EQ(outer.left, 40);
    EXPECT_EQ(outer.right, 443);
}

TEST_F(Scaled, PaintingIsStretchedToTheXWindowAndClicksComeBackLogical) {
    // A picture as wide as the client, blitted 1:1: left of column 50 red, from it on blue.
    constexpr int kWidth = 101, kHeight = 61, kEdge = 50;
    const BITMAPINFO info = DibHeader(kWidth, kHeight);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    const int stride = (kWidth * 3 + 3) & ~3;
    for (int row = 0; row < kHeight; ++row)
        for (int column = 0; column < kWidth; ++column) {
            std::uint8_t* pixel = static_cast<std::uint8_t*>(bits) + row * stride + column * 3;
            pixel[0] = column < kEdge ? 0 : 255;  // BGR
            pixel[1] = 0;
            pixel[2] = column < kEdge ? 255 : 0;
        }
    Recorder::Get().SetHandler([&](HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT* result) {
        if (message != WM_PAINT) return false;
        PAINTSTRUCT paint;
        HDC hdc = BeginPaint(hwnd, &paint);
        HDC memory = CreateCompatibleDC(hdc);
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(hdc, 0, 0, kWidth, kHeight, memory, 0, 0, SRCCOPY);
        SelectObject(memory, old);
        DeleteDC(memory);
        EndPaint(hwnd, &paint);
        *result = 0;
        return true;
    });
    HWND hwnd = Make(WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight);
    ASSERT_NE(hwnd, nullptr);
    const int x_width = scale_.ToX(kWidth), x_height = scale_.ToX(kHeight);
    ASSERT_TRUE(PumpUntil([&] { return PixelAt(hwnd, x_width - 1, x_height - 1) == kBlue; }))
        << PixelAt(hwnd, x_width - 1, x_height - 1);
    EXPECT_EQ(PixelAt(hwnd, 0, 0), kRed);
    EXPECT_EQ(PixelAt(hwnd, scale_.ToX(kEdge) - 1, x_height / 2), kRed);
    EXPECT_EQ(PixelAt(hwnd, scale_.ToX(kEdge), x_height / 2), kBlue);

    // A click on the last X pixel of the last red column hits that column.
    Recorder::Get().SetHandler(nullptr);
    Recorder::Get().Clear();
    XEvent event{};
    event.xbutton.type = ButtonPress;
    event.xbutton.display = probe_;
    event.xbutton.window = platform::window::NativeWindowOf(hwnd);
    event.xbutton.root = DefaultRootWindow(probe_);
    event.xbutton.button = Button1;
    event.xbutton.x = scale_.ToX(kEdge) - 1;
    event.xbutton.y = scale_.ToX(31) - 1;
    event.xbutton.same_screen = True;
    XSendEvent(probe_, event.xbutton.window, False, ButtonPressMask, &event);
    XSync(probe_, False);
    LPARAM clicked = -1;
    ASSERT_TRUE(PumpUntil([&] {
        for (const Seen& seen : Recorder::Get().All())
            if (seen.hwnd == hwnd && seen.message == WM_LBUTTONDOWN) clicked = seen.lparam;
        return clicked != -1;
    }));
    EXPECT_EQ(clicked, MAKELPARAM(kEdge - 1, 30));
    Recorder::Get().Clear();
    DeleteObject(bitmap);
}

TEST_F(Scaled, TheVideoPathDrawsAtTheXPixelsAndTheWorkAreaIsLogical) {
    HWND hwnd = Make(WS_POPUP | WS_VISIBLE, 0, 0, 161, 91);
    ASSERT_NE(hwnd, nullptr);
    int width = 0, height = 0;
    ASSERT_TRUE(platform::window::ClientPixelSize(hwnd, &width, &height));
    EXPECT_EQ(width, scale_.ToX(161));
    EXPECT_EQ(height, scale_.ToX(91));
    // A frame of the window's X size fills it to its last pixel.
    std::vector<std::uint8_t> green(static_cast<size_t>(width) * height * 4, 0);
    for (size_t i = 1; i < green.size(); i += 4) green[i] = 255;
    ASSERT_TRUE(platform::window::PresentPixels(hwnd, green.data(), width, height, width * 4));
    XSync(probe_, False);
    EXPECT_EQ(PixelAt(hwnd, width - 1, height - 1), kGreen);

    int room_width = 0, room_height = 0;
    ASSERT_TRUE(platform::window::ScreenWorkArea(&room_width, &room_height));
    EXPECT_EQ(room_width, scale_.FromX(DisplayWidth(probe_, DefaultScreen(probe_))));
    EXPECT_EQ(room_height, scale_.FromX(DisplayHeight(probe_, DefaultScreen(probe_))));
}

}  // namespace
}  // namespace window_test
