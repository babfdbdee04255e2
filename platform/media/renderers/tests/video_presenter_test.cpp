// The presenter's window on a real X server with a window manager: its size and picture as
// read back with XGetImage, scaling on resize, reparenting in and out, the user closing it,
// and its owner going away under it; the renderer's window at a picture's shape and turn.
#include "renderers/window/video_presenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "renderers/window/window_video_renderer.h"
#include "window.h"

// Xlib last: its macros (None, Bool, Status) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "close_button.h"
#include "window_wait.h"

namespace platform::media {
namespace {

using namespace std::chrono_literals;

struct Rgb {
    int r, g, b;
};
constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};

// A picture in the graph's layout (bottom-up BGR rows) with four quadrants: top-left red,
// top-right green, bottom-left blue, bottom-right white. `shade` dims everything, to tell
// pictures apart. With a `rotation`, the pixels are coded as a camera held sideways records
// them: only turned clockwise by `rotation` do they show the quadrants so.
Picture Quadrants(int width, int height, int shade = 0, int rotation = 0) {
    int stride = (width * 3 + 3) & ~3;
    auto bytes = std::make_shared<PixelBuffer>(static_cast<size_t>(stride) * height);
    const bool sideways = rotation == 90 || rotation == 270;
    const int shown_w = sideways ? height : width, shown_h = sideways ? width : height;
    for (int y = 0; y < height; ++y) {  // y counts from the top of the picture
        BYTE* row = bytes->Data() + static_cast<size_t>(height - 1 - y) * stride;
        for (int x = 0; x < width; ++x) {
            // Where the turn puts this pixel: a quarter turn takes the top-left corner to
            // the top-right one.
            int sx = rotation == 90 ? height - 1 - y : rotation == 180 ? width - 1 - x : rotation == 270 ? y : x;
            int sy = rotation == 90 ? x : rotation == 180 ? height - 1 - y : rotation == 270 ? width - 1 - x : y;
            Rgb c = sy < shown_h / 2 ? (sx < shown_w / 2 ? kRed : kGreen) : (sx < shown_w / 2 ? kBlue : kWhite);
            row[x * 3 + 0] = static_cast<BYTE>(std::max(0, c.b - shade));
            row[x * 3 + 1] = static_cast<BYTE>(std::max(0, c.g - shade));
            row[x * 3 + 2] = static_cast<BYTE>(std::max(0, c.r - shade));
        }
    }
    return {bytes, width, height, stride};
}

// The same picture as the graph makes it for a window: B, G, R, unused, rows top-down, with
// room at the end of each row as the converter leaves it.
Picture ShownQuadrants(int width, int height) {
    const int stride = (width + 63) / 64 * 64 * 4;
    auto bytes = std::make_shared<PixelBuffer>(static_cast<size_t>(stride) * height);
    for (int y = 0; y < height; ++y) {
        BYTE* row = bytes->Data() + static_cast<size_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            Rgb c = y < height / 2 ? (x < width / 2 ? kRed : kGreen) : (x < width / 2 ? kBlue : kWhite);
            row[x * 4 + 0] = static_cast<BYTE>(c.b);
            row[x * 4 + 1] = static_cast<BYTE>(c.g);
            row[x * 4 + 2] = static_cast<BYTE>(c.r);
            row[x * 4 + 3] = 0;
        }
    }
    return {bytes, width, height, stride, PixelLayout::kWindowReady};
}

int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

// The test's own X connection, for looking at what the server shows.
class Screen {
public:
    Screen() : display_(XOpenDisplay(nullptr)) { XSetErrorHandler(IgnoreXErrors); }
    ~Screen() {
        if (display_) XCloseDisplay(display_);
    }
    Display* XDisplay() const { return display_; }

    bool Size(::Window w, int* width, int* height) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(display_, w, &a)) return false;
        *width = a.width;
        *height = a.height;
        return true;
    }
    bool Viewable(::Window w) {
        XWindowAttributes a;
        return XGetWindowAttributes(display_, w, &a) && a.map_state == IsViewable;
    }
    bool Place(::Window w, int* x, int* y) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(display_, w, &a)) return false;
        *x = a.x;
        *y = a.y;
        return true;
    }
    ::Window Parent(::Window w) {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display_, w, &root, &parent, &children, &count)) return 0;
        if (children) XFree(children);
        return parent;
    }
    // The desktop's room for windows, as the window manager says it.
    bool WorkArea(int* width, int* height) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        Atom work_area = XInternAtom(display_, "_NET_WORKAREA", True);
        if (!work_area || XGetWindowProperty(display_, DefaultRootWindow(display_), work_area, 0, 4, False, XA_CARDINAL,
                                             &type, &format, &count, &after, &data) != Success)
            return false;
        bool got = data && format == 32 && count >= 4;
        if (got) {
            *width = static_cast<int>(reinterpret_cast<long*>(data)[2]);
            *height = static_cast<int>(reinterpret_cast<long*>(data)[3]);
        }
        if (data) XFree(data);
        return got;
    }
    bool Pixel(::Window w, int x, int y, Rgb* out) {
        XImage* image = XGetImage(display_, w, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) return false;
        unsigned long p = XGetPixel(image, 0, 0);
        out->r = static_cast<int>((p >> 16) & 0xFF);
        out->g = static_cast<int>((p >> 8) & 0xFF);
        out->b = static_cast<int>(p & 0xFF);
        XDestroyImage(image);
        return true;
    }
    void Close(::Window w) { window_test::PressCloseButton(display_, w); }

private:
    Display* display_;
};

bool Near(Rgb a, Rgb b) { return std::abs(a.r - b.r) < 40 && std::abs(a.g - b.g) < 40 && std::abs(a.b - b.b) < 40; }

// Each quadrant at its middle and at its corner of the window: the picture fills it all.
::testing::AssertionResult ShowsQuadrants(Screen& screen, ::Window w, int width, int height, int shade = 0) {
    constexpr int kInset = 2;  // off the edge, where scaling blends nothing in
    struct Probe {
        int x, y;
        Rgb want;
    } probes[] = {{width / 4, height / 4, kRed},
                  {3 * width / 4, height / 4, kGreen},
                  {width / 4, 3 * height / 4, kBlue},
                  {3 * width / 4, 3 * height / 4, kWhite},
                  {kInset, kInset, kRed},
                  {width - 1 - kInset, kInset, kGreen},
                  {kInset, height - 1 - kInset, kBlue},
                  {width - 1 - kInset, height - 1 - kInset, kWhite}};
    for (auto& p : probes) {
        Rgb got{};
        Rgb want{std::max(0, p.want.r - shade), std::max(0, p.want.g - shade), std::max(0, p.want.b - shade)};
        if (!screen.Pixel(w, p.x, p.y, &got)) return ::testing::AssertionFailure() << "XGetImage failed";
        if (!Near(got, want))
            return ::testing::AssertionFailure()
                   << "at " << p.x << "," << p.y << " got " << got.r << "," << got.g << "," << got.b << " want "
                   << want.r << "," << want.g << "," << want.b;
    }
    return ::testing::AssertionSuccess();
}

// Waits while serving the test thread's own windows.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 3000ms) {
    return WaitServingWindows(done, limit);
}

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcA(hwnd, msg, wparam, lparam);
}

HWND MakeOwner(int width, int height) {
    static bool registered = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = OwnerProc;
        wc.lpszClassName = "PresenterTestOwner";
        return RegisterClassA(&wc) != 0;
    }();
    if (!registered) return nullptr;
    HWND hwnd = CreateWindowExA(0, "PresenterTestOwner", "owner", WS_OVERLAPPEDWINDOW, 50, 50, width, height, nullptr,
                                nullptr, nullptr, nullptr);
    if (hwnd) ShowWindow(hwnd, SW_SHOWNORMAL);
    return hwnd;
}

class PresenterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(screen_.XDisplay()) << "no X display: run under tools/with-desktop --wm";
        VideoPresenter::Options options;
        options.title_utf8 = "clip.avi";
        options.width = kWidth;
        options.height = kHeight;
        options.on_user_close = [this] { ++closed_; };
        std::string error;
        presenter_ = VideoPresenter::Create(options, &error);
        ASSERT_TRUE(presenter_) << error;
    }
    ::Window Xid() { return platform::window::NativeWindowOf(presenter_->Window()); }
    bool Shown(long count) {
        return WaitFor([&] { return presenter_->Presented() >= count; });
    }
    // Retries: the server may need a moment after a map or a resize.
    ::testing::AssertionResult EventuallyShowsQuadrants(int width, int height, int shade = 0) {
        ::testing::AssertionResult last = ::testing::AssertionFailure();
        WaitFor([&] { return (last = ShowsQuadrants(screen_, Xid(), width, height, shade)); });
        return last;
    }

    static constexpr int kWidth = 160;
    static constexpr int kHeight = 120;
    Screen screen_;
    std::unique_ptr<VideoPresenter> presenter_;
    std::atomic<int> closed_{0};
};

TEST_F(PresenterTest, AppearsAtTheVideoSizeAndShowsThePictureUprightWhenRun) {
    EXPECT_FALSE(IsWindowVisible(presenter_->Window())) << "visible before the graph runs";
    presenter_->Submit(Quadrants(kWidth, kHeight));
    presenter_->AutoShow();
    ASSERT_TRUE(Shown(1));
    ASSERT_TRUE(WaitFor([&] { return screen_.Viewable(Xid()); }));
    int w = 0, h = 0;
    ASSERT_TRUE(screen_.Size(Xid(), &w, &h));
    EXPECT_EQ(w, kWidth);
    EXPECT_EQ(h, kHeight);
    RECT client{};
    ASSERT_TRUE(GetClientRect(presenter_->Window(), &client));
    EXPECT_EQ(client.right, kWidth);
    EXPECT_EQ(client.bottom, kHeight);
    EXPECT_TRUE(EventuallyShowsQuadrants(kWidth, kHeight));
    char title[64] = {};
    GetWindowTextA(presenter_->Window(), title, sizeof title);
    EXPECT_STREQ(title, "clip.avi");
}

TEST_F(PresenterTest, TheNewestPictureWinsAndEveryOtherIsCountedAsDropped) {
    presenter_->AutoShow();
    const int kPictures = 40;
    for (int i = 0; i < kPictures; ++i) presenter_->Submit(Quadrants(kWidth, kHeight, i == kPictures - 1 ? 0 : 100));
    ASSERT_TRUE(WaitFor([&] { return presenter_->Presented() + presenter_->Dropped() == kPictures; }));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(presenter_->Presented() + presenter_->Dropped(), kPictures);
    EXPECT_TRUE(EventuallyShowsQuadrants(kWidth, kHeight)) << "the last picture is not the one on screen";
}

TEST_F(PresenterTest, AGrabbersStepsAreWatchedAtTheFilmsRateTheNewestLast) {
    presenter_.reset();
    VideoPresenter::Options options;
    options.title_utf8 = "steps.avi";
    options.width = kWidth;
    options.height = kHeight;
    constexpr auto kFrame = 50ms;
    options.frame_time = std::chrono::duration_cast<std::chrono::microseconds>(kFrame).count() * 10;
    std::string error;
    presenter_ = VideoPresenter::Create(options, &error);
    ASSERT_TRUE(presenter_) << error;
    presenter_->AutoShow();
    // A step every 2 ms for 600 ms: drawing each would be 300 draws.
    constexpr auto kSpan = 600ms;
    const auto start = std::chrono::steady_clock::now();
    int submitted = 0;
    while (std::chrono::steady_clock::now() - start < kSpan) {
        Picture step = Quadrants(kWidth, kHeight, 100);
        step.watch_only = true;
        presenter_->Submit(step);
        ++submitted;
        std::this_thread::sleep_for(2ms);
    }
    Picture last = Quadrants(kWidth, kHeight);
    last.watch_only = true;
    presenter_->Submit(last);
    ++submitted;
    const auto span = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(WaitFor([&] { return presenter_->Presented() + presenter_->Dropped() == submitted; }));
    EXPECT_LE(presenter_->Presented(), span / kFrame + 2) << "of " << submitted << " steps";
    EXPECT_GE(presenter_->Presented(), 2) << "the window showed nothing while the steps came";
    EXPECT_TRUE(EventuallyShowsQuadrants(kWidth, kHeight)) << "the last step is not the one on screen";
}

TEST_F(PresenterTest, ResizingScalesTheLastPictureToTheClientArea) {
    const Picture picture = Quadrants(kWidth, kHeight);
    presenter_->Submit(picture);
    presenter_->AutoShow();
    ASSERT_TRUE(Shown(1));
    // The window redraws from what it shows: the graph's picture (25 MB at 4K) goes back to
    // it once drawn.
    EXPECT_TRUE(WaitFor([&] { return picture.pixels.use_count() == 1; }))
        << "the window still holds the picture it was given";
    // The outer size that gives a 400 x 300 client area, asked for again should the window
    // manager's frame (its extents come after the map) turn out other than it was.
    int seen_w = 0, seen_h = 0;
    int asked_frame_w = -1, asked_frame_h = -1;
    HRESULT asked = S_OK;
    ASSERT_TRUE(WaitFor([&] {
        RECT outer{}, client{};
        if (!GetWindowRect(presenter_->Window(), &outer) || !GetClientRect(presenter_->Window(), &client)) return false;
        const int frame_w = (outer.right - outer.left) - client.right,
                  frame_h = (outer.bottom - outer.top) - client.bottom;
        if (frame_w != asked_frame_w || frame_h != asked_frame_h) {
            asked_frame_w = frame_w;
            asked_frame_h = frame_h;
            asked = presenter_->SetWindowPosition(outer.left, outer.top, 400 + frame_w, 300 + frame_h);
        }
        return screen_.Size(Xid(), &seen_w, &seen_h) && seen_w == 400 && seen_h == 300;
    })) << "the window is "
        << seen_w << " x " << seen_h;
    EXPECT_EQ(asked, S_OK);
    EXPECT_TRUE(EventuallyShowsQuadrants(400, 300));
    // The quadrant border sits where the scaled picture puts it, not at the old size, once the
    // window manager and the window have settled on the size.
    Rgb left{}, right{};
    WaitFor([&] {
        return screen_.Pixel(Xid(), 190, 75, &left) && screen_.Pixel(Xid(), 210, 75, &right) && Near(left, kRed) &&
               Near(right, kGreen);
    });
    EXPECT_TRUE(Near(left, kRed)) << left.r << "," << left.g << "," << left.b;
    EXPECT_TRUE(Near(right, kGreen)) << right.r << "," << right.g << "," << right.b;
}

TEST_F(PresenterTest, PicturesMadeForTheWindowShowAsTheyAreAndAreScaledAfterAResize) {
    // The client area, once the window has been given its size.
    int w = 0, h = 0;
    ASSERT_TRUE(WaitFor([&] { return presenter_->ShownSize(&w, &h) && w == kWidth && h == kHeight; }))
        << w << " x " << h;
    const Picture picture = ShownQuadrants(w, h);
    presenter_->Submit(picture);
    presenter_->AutoShow();
    ASSERT_TRUE(Shown(1));
    EXPECT_TRUE(EventuallyShowsQuadrants(kWidth, kHeight));
    EXPECT_TRUE(WaitFor([&] { return picture.pixels.use_count() == 1; }))
        << "the window still holds the picture it was given";
    // Resized: the size asked for follows, and the picture made for the old one is scaled.
    RECT outer{}, client{};
    ASSERT_TRUE(GetWindowRect(presenter_->Window(), &outer));
    ASSERT_TRUE(GetClientRect(presenter_->Window(), &client));
    int frame_w = (outer.right - outer.left) - client.right, frame_h = (outer.bottom - outer.top) - client.bottom;
    ASSERT_EQ(presenter_->SetWindowPosition(outer.left, outer.top, 400 + frame_w, 300 + frame_h), S_OK);
    ASSERT_TRUE(WaitFor([&] { return presenter_->ShownSize(&w, &h) && w == 400 && h == 300; }));
    EXPECT_TRUE(EventuallyShowsQuadrants(400, 300));
}

TEST_F(PresenterTest, ReparentsIntoAnOwnerAndOutAgain) {
    HWND owner = MakeOwner(500, 400);
    ASSERT_TRUE(owner);
    ::Window owner_xid = platform::window::NativeWindowOf(owner);
    presenter_->Submit(Quadrants(kWidth, kHeight));
    ASSERT_EQ(presenter_->PutOwner(reinterpret_cast<OAHWND>(owner)), S_OK);
    ASSERT_EQ(presenter_->PutWindowStyle(WS_CHILD | WS_CLIPSIBLINGS), S_OK);
    ASSERT_EQ(presenter_->SetWindowPosition(10, 20, 320, 240), S_OK);
    presenter_->AutoShow();
    ASSERT_TRUE(WaitFor([&] { return screen_.Parent(Xid()) == owner_xid && screen_.Viewable(Xid()); }));
    EXPECT_EQ(GetParent(presenter_->Window()), owner);
    OAHWND got_owner = 0;
    ASSERT_EQ(presenter_->GetOwner(&got_owner), S_OK);
    EXPECT_EQ(got_owner, reinterpret_cast<OAHWND>(owner));
    LONG style = 0;
    ASSERT_EQ(presenter_->GetWindowStyle(&style), S_OK);
    EXPECT_EQ(style & (WS_CHILD | WS_CLIPSIBLINGS | WS_CAPTION), WS_CHILD | WS_CLIPSIBLINGS);
    ASSERT_TRUE(WaitFor([&] {
        int x = 0, y = 0, w = 0, h = 0;
        return screen_.Place(Xid(), &x, &y) && screen_.Size(Xid(), &w, &h) && x == 10 && y == 20 && w == 320 &&
               h == 240;
    }));
    LONG l = 0, t = 0, w = 0, h = 0;
    ASSERT_EQ(presenter_->GetWindowPosition(&l, &t, &w, &h), S_OK);
    EXPECT_EQ(l, 10);
    EXPECT_EQ(t, 20);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    EXPECT_TRUE(EventuallyShowsQuadrants(320, 240));

    // As a program's WM_DESTROY does it: hide, then detach.
    ASSERT_EQ(presenter_->PutVisible(OAFALSE), S_OK);
    ASSERT_EQ(presenter_->PutOwner(0), S_OK);
    ASSERT_TRUE(WaitFor([&] { return screen_.Parent(Xid()) != owner_xid; }));
    EXPECT_EQ(GetParent(presenter_->Window()), nullptr);
    EXPECT_FALSE(IsWindowVisible(presenter_->Window()));
    ASSERT_EQ(presenter_->GetOwner(&got_owner), S_OK);
    EXPECT_EQ(got_owner, 0);
    ASSERT_EQ(presenter_->GetWindowStyle(&style), S_OK);
    EXPECT_EQ(style & WS_CHILD, 0);
    DestroyWindow(owner);
    // Still a working top-level window.
    ASSERT_EQ(presenter_->PutVisible(OATRUE), S_OK);
    ASSERT_TRUE(WaitFor([&] { return screen_.Viewable(Xid()); }));
    presenter_->Submit(Quadrants(kWidth, kHeight, 60));
    RECT client{};
    ASSERT_TRUE(GetClientRect(presenter_->Window(), &client));
    EXPECT_TRUE(EventuallyShowsQuadrants(client.right, client.bottom, 60));
}

TEST_F(PresenterTest, AnEmptyPlaceInItsOwnerIsTakenAndLeftAgain) {
    // A minimised owner: its client area, and so the video's place, is 0 x 0.
    HWND owner = MakeOwner(400, 300);
    ASSERT_TRUE(owner);
    ASSERT_EQ(presenter_->PutOwner(reinterpret_cast<OAHWND>(owner)), S_OK);
    presenter_->AutoShow();
    ASSERT_EQ(presenter_->SetWindowPosition(0, 0, 0, 0), S_OK);
    presenter_->Submit(Quadrants(kWidth, kHeight));
    ASSERT_TRUE(Shown(1));
    RECT client{9, 9, 9, 9};
    ASSERT_TRUE(GetClientRect(presenter_->Window(), &client));
    EXPECT_LE(client.right, 1);  // X has no empty windows: the server may say 1 x 1
    EXPECT_LE(client.bottom, 1);
    ASSERT_EQ(presenter_->SetWindowPosition(0, 0, 200, 100), S_OK);
    EXPECT_TRUE(EventuallyShowsQuadrants(200, 100));
    ASSERT_EQ(presenter_->PutOwner(0), S_OK);
    DestroyWindow(owner);
}

TEST_F(PresenterTest, SurvivesItsOwnerBeingDestroyedWhileAttached) {
    HWND owner = MakeOwner(400, 300);
    ASSERT_TRUE(owner);
    ASSERT_EQ(presenter_->PutOwner(reinterpret_cast<OAHWND>(owner)), S_OK);
    ASSERT_EQ(presenter_->SetWindowPosition(0, 0, 400, 300), S_OK);
    presenter_->AutoShow();
    presenter_->Submit(Quadrants(kWidth, kHeight));
    ASSERT_TRUE(Shown(1));
    ASSERT_TRUE(DestroyWindow(owner));
    WaitFor([] { return false; }, 200ms);

    HWND hwnd = presenter_->Window();
    ASSERT_TRUE(hwnd);
    EXPECT_TRUE(IsWindow(hwnd));
    OAHWND got_owner = 1;
    ASSERT_EQ(presenter_->GetOwner(&got_owner), S_OK);
    EXPECT_EQ(got_owner, 0);
    presenter_->Submit(Quadrants(kWidth, kHeight, 60));
    EXPECT_TRUE(Shown(2));
    ASSERT_EQ(presenter_->PutOwner(0), S_OK);
    ASSERT_EQ(presenter_->PutVisible(OATRUE), S_OK);
    ASSERT_TRUE(WaitFor([&] { return screen_.Viewable(Xid()); }));
    RECT client{};
    ASSERT_TRUE(GetClientRect(presenter_->Window(), &client));
    EXPECT_TRUE(EventuallyShowsQuadrants(client.right, client.bottom, 60));
}

TEST_F(PresenterTest, TheUserClosingItHidesItAndReportsOnce) {
    presenter_->Submit(Quadrants(kWidth, kHeight));
    presenter_->AutoShow();
    ASSERT_TRUE(WaitFor([&] { return screen_.Viewable(Xid()); }));
    screen_.Close(Xid());
    ASSERT_TRUE(WaitFor([&] { return closed_.load() > 0; })) << "closing gave no report";
    EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(presenter_->Window()); }));
    EXPECT_TRUE(IsWindow(presenter_->Window())) << "the window went with the close";
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(closed_.load(), 1);
    presenter_->AutoShow();  // the graph running on does not bring it back
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(IsWindowVisible(presenter_->Window()));
}

TEST_F(PresenterTest, ReportsRunAfterThePicturesBeforeThem) {
    presenter_->AutoShow();
    std::atomic<long> seen_at_report{-1};
    presenter_->Submit(Quadrants(kWidth, kHeight));
    presenter_->AfterShown([&] { seen_at_report = presenter_->Presented(); });
    ASSERT_TRUE(WaitFor([&] { return seen_at_report.load() >= 0; }));
    EXPECT_EQ(seen_at_report.load(), 1);
}

// The renderer's own window for a picture of a file: its first size is the picture's display
// size, and the coded pixels are shown turned upright.
class RendererWindowTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(screen_.XDisplay()) << "no X display: run under tools/with-desktop --wm"; }
    // Connects a renderer, hands it one picture and runs it.
    void Open(const VideoFormat& format) {
        renderer_ = CreateWindowVideoRenderer();
        ASSERT_EQ(renderer_->Connect(format, nullptr), S_OK);
        Picture picture = Quadrants(format.width, format.height, 0, format.rotation);
        VideoFrame frame;
        frame.pixels = picture.pixels;
        renderer_->Present(frame);
        renderer_->Run();
        ASSERT_TRUE(WaitFor([&] { return renderer_->FramesPresented() >= 1 && screen_.Viewable(Xid()); }));
    }
    static VideoFormat Format(int width, int height, int aspect_num, int aspect_den, int rotation) {
        VideoFormat format;
        format.width = width;
        format.height = height;
        format.stride = (width * 3 + 3) & ~3;
        format.pixel_aspect_num = aspect_num;
        format.pixel_aspect_den = aspect_den;
        format.rotation = rotation;
        return format;
    }
    ::Window Xid() { return platform::window::NativeWindowOf(renderer_->Window()); }
    // As the user's drag does it: the outer size is the client area and the frame.
    void ResizeClient(int width, int height) {
        RECT outer{}, client{};
        ASSERT_TRUE(GetWindowRect(renderer_->Window(), &outer));
        ASSERT_TRUE(GetClientRect(renderer_->Window(), &client));
        ASSERT_EQ(WindowOf(renderer_.get())
                      .SetWindowPosition(outer.left, outer.top, width + (outer.right - outer.left) - client.right,
                                         height + (outer.bottom - outer.top) - client.bottom),
                  S_OK);
        int w = 0, h = 0;
        ASSERT_TRUE(WaitFor([&] { return screen_.Size(Xid(), &w, &h) && w == width && h == height; }));
    }
    ::testing::AssertionResult EventuallyShowsQuadrants(int width, int height) {
        ::testing::AssertionResult last = ::testing::AssertionFailure();
        WaitFor([&] { return (last = ShowsQuadrants(screen_, Xid(), width, height)); });
        return last;
    }

    Screen screen_;
    std::unique_ptr<WindowVideoRenderer> renderer_;
};

TEST_F(RendererWindowTest, OpensAtTheDisplaySizeShowingThePictureUpright) {
    // Coded 160 x 120; at 32:27 it is 190 wide. At its first size the picture is turned
    // before the scaler (the client area is no smaller than the picture), at the smaller
    // size after it.
    struct Case {
        int aspect_num, aspect_den, rotation;
        int width, height;  // the client area at first
    } cases[] = {
        {1, 1, 0, 160, 120},   {1, 1, 90, 120, 160},   {1, 1, 180, 160, 120},   {1, 1, 270, 120, 160},
        {32, 27, 0, 190, 120}, {32, 27, 90, 120, 190}, {32, 27, 180, 190, 120}, {32, 27, 270, 120, 190},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.aspect_num << ":" << c.aspect_den << " turned " << c.rotation);
        ASSERT_NO_FATAL_FAILURE(Open(Format(160, 120, c.aspect_num, c.aspect_den, c.rotation)));
        int w = 0, h = 0;
        ASSERT_TRUE(screen_.Size(Xid(), &w, &h));
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        EXPECT_TRUE(EventuallyShowsQuadrants(c.width, c.height));
        ASSERT_NO_FATAL_FAILURE(ResizeClient(100, 70));
        EXPECT_TRUE(EventuallyShowsQuadrants(100, 70));
        renderer_.reset();
    }
}

TEST_F(RendererWindowTest, ATallerPictureThanTheScreenOpensSmallerInItsShapeAndStretchesOnResize) {
    // A phone's 1920 x 1080, turned: 1080 x 1920, taller than the desktop.
    ASSERT_NO_FATAL_FAILURE(Open(Format(1920, 1080, 1, 1, 90)));
    int room_w = 0, room_h = 0;
    ASSERT_TRUE(screen_.WorkArea(&room_w, &room_h)) << "no _NET_WORKAREA: run under tools/with-desktop --wm";
    ASSERT_LT(room_h, 1920) << "the desktop has room for the whole picture";
    RECT outer{}, client{};
    ASSERT_TRUE(GetWindowRect(renderer_->Window(), &outer));
    ASSERT_TRUE(GetClientRect(renderer_->Window(), &client));
    const int frame_w = (outer.right - outer.left) - client.right, frame_h = (outer.bottom - outer.top) - client.bottom;
    int w = 0, h = 0;
    ASSERT_TRUE(screen_.Size(Xid(), &w, &h));
    EXPECT_EQ(h + frame_h, room_h) << "as tall as the desktop lets it be";
    EXPECT_LE(w + frame_w, room_w);
    EXPECT_NEAR(w, h * 1080 / 1920, 1) << "not in the picture's shape";
    EXPECT_TRUE(EventuallyShowsQuadrants(w, h));
    // Resized to another shape, the picture fills the client area, turned still.
    ASSERT_NO_FATAL_FAILURE(ResizeClient(400, 300));
    EXPECT_TRUE(EventuallyShowsQuadrants(400, 300));
}

// A stream that changes its size midway: the renderer's own window takes the new shape
// (its pixels' shape and turn as at open, within the work area); one its owner holds as a
// child keeps the place the owner gave it. The pixels still come at the connected size.
TEST_F(RendererWindowTest, TakesTheNewShapeWhenTheStreamChangesItsSizeMidway) {
    int room_w = 0, room_h = 0;
    ASSERT_TRUE(screen_.WorkArea(&room_w, &room_h)) << "no _NET_WORKAREA: run under tools/with-desktop --wm";
    struct Case {
        int aspect_num, aspect_den, rotation;
        int picture_width, picture_height;  // the decoded pictures after the change
        int width, height;                  // the client area then; 0: as tall as the work area lets it
    } cases[] = {
        {1, 1, 0, 320, 180, 320, 180},  {1, 1, 0, 80, 60, 80, 60},   {32, 27, 0, 320, 240, 379, 240},
        {1, 1, 90, 320, 180, 180, 320}, {1, 1, 0, 1080, 4000, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.picture_width << "x" << c.picture_height << " at " << c.aspect_num << ":"
                                          << c.aspect_den << " turned " << c.rotation);
        ASSERT_NO_FATAL_FAILURE(Open(Format(160, 120, c.aspect_num, c.aspect_den, c.rotation)));
        Picture picture = Quadrants(160, 120, 0, c.rotation);
        VideoFrame frame;
        frame.pixels = picture.pixels;
        frame.picture_width = c.picture_width;
        frame.picture_height = c.picture_height;
        renderer_->Present(frame);
        int w = 0, h = 0;
        if (c.width > 0) {
            EXPECT_TRUE(WaitFor([&] { return screen_.Size(Xid(), &w, &h) && w == c.width && h == c.height; }))
                << "the window is " << w << "x" << h << ", not " << c.width << "x" << c.height;
        } else {
            RECT outer{}, client{};
            ASSERT_TRUE(GetWindowRect(renderer_->Window(), &outer));
            ASSERT_TRUE(GetClientRect(renderer_->Window(), &client));
            const int frame_h = (outer.bottom - outer.top) - client.bottom;
            EXPECT_TRUE(WaitFor([&] { return screen_.Size(Xid(), &w, &h) && h + frame_h == room_h; }))
                << "the window is " << w << "x" << h << ", not as tall as the work area lets it be";
            EXPECT_NEAR(w, h * 1080 / 4000, 1) << "not in the picture's shape";
        }
        EXPECT_TRUE(EventuallyShowsQuadrants(w, h));
        renderer_.reset();
    }

    // Owned, it stays where its owner put it.
    HWND owner = MakeOwner(400, 300);
    ASSERT_TRUE(owner);
    ASSERT_NO_FATAL_FAILURE(Open(Format(160, 120, 1, 1, 0)));
    VideoWindow& window = WindowOf(renderer_.get());
    ASSERT_EQ(window.PutOwner(reinterpret_cast<OAHWND>(owner)), S_OK);
    ASSERT_EQ(window.SetWindowPosition(0, 0, 200, 150), S_OK);
    int w = 0, h = 0;
    ASSERT_TRUE(WaitFor([&] { return screen_.Size(Xid(), &w, &h) && w == 200 && h == 150; }));
    Picture picture = Quadrants(160, 120);
    VideoFrame frame;
    frame.pixels = picture.pixels;
    frame.picture_width = 320;
    frame.picture_height = 180;
    renderer_->Present(frame);
    EXPECT_TRUE(EventuallyShowsQuadrants(200, 150));
    ASSERT_TRUE(screen_.Size(Xid(), &w, &h));
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 150);
    window.PutOwner(0);
    renderer_.reset();
    DestroyWindow(owner);
}

TEST(WindowTitle, CodePage932WhenItCanElseAscii) {
    struct Case {
        const char* utf8;
        const char* want;
    } cases[] = {
        {"clip.avi", "clip.avi"},
        {"\xE5\x8B\x95\xE7\x94\xBB.avi", "\x93\xAE\x89\xE6.avi"},  // 動画.avi
        {"caf\xC3\xA9 \xF0\x9F\x98\x80.mov", "caf? ?.mov"},        // café 😀: no code page 932 form
    };
    for (auto& c : cases) EXPECT_EQ(WindowTitleFor(c.utf8), c.want) << c.utf8;
}

}  // namespace
}  // namespace platform::media
