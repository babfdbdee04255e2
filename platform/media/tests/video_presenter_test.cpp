// The presenter's window on a real X server with a window manager: its size and picture as
// read back with XGetImage, scaling on resize, reparenting in and out, the user closing it,
// and its owner going away under it.
#include "video_presenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "window_bridge.h"

// Xlib last: its macros (None, Bool, Status) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace platform::media {
namespace {

using namespace std::chrono_literals;

// Channels are ints, not bytes, so that subtracting a shade or another colour may go below zero
// before it is clamped or made absolute.
struct Rgb {
    int r, g, b;
};
constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};

// A picture in the graph's layout (bottom-up BGR rows) with four quadrants: top-left red,
// top-right green, bottom-left blue, bottom-right white. `shade` dims everything, to tell
// pictures apart.
Picture Quadrants(int width, int height, int shade = 0) {
    // Rounds the row up to a multiple of 4 bytes: 160 pixels take 480 and need no padding, while 5
    // pixels take 15 and get 16.
    int stride = (width * 3 + 3) & ~3;
    auto bytes = std::make_shared<PixelBuffer>(static_cast<size_t>(stride) * height);
    for (int y = 0; y < height; ++y) {      // y counts from the top of the picture
        // The top row of the picture goes last in memory: with a height of 120, y = 0 lands in row
        // 119.
        BYTE* row = bytes->data() + static_cast<size_t>(height - 1 - y) * stride;
        for (int x = 0; x < width; ++x) {
            Rgb c = y < height / 2 ? (x < width / 2 ? kRed : kGreen) : (x < width / 2 ? kBlue : kWhite);
            // Blue comes first in memory. The clamp keeps dark channels at 0 instead of wrapping
            // round as a BYTE: red at shade 60 becomes 195, 0, 0.
            row[x * 3 + 0] = static_cast<BYTE>(std::max(0, c.b - shade));
            row[x * 3 + 1] = static_cast<BYTE>(std::max(0, c.g - shade));
            row[x * 3 + 2] = static_cast<BYTE>(std::max(0, c.r - shade));
        }
    }
    return {bytes, width, height, stride};
}

// Xlib's default handler ends the process on a protocol error. With this one, a query about a
// window that is gone or unmapped merely fails, and the caller can try again.
int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

// The test's own X connection, for looking at what the server shows.
class Screen {
public:
    // The display comes from DISPLAY and is null when no server answers; SetUp checks that before
    // the other methods use it. The error handler holds for the whole process, not just for this
    // connection.
    Screen() : display_(XOpenDisplay(nullptr)) { XSetErrorHandler(IgnoreXErrors); }
    ~Screen() {
        if (display_) XCloseDisplay(display_);
    }
    Display* display() const { return display_; }

    bool Size(::Window w, int* width, int* height) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(display_, w, &a)) return false;
        *width = a.width;
        *height = a.height;
        return true;
    }
    bool Viewable(::Window w) {
        XWindowAttributes a;
        // IsViewable asks that the ancestors be mapped too, so a video window mapped inside an
        // unmapped owner does not count.
        return XGetWindowAttributes(display_, w, &a) && a.map_state == IsViewable;
    }
    // The coordinates are relative to the parent window. They equal the place inside the owner
    // when the window is the owner's direct child.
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
        // Xlib allocates the list of children, and the caller has to free it although only the
        // parent is wanted here.
        if (children) XFree(children);
        return parent;
    }
    bool Pixel(::Window w, int x, int y, Rgb* out) {
        // Reads back a single pixel. The server refuses this for a window that is not viewable or
        // a point outside it, which shows here as a null image.
        XImage* image = XGetImage(display_, w, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) return false;
        unsigned long p = XGetPixel(image, 0, 0);
        // Takes the pixel value as 8 bits a channel with red at bit 16, green at bit 8 and blue at
        // bit 0.
        out->r = static_cast<int>((p >> 16) & 0xFF);
        out->g = static_cast<int>((p >> 8) & 0xFF);
        out->b = static_cast<int>(p & 0xFF);
        XDestroyImage(image);
        return true;
    }
    // Asks the window to close as a window manager does when the user clicks the close button: by
    // a WM_DELETE_WINDOW client message, not by destroying it.
    void Close(::Window w) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        // With an empty event mask the server sends the event to the client that created the
        // window, which is the presenter's side.
        XSendEvent(display_, w, False, NoEventMask, &e);
        // XSendEvent only queues the request in this connection's buffer; without the flush it
        // could stay there while the test waits.
        XFlush(display_);
    }

private:
    Display* display_;
};

// The tolerance absorbs rounding in the scaler but stays below the shades the tests use: 255
// against 195 (shade 60) differs by 60 and is told apart.
bool Near(Rgb a, Rgb b) { return std::abs(a.r - b.r) < 40 && std::abs(a.g - b.g) < 40 && std::abs(a.b - b.b) < 40; }

::testing::AssertionResult ShowsQuadrants(Screen& screen, ::Window w, int width, int height, int shade = 0) {
    // The probes sit in the middle of the quadrants, away from the borders where scaling blends
    // colours. For 160 x 120 they are (40,30), (120,30), (40,90) and (120,90).
    struct Probe {
        int x, y;
        Rgb want;
    } probes[] = {{width / 4, height / 4, kRed},
                  {3 * width / 4, height / 4, kGreen},
                  {width / 4, 3 * height / 4, kBlue},
                  {3 * width / 4, 3 * height / 4, kWhite}};
    for (auto& p : probes) {
        Rgb got{};
        // Dims the expected colour with the same clamp as Quadrants, so both sides agree for any
        // shade.
        Rgb want{std::max(0, p.want.r - shade), std::max(0, p.want.g - shade), std::max(0, p.want.b - shade)};
        // Failures are returned rather than asserted, so that a caller can retry and report just
        // the last one.
        if (!screen.Pixel(w, p.x, p.y, &got)) return ::testing::AssertionFailure() << "XGetImage failed";
        if (!Near(got, want))
            return ::testing::AssertionFailure() << "at " << p.x << "," << p.y << " got " << got.r << "," << got.g
                                                 << "," << got.b << " want " << want.r << "," << want.g << ","
                                                 << want.b;
    }
    return ::testing::AssertionSuccess();
}

// Waits while serving the test thread's own windows.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 3000ms) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        platform::window::PumpPendingMessages();
        if (done()) return true;
        std::this_thread::sleep_for(10ms);
    }
    // One more look after the deadline, as the condition may have come true during the last sleep.
    return done();
}

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcA(hwnd, msg, wparam, lparam);
}

HWND MakeOwner(int width, int height) {
    // A class name can be registered once, so the static runs this for the first owner only. A
    // failure is remembered too, and later calls return null.
    static bool registered = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = OwnerProc;
        wc.lpszClassName = "PresenterTestOwner";
        return RegisterClassA(&wc) != 0;
    }();
    if (!registered) return nullptr;
    HWND hwnd = CreateWindowExA(0, "PresenterTestOwner", "owner", WS_OVERLAPPEDWINDOW, 50, 50, width, height,
                                nullptr, nullptr, nullptr, nullptr);
    // The owner has to be mapped, or a video window inside it could not become viewable.
    if (hwnd) ShowWindow(hwnd, SW_SHOWNORMAL);
    return hwnd;
}

class PresenterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so the tests may use screen_
        // and presenter_ unchecked.
        ASSERT_TRUE(screen_.display()) << "no X display: run under tools/with-desktop --wm";
        VideoPresenter::Options options;
        options.title_utf8 = "clip.avi";
        options.width = kWidth;
        options.height = kHeight;
        // Runs on the presenter's window thread, out of its WM_CLOSE handling, while the test
        // thread reads the count; hence the atomic.
        options.on_user_close = [this] { ++closed_; };
        std::string error;
        presenter_ = VideoPresenter::Create(options, &error);
        ASSERT_TRUE(presenter_) << error;
    }
    ::Window Xid() { return platform::window::NativeWindowOf(presenter_->window()); }
    // The count runs over the presenter's whole life, so a test waiting for its second picture
    // asks for 2.
    bool Shown(long count) {
        return WaitFor([&] { return presenter_->presented() >= count; });
    }
    // Retries: the server may need a moment after a map or a resize.
    ::testing::AssertionResult EventuallyShowsQuadrants(int width, int height, int shade = 0) {
        ::testing::AssertionResult last = ::testing::AssertionFailure();
        // The assignment keeps the latest result, and its value as a bool ends the wait. On a
        // timeout the caller gets the message of the last try.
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
    EXPECT_FALSE(IsWindowVisible(presenter_->window())) << "visible before the graph runs";
    // Submitted while the window is still hidden. The presenter keeps the picture as its last one
    // and can draw it again once the window is on screen.
    presenter_->Submit(Quadrants(kWidth, kHeight));
    presenter_->AutoShow();
    ASSERT_TRUE(Shown(1));
    ASSERT_TRUE(WaitFor([&] { return screen_.Viewable(Xid()); }));
    int w = 0, h = 0;
    ASSERT_TRUE(screen_.Size(Xid(), &w, &h));
    EXPECT_EQ(w, kWidth);
    EXPECT_EQ(h, kHeight);
    RECT client{};
    ASSERT_TRUE(GetClientRect(presenter_->window(), &client));
    // A client rectangle starts at 0,0, so right and bottom are its width and height.
    EXPECT_EQ(client.right, kWidth);
    EXPECT_EQ(client.bottom, kHeight);
    EXPECT_TRUE(EventuallyShowsQuadrants(kWidth, kHeight));
    char title[64] = {};
    GetWindowTextA(presenter_->window(), title, sizeof title);
    EXPECT_STREQ(title, "clip.avi");
}

TEST_F(PresenterTest, TheNewestPictureWinsAndEveryOtherIsCountedAsDropped) {
    presenter_->AutoShow();
    const int kPictures = 40;
    // The first 39 pictures are dimmed by 100 and the last is not, so an older one left on screen
    // shows 155 where 255 is wanted and fails the comparison.
    for (int i = 0; i < kPictures; ++i) presenter_->Submit(Quadrants(kWidth, kHeight, i == kPictures - 1 ? 0 : 100));
    // A picture is either drawn or replaced in the mailbox by a later one, so the two counts must
    // add up to 40 however the threads interleave.
    ASSERT_TRUE(WaitFor([&] { return presenter_->presented() + presenter_->dropped() == kPictures; }));
    // Leaves time for a picture counted twice to show up before the sum is checked again.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(presenter_->presented() + presenter_->dropped(), kPictures);
    EXPECT_TRUE(EventuallyShowsQuadrants(kWidth, kHeight)) << "the last picture is not the one on screen";
}

TEST_F(PresenterTest, ResizingScalesTheLastPictureToTheClientArea) {
    presenter_->Submit(Quadrants(kWidth, kHeight));
    presenter_->AutoShow();
    ASSERT_TRUE(Shown(1));
    RECT outer{}, client{};
    ASSERT_TRUE(GetWindowRect(presenter_->window(), &outer));
    ASSERT_TRUE(GetClientRect(presenter_->window(), &client));
    // For a top-level window SetWindowPosition takes the outer size, so the frame's share is
    // measured and added to get a client area of exactly 400 x 300.
    int frame_w = (outer.right - outer.left) - client.right, frame_h = (outer.bottom - outer.top) - client.bottom;
    ASSERT_EQ(presenter_->SetWindowPosition(outer.left, outer.top, 400 + frame_w, 300 + frame_h), S_OK);
    ASSERT_TRUE(WaitFor([&] {
        int w = 0, h = 0;
        return screen_.Size(Xid(), &w, &h) && w == 400 && h == 300;
    }));
    EXPECT_TRUE(EventuallyShowsQuadrants(400, 300));
    // The quadrant border sits where the scaled picture puts it, not at the old size.
    Rgb left{}, right{};
    // In a picture 400 wide the border is at x = 200, so 190 and 210 lie just either side of it; y
    // = 75 is in the upper half, where red meets green.
    ASSERT_TRUE(screen_.Pixel(Xid(), 190, 75, &left));
    ASSERT_TRUE(screen_.Pixel(Xid(), 210, 75, &right));
    EXPECT_TRUE(Near(left, kRed));
    EXPECT_TRUE(Near(right, kGreen));
}

TEST_F(PresenterTest, ReparentsIntoAnOwnerAndOutAgain) {
    HWND owner = MakeOwner(500, 400);
    ASSERT_TRUE(owner);
    ::Window owner_xid = platform::window::NativeWindowOf(owner);
    presenter_->Submit(Quadrants(kWidth, kHeight));
    ASSERT_EQ(presenter_->PutOwner(reinterpret_cast<OAHWND>(owner)), S_OK);
    ASSERT_EQ(presenter_->PutWindowStyle(WS_CHILD | WS_CLIPSIBLINGS), S_OK);
    // Replaces the place PutOwner gave the window, which until now was the video's own size at
    // 0,0.
    ASSERT_EQ(presenter_->SetWindowPosition(10, 20, 320, 240), S_OK);
    presenter_->AutoShow();
    // Asks the X server, not the window layer, whether the window really hangs under the owner's.
    ASSERT_TRUE(WaitFor([&] { return screen_.Parent(Xid()) == owner_xid && screen_.Viewable(Xid()); }));
    EXPECT_EQ(GetParent(presenter_->window()), owner);
    OAHWND got_owner = 0;
    ASSERT_EQ(presenter_->GetOwner(&got_owner), S_OK);
    EXPECT_EQ(got_owner, reinterpret_cast<OAHWND>(owner));
    LONG style = 0;
    ASSERT_EQ(presenter_->GetWindowStyle(&style), S_OK);
    // The mask includes WS_CAPTION to show that it is clear: a child must not keep its title bar.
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
    // Only "no longer the owner" can be asked: a window manager may put a top-level window into a
    // frame of its own, so the new parent need not be the root.
    ASSERT_TRUE(WaitFor([&] { return screen_.Parent(Xid()) != owner_xid; }));
    EXPECT_EQ(GetParent(presenter_->window()), nullptr);
    EXPECT_FALSE(IsWindowVisible(presenter_->window()));
    ASSERT_EQ(presenter_->GetOwner(&got_owner), S_OK);
    EXPECT_EQ(got_owner, 0);
    ASSERT_EQ(presenter_->GetWindowStyle(&style), S_OK);
    EXPECT_EQ(style & WS_CHILD, 0);
    // Destroyed after detaching, so the video window is not taken down with it as a child would
    // be.
    DestroyWindow(owner);
    // Still a working top-level window.
    ASSERT_EQ(presenter_->PutVisible(OATRUE), S_OK);
    ASSERT_TRUE(WaitFor([&] { return screen_.Viewable(Xid()); }));
    // Shade 60 tells this picture from the one drawn inside the owner, which would be 60 off in
    // its bright channels.
    presenter_->Submit(Quadrants(kWidth, kHeight, 60));
    RECT client{};
    // The size is read rather than assumed, since the top-level style brings a frame back.
    ASSERT_TRUE(GetClientRect(presenter_->window(), &client));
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
    // A picture counts as presented even when the client area is empty and there was nothing to
    // draw on.
    ASSERT_TRUE(Shown(1));
    // Starts at 9 so that a rectangle left unwritten fails the checks below.
    RECT client{9, 9, 9, 9};
    ASSERT_TRUE(GetClientRect(presenter_->window(), &client));
    EXPECT_LE(client.right, 1);  // X has no empty windows: the server may say 1 x 1
    EXPECT_LE(client.bottom, 1);
    ASSERT_EQ(presenter_->SetWindowPosition(0, 0, 200, 100), S_OK);
    // No new picture is submitted: the one that arrived while the place was empty must have been
    // kept and drawn on growing.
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
    // Destroying a window destroys its children as well, so this takes the presenter's window down
    // without the presenter asking for it.
    ASSERT_TRUE(DestroyWindow(owner));
    // The condition is never true, so this serves messages for the full 200 ms while the presenter
    // makes its replacement window.
    WaitFor([] { return false; }, 200ms);

    // Read anew: the replacement is another window with a handle of its own.
    HWND hwnd = presenter_->window();
    ASSERT_TRUE(hwnd);
    EXPECT_TRUE(IsWindow(hwnd));
    // Starts at 1 so that the 0 below must have been written by the call.
    OAHWND got_owner = 1;
    ASSERT_EQ(presenter_->GetOwner(&got_owner), S_OK);
    EXPECT_EQ(got_owner, 0);
    presenter_->Submit(Quadrants(kWidth, kHeight, 60));
    // The replacement is still hidden here; pictures are taken and counted all the same.
    EXPECT_TRUE(Shown(2));
    ASSERT_EQ(presenter_->PutOwner(0), S_OK);
    // The replacement counts as hidden on purpose, so it takes PutVisible, not AutoShow, to bring
    // it up.
    ASSERT_EQ(presenter_->PutVisible(OATRUE), S_OK);
    ASSERT_TRUE(WaitFor([&] { return screen_.Viewable(Xid()); }));
    RECT client{};
    ASSERT_TRUE(GetClientRect(presenter_->window(), &client));
    EXPECT_TRUE(EventuallyShowsQuadrants(client.right, client.bottom, 60));
}

TEST_F(PresenterTest, TheUserClosingItHidesItAndReportsOnce) {
    presenter_->Submit(Quadrants(kWidth, kHeight));
    presenter_->AutoShow();
    ASSERT_TRUE(WaitFor([&] { return screen_.Viewable(Xid()); }));
    screen_.Close(Xid());
    ASSERT_TRUE(WaitFor([&] { return closed_.load() > 0; })) << "closing gave no report";
    EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(presenter_->window()); }));
    EXPECT_TRUE(IsWindow(presenter_->window())) << "the window went with the close";
    // Time for a second, unwanted report to arrive before the count is compared with 1.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(closed_.load(), 1);
    presenter_->AutoShow();  // the graph running on does not bring it back
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(IsWindowVisible(presenter_->window()));
}

TEST_F(PresenterTest, ReportsRunAfterThePicturesBeforeThem) {
    presenter_->AutoShow();
    // -1 means the report has not run; 0 would mean it ran ahead of the picture.
    std::atomic<long> seen_at_report{-1};
    presenter_->Submit(Quadrants(kWidth, kHeight));
    // The task runs on the window thread and refers to a local of this test, which therefore waits
    // for it before returning.
    presenter_->AfterShown([&] { seen_at_report = presenter_->presented(); });
    ASSERT_TRUE(WaitFor([&] { return seen_at_report.load() >= 0; }));
    EXPECT_EQ(seen_at_report.load(), 1);
}

TEST(WindowTitle, CodePage932WhenItCanElseAscii) {
    struct Case {
        const char* utf8;
        const char* want;
    } cases[] = {
        {"clip.avi", "clip.avi"},
        {"\xE5\x8B\x95\xE7\x94\xBB.avi", "\x93\xAE\x89\xE6.avi"},  // 動画.avi
        {"caf\xC3\xA9 \xF0\x9F\x98\x80.mov", "caf? ?.mov"},          // café 😀: no code page 932 form
    };
    // One character without a code page 932 form turns the whole title to ASCII, with one question
    // mark for a character however many bytes it has: two for é, four for the emoji.
    for (auto& c : cases) EXPECT_EQ(WindowTitleFor(c.utf8), c.want) << c.utf8;
}

}  // namespace
}  // namespace platform::media
