// The presenter's window thread. Pictures reach it through a one-place mailbox and a posted
// message; it draws them scaled and turned over the client area (picture_drawer.h), at a pace
// its callers' stepping does not set. IVideoWindow's calls are in video_window_calls.cpp.
#include "renderers/window/video_presenter.h"

#include <pthread.h>

#include <algorithm>
#include <utility>

#include "file/media_time.h"
#include "kernel.h"
#include "renderers/window/picture_turn.h"
#include "renderers/window/window_presenter.h"

namespace platform::media {
namespace {

constexpr char kWindowClass[] = "PictornVideoRenderer";
constexpr UINT kPresentMessage = WM_USER + 1;  // a picture waits in the mailbox
constexpr UINT kTaskMessage = WM_USER + 2;     // tasks wait to run after the pictures
constexpr UINT kQuitMessage = WM_USER + 3;     // the presenter is going
// Pictures are drawn at least three quarters of a frame interval apart (of the film, or of a
// screen at 60 Hz where the film is faster or silent): a late picture still goes at once.
constexpr REFERENCE_TIME kFastestScreenFrame = kUnitsPerSecond / 60;
constexpr REFERENCE_TIME kDrawIntervalShare = 3;
constexpr REFERENCE_TIME kDrawIntervalParts = 4;
constexpr REFERENCE_TIME kUnitsPerMicrosecond = 10;

thread_local WindowPresenter* t_presenter = nullptr;

LRESULT CALLBACK PresenterWndProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (t_presenter) return t_presenter->Handle(hwnd, msg, wparam, lparam);
    return DefWindowProcA(hwnd, msg, wparam, lparam);
}

bool RegisterPresenterClass() {
    static std::once_flag once;
    static bool registered = false;
    std::call_once(once, [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = PresenterWndProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.lpszClassName = kWindowClass;
        registered = RegisterClassA(&wc) != 0;
    });
    return registered;
}

std::chrono::steady_clock::duration WatchInterval(REFERENCE_TIME frame_time) {
    return std::chrono::microseconds(std::max(frame_time, kFastestScreenFrame) / kUnitsPerMicrosecond);
}

}  // namespace

WindowPresenter::WindowPresenter(const Options& options)
    : options_(options),
      watch_interval_(WatchInterval(options.frame_time)),
      least_draw_interval_(watch_interval_ * kDrawIntervalShare / kDrawIntervalParts),
      child_rect_{0, 0, options.width, options.height},
      drawer_(options.rotation) {}

WindowPresenter::~WindowPresenter() {
    if (thread_.joinable()) {
        mailbox_.Close();
        Post(kQuitMessage);
        thread_.join();
    }
}

bool WindowPresenter::Start(std::string* error) {
    title_ = WindowTitleFor(options_.title_utf8);
    thread_ = std::thread([this] { ThreadMain(); });
    threads::MutexLock lock(mutex_);
    ready_changed_.wait(lock.native(), [this]() REQUIRES(mutex_) { return ready_; });
    if (!hwnd_) {
        *error = start_error_;
        lock.Unlock();
        thread_.join();
        return false;
    }
    return true;
}

bool WindowPresenter::CreateTopLevel() {
    // Where the program has windows of its own, this one is a second: it opens beside them
    // (placed, so the manager keeps the place, and smaller where the screen has no room for
    // it there) and leaves them the focus. Alone, it is the program's window and the
    // manager's to place.
    const bool beside = !platform::window::OwnTopLevelFrames().empty();
    const int start = beside ? 0 : CW_USEDEFAULT;
    HWND hwnd = CreateWindowExA(0, kWindowClass, title_.c_str(), kTopLevelStyle, start, start, options_.width,
                                options_.height, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!hwnd) return false;
    // The file's name as it is, also where the code page has no form for some of it.
    platform::window::SetWindowTitleUtf8(hwnd, options_.title_utf8);
    SIZE outer{}, room{};
    platform::window::Placement place;
    if (platform::window::SizeClientInWorkArea(hwnd, options_.width, options_.height, &outer, &room) && beside &&
        platform::window::PlaceBesideOwnWindows(hwnd, options_.width, options_.height, &place)) {
        // Moved there only when it is first shown as a window of its own: the window
        // manager handles a top-level window's moves, maybe late, and a late move would
        // take the window out of an owner that has meanwhile made it its child.
        threads::MutexLock lock(mutex_);
        place_ = place;
        place_pending_ = true;
    }
    if (beside) platform::window::KeepFocusOnFirstShow(hwnd);
    mailbox_.ForgetWord();
    threads::MutexLock lock(mutex_);
    hwnd_ = hwnd;
    owner_ = nullptr;
    return true;
}

void WindowPresenter::ThreadMain() {
    pthread_setname_np(pthread_self(), "pictorn-window");
    t_presenter = this;
    bool made = platform::window::DisplayAvailable() && RegisterPresenterClass() && CreateTopLevel();
    if (made) NoteClientSize(Window());
    {
        threads::MutexLock lock(mutex_);
        if (!made) start_error_ = "cannot create the video window (is DISPLAY set?)";
        ready_ = true;
    }
    ready_changed_.notify_all();
    if (!made) return;

    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    t_presenter = nullptr;
}

void WindowPresenter::Post(UINT msg) {
    HWND hwnd = Window();
    if (hwnd) PostMessageA(hwnd, msg, 0, 0);
}

HWND WindowPresenter::Window() const {
    threads::MutexLock lock(mutex_);
    return hwnd_;
}

HWND WindowPresenter::LiveWindow() const {
    HWND hwnd = Window();
    return hwnd && IsWindow(hwnd) ? hwnd : nullptr;
}

void WindowPresenter::Submit(const Picture& picture) {
    if (!picture.pixels || picture.width <= 0 || picture.height <= 0 ||
        picture.pixels->Size() < static_cast<size_t>(picture.stride) * static_cast<size_t>(picture.height) ||
        picture.stride <
            picture.width * (picture.layout == PixelLayout::kWindowReady ? kShownPixelBytes : kSourcePixelBytes))
        return;
    if (mailbox_.Put(picture)) Post(kPresentMessage);
}

void WindowPresenter::AfterShown(std::function<void()> task) {
    mailbox_.AddTask(std::move(task));
    Post(kTaskMessage);
}

void WindowPresenter::DiscardPending() { mailbox_.Discard(); }

bool WindowPresenter::ShownSize(int* width, int* height) const {
    if (options_.rotation != 0) return false;
    const std::uint64_t size = client_size_.load(std::memory_order_relaxed);
    *width = static_cast<int>(size >> 32);
    *height = static_cast<int>(size & 0xFFFFFFFFu);
    return *width > 0 && *height > 0;
}

void WindowPresenter::NoteClientSize(HWND hwnd) {
    // In the window's X pixels, which the pictures are made for.
    int width = 0, height = 0;
    if (!hwnd || !platform::window::ClientPixelSize(hwnd, &width, &height)) return;
    client_size_.store(
        static_cast<std::uint64_t>(static_cast<std::uint32_t>(width)) << 32 | static_cast<std::uint32_t>(height),
        std::memory_order_relaxed);
}

void WindowPresenter::ShowPending() {
    // Pictures that come faster than they can be drawn (one replacing the other) are drawn
    // at least three quarters of a frame interval apart, the newest each time; a picture
    // that merely follows a late one goes at once. A grabber's stepping is watched at the
    // film's rate: drawing every step would take the machine's time from the steps. The
    // wait ends early when the picture is taken back or the presenter goes.
    const PictureMailbox::Waiting waiting = mailbox_.Peek();
    const auto next_draw = last_draw_ + (waiting.watch_only ? watch_interval_ : least_draw_interval_);
    if ((waiting.replaced || waiting.watch_only) && std::chrono::steady_clock::now() < next_draw)
        mailbox_.WaitUntil(next_draw);
    std::optional<Picture> picture = mailbox_.Take();
    if (!picture) return;
    DrawAndKeep(std::move(*picture));
    last_draw_ = std::chrono::steady_clock::now();
    ++presented_;
}

void WindowPresenter::RunTasks() {
    ShowPending();
    for (auto& task : mailbox_.TakeTasks()) task();
}

void WindowPresenter::DrawAndKeep(Picture picture) {
    RECT client{};
    const bool covered =
        drawer_.Draw(Window(), {picture.pixels->Data(), picture.width, picture.height, picture.stride, picture.layout},
                     &client) &&
        options_.rotation == 0 && client.right >= picture.width && client.bottom >= picture.height;
    mailbox_.Keep(std::move(picture), !covered);
}

void WindowPresenter::Redraw() {
    const std::uint8_t* shown = nullptr;
    int width = 0, height = 0, stride = 0;
    Picture kept = mailbox_.TakeKept();
    if (kept.pixels) {
        DrawAndKeep(std::move(kept));
    } else if (options_.rotation == 0 && platform::window::PresentedPixels(&shown, &width, &height, &stride)) {
        drawer_.Draw(Window(), {shown, width, height, stride, PixelLayout::kWindowReady});
    } else {
        drawer_.DrawBlack(Window());
    }
}

LRESULT WindowPresenter::Handle(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    switch (msg) {
    case kPresentMessage: ShowPending(); return 0;
    case kTaskMessage: RunTasks(); return 0;
    case kQuitMessage:
        destroying_ = true;
        DestroyWindow(hwnd);
        return 0;
    case WM_SIZE:
    case WM_PAINT: {
        if (msg == WM_SIZE) NoteClientSize(hwnd);
        if (msg == WM_PAINT) {
            PAINTSTRUCT ps;
            BeginPaint(hwnd, &ps);
            EndPaint(hwnd, &ps);
        }
        Redraw();
        return 0;
    }
    case WM_ERASEBKGND: return 1;  // the picture covers everything
    case WM_CLOSE: {
        // The user closed the window: hide it and tell the graph, but keep it for the
        // renderer, which may still be asked to show it again.
        ShowWindow(hwnd, SW_HIDE);
        {
            threads::MutexLock lock(mutex_);
            hidden_on_purpose_ = true;
        }
        if (options_.on_user_close) options_.on_user_close();
        return 0;
    }
    case WM_NCDESTROY: {
        bool ours = destroying_;
        {
            threads::MutexLock lock(mutex_);
            if (hwnd == hwnd_) hwnd_ = nullptr;
        }
        if (ours) {
            PostQuitMessage(0);
        } else if (CreateTopLevel()) {
            // Someone else took the window down (its owner, say): serve a new, hidden one.
            HWND fresh;
            {
                threads::MutexLock lock(mutex_);
                hidden_on_purpose_ = true;
                fresh = hwnd_;
            }
            if (mailbox_.ClaimWordForWaiting()) PostMessageA(fresh, kTaskMessage, 0, 0);
        } else {
            // No window can be had any more (the display went away with this one): to the
            // graph that is the user's close, and the thread's work is done.
            if (options_.on_user_close) options_.on_user_close();
            PostQuitMessage(0);
        }
        return 0;
    }
    default: return DefWindowProcA(hwnd, msg, wparam, lparam);
    }
}

void WindowPresenter::AutoShow() {
    HWND hwnd = LiveWindow();
    if (!hwnd) return;
    bool child;
    {
        threads::MutexLock lock(mutex_);
        if (hidden_on_purpose_ || auto_shown_) return;
        auto_shown_ = true;
        child = owner_ != nullptr;
    }
    if (!child) MoveToPlace(hwnd);
    ShowWindow(hwnd, child ? SW_SHOW : SW_SHOWNORMAL);
}

void WindowPresenter::FitToPicture(int width, int height) {
    HWND hwnd = LiveWindow();
    if (!hwnd || width <= 0 || height <= 0) return;
    SIZE box{};
    {
        threads::MutexLock lock(mutex_);
        if (owner_) return;
        box = beside_box_;
    }
    // Placed beside the program's windows, it keeps within the size it was given there.
    const SIZE fitted = platform::window::FitInside({width, height}, box);
    SIZE outer{}, room{};
    if (!platform::window::SizeClientInWorkArea(hwnd, fitted.cx, fitted.cy, &outer, &room)) return;
    // Grown past the work area's edge, it is moved back inside, as far as it must.
    RECT frame{};
    if (room.cx > 0 && room.cy > 0 && GetWindowRect(hwnd, &frame)) {
        const LONG left = std::clamp<LONG>(frame.left, 0, std::max<LONG>(0, room.cx - outer.cx));
        const LONG top = std::clamp<LONG>(frame.top, 0, std::max<LONG>(0, room.cy - outer.cy));
        if (left != frame.left || top != frame.top)
            SetWindowPos(hwnd, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // At once, as SetWindowPosition does: the next picture may be made for the new size.
    NoteClientSize(hwnd);
}

void WindowPresenter::MoveToPlace(HWND hwnd) {
    RECT frame;
    SIZE client;
    {
        threads::MutexLock lock(mutex_);
        if (!place_pending_ || owner_) return;
        place_pending_ = false;
        frame = place_.frame;
        client = place_.client;
        beside_box_ = place_.client;
    }
    // By the client's size: the pictures are drawn at its pixels, at the desktop's scale too.
    platform::window::SetClientAreaPos(hwnd, frame.left, frame.top, client.cx, client.cy,
                                       SWP_NOZORDER | SWP_NOACTIVATE);
    NoteClientSize(hwnd);
}

std::string WindowTitleFor(const std::string& utf8) {
    std::string cp932;
    if (platform::kernel::Utf8ToCp932(utf8, &cp932)) return cp932;
    std::string ascii;
    for (size_t i = 0; i < utf8.size(); ++i) {
        auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            ascii += static_cast<char>(c);
        } else if ((c & 0xC0) != 0x80) {
            ascii += '?';  // the lead byte of a character that has no ASCII form
        }
    }
    return ascii;
}

std::unique_ptr<VideoPresenter> VideoPresenter::Create(const Options& options, std::string* error) {
    std::string ignored;
    if (!error) error = &ignored;
    if (options.width <= 0 || options.height <= 0) {
        *error = "the video has no size";
        return nullptr;
    }
    if (!IsTurn(options.rotation)) {
        *error = "the video's turn is not a multiple of 90 degrees";
        return nullptr;
    }
    auto presenter = std::make_unique<WindowPresenter>(options);
    if (!presenter->Start(error)) return nullptr;
    return presenter;
}

}  // namespace platform::media
