// What painting puts on the screen, read back from the server with XGetImage: a DIB
// stretched into the paint DC, the class brush, and frames presented from another thread;
// with MIT-SHM and with plain images.
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "desktop_fixture.h"
#include "dib_header.h"
#include "x11/pixel_image.h"

namespace window_test {
namespace {

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "(" << c.r << "," << c.g << "," << c.b << ")";
}

class ScreenTest : public DesktopTest {
protected:
    // A shown 200 x 150 window that stretches a 1 x 1 DIB over its client area at each paint;
    // `pixel` is that DIB's blue, green and red.
    struct OnePixelWindow {
        HWND hwnd = nullptr;
        HBITMAP bitmap = nullptr;
        std::uint8_t* pixel = nullptr;
    };
    OnePixelWindow MakeOnePixelWindow();

    Rgb PixelAt(HWND hwnd, int x, int y) {
        XImage* image = XGetImage(probe_, platform::window::NativeWindowOf(hwnd), x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) return {-1, -1, -1};
        unsigned long p = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF)};
    }
};

class Painting : public ScreenTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        platform::window::DisableSharedImages(!GetParam());
        ScreenTest::SetUp();
    }
    void TearDown() override {
        ScreenTest::TearDown();
        platform::window::DisableSharedImages(false);
    }
};

// A 2 x 2 bottom-up DIB: the bottom row red, green; the top row blue, white.
HBITMAP MakeQuadrants(void** bits) {
    const BITMAPINFO info = DibHeader(2, 2);
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, bits, nullptr, 0);
    if (!bitmap) return nullptr;
    auto* row = static_cast<std::uint8_t*>(*bits);
    const std::uint8_t bottom[] = {0, 0, 255, 0, 255, 0};   // BGR red, green
    const std::uint8_t top[] = {255, 0, 0, 255, 255, 255};  // blue, white
    std::memcpy(row, bottom, 6);
    std::memcpy(row + 8, top, 6);  // rows padded to 4 bytes
    return bitmap;
}

// Each WM_PAINT stretches the whole of `bitmap` (width x height) over the client area.
void StretchOnPaint(HBITMAP bitmap, int width, int height) {
    Recorder::Get().SetHandler([=](HWND h, UINT message, WPARAM, LPARAM, LRESULT* result) {
        if (message != WM_PAINT) return false;
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        RECT client;
        GetClientRect(h, &client);
        HDC memory = CreateCompatibleDC(nullptr);
        SelectObject(memory, bitmap);
        StretchBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, width, height, SRCCOPY);
        DeleteDC(memory);
        EndPaint(h, &ps);
        *result = 0;
        return true;
    });
}

ScreenTest::OnePixelWindow ScreenTest::MakeOnePixelWindow() {
    OnePixelWindow made;
    const BITMAPINFO info = DibHeader(1, 1);
    void* bits = nullptr;
    made.bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!made.bitmap) return made;
    made.pixel = static_cast<std::uint8_t*>(bits);
    made.hwnd = Make(WS_OVERLAPPEDWINDOW, 0, 0, 200, 150);
    StretchOnPaint(made.bitmap, 1, 1);
    ShowWindow(made.hwnd, SW_SHOW);
    return made;
}

TEST_P(Painting, StretchedDibAppearsOnScreen) {
    void* bits = nullptr;
    HBITMAP bitmap = MakeQuadrants(&bits);
    ASSERT_NE(bitmap, nullptr);
    HWND hwnd = Make(WS_OVERLAPPEDWINDOW, 0, 0, 320, 260);
    ASSERT_NE(hwnd, nullptr);
    StretchOnPaint(bitmap, 2, 2);
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);
    Pump(200);
    RECT c;
    GetClientRect(hwnd, &c);
    int qx = c.right / 4, qy = c.bottom / 4;
    EXPECT_EQ(PixelAt(hwnd, qx, qy), (Rgb{0, 0, 255}));          // top left: blue
    EXPECT_EQ(PixelAt(hwnd, 3 * qx, qy), (Rgb{255, 255, 255}));  // top right: white
    EXPECT_EQ(PixelAt(hwnd, qx, 3 * qy), (Rgb{255, 0, 0}));      // bottom left: red
    EXPECT_EQ(PixelAt(hwnd, 3 * qx, 3 * qy), (Rgb{0, 255, 0}));  // bottom right: green
    Recorder::Get().SetHandler(nullptr);
    DestroyWindow(hwnd);
    DeleteObject(bitmap);
}

TEST_P(Painting, BackgroundIsErasedWithTheClassBrush) {
    HWND hwnd = Make(WS_OVERLAPPEDWINDOW, 0, 0, 200, 150);
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);
    Pump(200);
    EXPECT_EQ(PixelAt(hwnd, 10, 10), (Rgb{255, 255, 255}));
    EXPECT_EQ(PixelAt(hwnd, 100, 60), (Rgb{255, 255, 255}));
}

TEST_P(Painting, PresentedPixelsFromAnotherThreadReachTheClientArea) {
    HWND hwnd = Make(WS_OVERLAPPEDWINDOW, 0, 0, 200, 150);
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);
    Pump(200);
    RECT c;
    GetClientRect(hwnd, &c);
    int w = c.right, h = c.bottom, stride = w * 4 + 8;
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(stride) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &frame[static_cast<std::size_t>(y) * stride + x * 4];
            p[0] = static_cast<std::uint8_t>(x);  // blue follows x
            p[1] = static_cast<std::uint8_t>(y);  // green follows y
            p[2] = 0x40;
        }
    bool presented = false;
    std::thread presenter([&] { presented = platform::window::PresentPixels(hwnd, frame.data(), w, h, stride); });
    presenter.join();
    ASSERT_TRUE(presented);
    EXPECT_EQ(PixelAt(hwnd, 17, 33), (Rgb{0x40, 33, 17}));
    EXPECT_EQ(PixelAt(hwnd, w - 1, h - 1), (Rgb{0x40, (h - 1) & 0xFF, (w - 1) & 0xFF}));
    // Larger than the client area: clipped, not refused.
    std::vector<std::uint8_t> big(static_cast<std::size_t>(w + 50) * 4 * (h + 50), 0x80);
    EXPECT_TRUE(platform::window::PresentPixels(hwnd, big.data(), w + 50, h + 50, (w + 50) * 4));
    EXPECT_EQ(PixelAt(hwnd, w - 1, h - 1), (Rgb{0x80, 0x80, 0x80}));
    // A stride of 0: the one row given, down the whole client area.
    std::vector<std::uint8_t> row(static_cast<std::size_t>(w) * 4, 0);
    for (int x = 0; x < w; ++x) row[static_cast<std::size_t>(x) * 4 + 1] = static_cast<std::uint8_t>(x);
    EXPECT_TRUE(platform::window::PresentPixels(hwnd, row.data(), w, h, 0));
    EXPECT_EQ(PixelAt(hwnd, 17, 0), (Rgb{0, 17, 0}));
    EXPECT_EQ(PixelAt(hwnd, w - 1, h - 1), (Rgb{0, (w - 1) & 0xFF, 0}));
}

TEST_P(Painting, GetDcDrawsOutsidePaintingOnTheOwnersThreadOnly) {
    void* bits = nullptr;
    HBITMAP bitmap = MakeQuadrants(&bits);
    HWND hwnd = Make(WS_OVERLAPPEDWINDOW, 0, 0, 200, 150);
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);
    Pump(200);
    HDC dc = GetDC(hwnd);
    ASSERT_NE(dc, nullptr);
    HDC memory = CreateCompatibleDC(nullptr);
    SelectObject(memory, bitmap);
    // The bottom-left source pixel (red) over a 20 x 20 square at 30, 40.
    EXPECT_TRUE(StretchBlt(dc, 30, 40, 20, 20, memory, 0, 1, 1, 1, SRCCOPY));
    DeleteDC(memory);
    EXPECT_EQ(ReleaseDC(hwnd, dc), 1);
    EXPECT_EQ(PixelAt(hwnd, 35, 45), (Rgb{255, 0, 0}));
    EXPECT_EQ(PixelAt(hwnd, 60, 45), (Rgb{255, 255, 255}));
    EXPECT_EQ(ReleaseDC(hwnd, dc), 0) << "released twice";
    HDC foreign = reinterpret_cast<HDC>(1);
    std::thread other([&] { foreign = GetDC(hwnd); });
    other.join();
    EXPECT_EQ(foreign, nullptr) << "the client image lives on the owner's connection";
    DeleteObject(bitmap);
}

// A window painting far faster than a screen shows pictures: the server need not see each
// one, but the last always reaches it once the thread waits for messages (in GetMessageA,
// woken by nothing else) or pumps them.
TEST_P(Painting, PaintingFasterThanTheScreenEndsWithTheLastPictureShown) {
    const OnePixelWindow window = MakeOnePixelWindow();
    ASSERT_NE(window.pixel, nullptr);
    UpdateWindow(window.hwnd);
    Pump(200);
    // Blue 1..40 in quick succession, each painted at once.
    auto paint_burst = [&](int first) {
        for (int blue = first; blue < first + 40; ++blue) {
            window.pixel[0] = static_cast<std::uint8_t>(blue);
            InvalidateRect(window.hwnd, nullptr, FALSE);
            UpdateWindow(window.hwnd);
        }
        return first + 39;
    };
    const int waited_for = paint_burst(1);
    Rgb seen_while_waiting{};
    std::thread watcher([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        seen_while_waiting = PixelAt(window.hwnd, 50, 50);
        PostMessageA(window.hwnd, WM_USER, 0, 0);
    });
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0 && msg.message != WM_USER) DispatchMessageA(&msg);
    watcher.join();
    EXPECT_EQ(seen_while_waiting, (Rgb{0, 0, waited_for})) << "the last picture was not pushed while the thread waited";

    const int pumped = paint_burst(100);
    platform::window::PumpPendingMessages();
    EXPECT_EQ(PixelAt(window.hwnd, 50, 50), (Rgb{0, 0, pumped})) << "the last picture was not pushed after pumping";
    Recorder::Get().SetHandler(nullptr);
    DestroyWindow(window.hwnd);
    DeleteObject(window.bitmap);
}

// The push of a window painted often hands the server a copy and goes on: a window painted
// hundreds of times a second does not wait at each push for a server that is busy elsewhere
// (here grabbed by another client), and what it painted reaches the screen once the server
// turns to it.
using SharedPainting = ScreenTest;
TEST_F(SharedPainting, APushDoesNotWaitForTheServer) {
    const OnePixelWindow window = MakeOnePixelWindow();
    ASSERT_NE(window.pixel, nullptr);
    auto paint = [&](int blue) {
        window.pixel[0] = static_cast<std::uint8_t>(blue);
        InvalidateRect(window.hwnd, nullptr, FALSE);
        UpdateWindow(window.hwnd);
    };
    // Painted twice in a row, the window is one painted often; then two pushes, each given
    // time to reach the screen: the copy exists and the server has told that it read it.
    Pump(50);
    paint(5);
    paint(10);
    for (int blue : {10, 20}) {
        if (blue != 10) paint(blue);
        ASSERT_TRUE(PumpUntil([&] { return PixelAt(window.hwnd, 50, 50) == (Rgb{0, 0, blue}); }));
        Pump(50);
    }

    XGrabServer(probe_);
    XSync(probe_, False);
    std::atomic<bool> painted{false};
    std::thread ungrab([&] {
        // Let go in any case, so that a push that does wait cannot hang the test.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (!painted && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        XUngrabServer(probe_);
        XFlush(probe_);
    });
    const auto start = std::chrono::steady_clock::now();
    paint(77);
    const auto took = std::chrono::steady_clock::now() - start;
    painted = true;
    ungrab.join();
    EXPECT_LT(took, std::chrono::seconds(1)) << "the paint waited for the server";
    EXPECT_TRUE(PumpUntil([&] {
        return PixelAt(window.hwnd, 50, 50) == (Rgb{0, 0, 77});
    })) << "the paint never reached the screen";
    Recorder::Get().SetHandler(nullptr);
    DestroyWindow(window.hwnd);
    DeleteObject(window.bitmap);
}

INSTANTIATE_TEST_SUITE_P(Images, Painting, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Shared" : "Plain"; });

}  // namespace
}  // namespace window_test

namespace window_test {
namespace {

class PixelImages : public DesktopTest {};

TEST_F(PixelImages, SharedWhereTheServerOffersMitShmAndPlainOnRequest) {
    int major = 0, minor = 0;
    Bool pixmaps = False;
    ASSERT_TRUE(XShmQueryVersion(probe_, &major, &minor, &pixmaps)) << "Xvfb offers MIT-SHM";
    auto shared = platform::window::PixelImage::Create(probe_, 16, 8);
    ASSERT_NE(shared, nullptr);
    EXPECT_TRUE(shared->Shared());
    platform::window::DisableSharedImages(true);
    auto plain = platform::window::PixelImage::Create(probe_, 16, 8);
    platform::window::DisableSharedImages(false);
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->Shared());
    EXPECT_EQ(plain->AsSurface().stride, 64);
    EXPECT_EQ(platform::window::PixelImage::Create(probe_, 0, 8), nullptr);
}

}  // namespace
}  // namespace window_test
