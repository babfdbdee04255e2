// The presenter's window thread. Pictures reach it through a one-place mailbox and a posted
// message; it scales them to the client area (picture_scaler.h), turns them upright and
// hands the pixels to the window layer. IVideoWindow's calls run on the caller's thread: the
// window layer allows SetParent, SetWindowLongA, SetWindowPos and ShowWindow on another
// thread's window.
#include "renderers/window/video_presenter.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "kernel.h"
#include "file/media_time.h"
#include "convert/picture_scaler.h"
#include "window_bridge.h"

namespace platform::media {
namespace {

constexpr char kWindowClass[] = "PictornVideoRenderer";
constexpr UINT kPresentMessage = WM_USER + 1;  // a picture waits in the mailbox
constexpr UINT kTaskMessage = WM_USER + 2;     // tasks wait to run after the pictures
constexpr UINT kQuitMessage = WM_USER + 3;     // the presenter is going
constexpr DWORD kTopLevelStyle = WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
// Styles a video window cannot take (they would need scroll bars, or a state the renderer
// does not keep).
constexpr LONG kRefusedStyles = WS_DISABLED | WS_HSCROLL | WS_VSCROLL | WS_MAXIMIZE | WS_MINIMIZE;
constexpr DWORD kTopLevelOnlyStyles = WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX |
                                      WS_MAXIMIZEBOX;
constexpr int kQuarterTurn = 90;
constexpr int kHalfTurn = 180;
constexpr int kThreeQuarterTurn = 270;
// Pictures are drawn at least three quarters of a frame interval apart (of the film, or of a
// screen at 60 Hz where the film is faster or silent): a late picture still goes at once.
constexpr REFERENCE_TIME kFastestScreenFrame = kUnitsPerSecond / 60;
constexpr REFERENCE_TIME kDrawIntervalShare = 3;
constexpr REFERENCE_TIME kDrawIntervalParts = 4;
constexpr int kSourcePixelBytes = 3;  // the graph's RGB24
constexpr int kShownPixelBytes = 4;   // the window layer's BGRX
constexpr int kTurnTile = 32;  // pixels a side

bool IsQuarterTurn(int rotation) { return rotation == kQuarterTurn || rotation == kThreeQuarterTurn; }

// Makes `width` x `height` fit `room_width` x `room_height`, keeping its shape.
void FitInside(int room_width, int room_height, int* width, int* height) {
    if (room_width <= 0 || room_height <= 0 || (*width <= room_width && *height <= room_height)) return;
    std::int64_t w = *width, h = *height;
    if (w * room_height > h * room_width) {  // the width is what touches
        h = std::max<std::int64_t>(1, (h * room_width + w / 2) / w);
        w = room_width;
    } else {
        w = std::max<std::int64_t>(1, (w * room_height + h / 2) / h);
        h = room_height;
    }
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
}

std::int64_t CoveredArea(const RECT& a, const RECT& b) {
    const std::int64_t w = std::min(a.right, b.right) - std::max(a.left, b.left);
    const std::int64_t h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    return w > 0 && h > 0 ? w * h : 0;
}

// Where a `width` x `height` window goes beside the windows `taken`, inside the room
// (0, 0, room_width, room_height) when it is known: right of one, below, left of or above
// it, the first place that covers none of them, else the place that covers least.
POINT PlaceBeside(const std::vector<RECT>& taken, int width, int height, int room_width, int room_height) {
    std::vector<POINT> places;
    for (const RECT& r : taken) {
        places.push_back({r.right, r.top});
        places.push_back({r.left, r.bottom});
        places.push_back({r.left - width, r.top});
        places.push_back({r.left, r.top - height});
    }
    places.push_back({0, 0});
    POINT best{0, 0};
    std::int64_t least = -1;
    for (POINT place : places) {
        if (room_width > 0) place.x = std::clamp<LONG>(place.x, 0, std::max(0, room_width - width));
        if (room_height > 0) place.y = std::clamp<LONG>(place.y, 0, std::max(0, room_height - height));
        const RECT rect{place.x, place.y, place.x + width, place.y + height};
        std::int64_t covered = 0;
        for (const RECT& r : taken) covered += CoveredArea(rect, r);
        if (least < 0 || covered < least) {
            least = covered;
            best = place;
        }
        if (covered == 0) break;
    }
    return best;
}

// Copies `width` x `height` pixels at `from` (top row first; a negative stride walks up)
// to `to`, turned clockwise by `rotation`; after a quarter turn `to` is `height` wide.
// Quarter turns go tile by tile, so that the source rows a tile reads stay in the cache
// (half the time of whole rows at 1080p); a half turn reads along rows anyway.
template <int kPixelBytes>
void Turn(const std::uint8_t* from, std::ptrdiff_t from_stride, int width, int height, int rotation,
          std::uint8_t* to, std::ptrdiff_t to_stride) {
    const int to_width = IsQuarterTurn(rotation) ? height : width;
    const int to_height = IsQuarterTurn(rotation) ? width : height;
    const int tile_width = IsQuarterTurn(rotation) ? kTurnTile : to_width;
    for (int tile_y = 0; tile_y < to_height; tile_y += kTurnTile) {
        const int y_end = std::min(to_height, tile_y + kTurnTile);
        for (int tile_x = 0; tile_x < to_width; tile_x += tile_width) {
            const int x_end = std::min(to_width, tile_x + tile_width);
            for (int y = tile_y; y < y_end; ++y) {
                // Where row y of the result starts in the source, and how a step along it
                // moves there.
                const std::uint8_t* source;
                std::ptrdiff_t step;
                if (rotation == kQuarterTurn) {  // the source's column y, from its bottom up
                    source = from + (height - 1) * from_stride + y * kPixelBytes;
                    step = -from_stride;
                } else if (rotation == kThreeQuarterTurn) {  // its column width-1-y, top down
                    source = from + (width - 1 - y) * kPixelBytes;
                    step = from_stride;
                } else {  // its row height-1-y, right to left
                    source = from + (height - 1 - y) * from_stride + (width - 1) * kPixelBytes;
                    step = -kPixelBytes;
                }
                source += tile_x * step;
                std::uint8_t* target = to + y * to_stride + tile_x * kPixelBytes;
                for (int x = tile_x; x < x_end; ++x, source += step, target += kPixelBytes)
                    std::memcpy(target, source, kPixelBytes);
            }
        }
    }
}

class WindowPresenter;
thread_local WindowPresenter* t_presenter = nullptr;

LRESULT CALLBACK PresenterWndProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

class WindowPresenter final : public VideoPresenter {
public:
    explicit WindowPresenter(const Options& options)
        : options_(options),
          monitor_interval_(std::chrono::microseconds(std::max(options.frame_time, kFastestScreenFrame) / 10)),
          least_draw_interval_(monitor_interval_ * kDrawIntervalShare / kDrawIntervalParts) {}
    ~WindowPresenter() override;

    bool Start(std::string* error);

    void Submit(const Picture& picture) override;
    void AfterShown(std::function<void()> task) override;
    void DiscardPending() override;
    long Presented() const override { return presented_; }
    long Dropped() const override { return dropped_; }
    bool ShownSize(int* width, int* height) const override;
    void AutoShow() override;
    void FitToPicture(int width, int height) override;

    // VideoWindow, on the caller's thread.
    HRESULT PutWindowStyle(LONG style) override;
    HRESULT GetWindowStyle(LONG* style) override;
    HRESULT PutVisible(LONG visible) override;
    HRESULT GetVisible(LONG* visible) override;
    HRESULT PutOwner(OAHWND owner) override;
    HRESULT GetOwner(OAHWND* owner) override;
    HRESULT SetWindowPosition(LONG left, LONG top, LONG width, LONG height) override;
    HRESULT GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) override;
    HWND Window() const override;

    LRESULT Handle(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

private:
    void ThreadMain();
    bool CreateTopLevel();
    // Gives the top-level `hwnd` a client area of `width` x `height`, smaller in that shape
    // where the work area has less room; its outer size and the room (0 where not known)
    // come back. False when its frame cannot be read.
    static bool SizeClientInWorkArea(HWND hwnd, int width, int height, SIZE* outer, SIZE* room);
    void Post(UINT msg);
    void ShowPending();
    void RunTasks();
    // Pixels to draw, owned by someone else for the while.
    struct PixelsView {
        const std::uint8_t* data;
        int width, height, stride;
        PixelLayout layout;
    };
    // Scales `picture` to the client area and pushes it; on the window thread. False when
    // nothing was drawn (no client area yet); `drawn`, when given, is the client area it had.
    bool Draw(const PixelsView& picture, RECT* drawn = nullptr);
    // Draws `picture` and keeps it for drawing again unless what the window now shows can
    // stand for it (drawn unturned at no less than its size) or a newer picture waits
    // already: a 4K picture is 25 to 33 MB.
    void DrawAndKeep(Picture picture);
    // Shows the picture again, scaled to the client area as it is now: the one kept, else
    // what the window shows.
    void Redraw();
    void DrawBlack();
    // Notes the client area for ShownSize; on the window thread.
    void NoteClientSize(HWND hwnd);
    HWND LiveWindow() const;
    // Moves a window that is still of its own to the place found for it, once.
    void MoveToPlace(HWND hwnd);

    Options options_;
    std::thread thread_;
    std::string title_;

    mutable std::mutex mutex_;
    std::condition_variable ready_changed_;
    bool ready_ = false;
    std::string start_error_;
    HWND hwnd_ = nullptr;
    bool has_pending_ = false;
    Picture pending_;
    bool present_posted_ = false;
    bool replaced_since_draw_ = false;  // a picture was replaced before it could be drawn
    std::deque<std::function<void()>> tasks_;
    HWND owner_ = nullptr;
    RECT child_rect_{0, 0, 0, 0};  // where SetWindowPosition put it inside the owner
    bool hidden_on_purpose_ = false;
    bool auto_shown_ = false;
    // Beside the program's other windows, where it goes when first shown on its own.
    bool place_pending_ = false;
    POINT place_{0, 0};

    // The window thread's own.
    bool destroying_ = false;
    // The picture shown last, where the window's own cannot stand for it, until a newer one
    // comes; guarded by mutex_.
    Picture kept_;
    PictureScaler scaler_;
    std::vector<std::uint8_t> scaled_;
    std::vector<std::uint8_t> turned_;  // the picture or the scaled one, turned upright
    std::chrono::steady_clock::time_point last_draw_;
    std::chrono::steady_clock::duration monitor_interval_{};
    std::chrono::steady_clock::duration least_draw_interval_{};

    // The client area's width in the high half, its height in the low: read in one piece, so
    // that a resize never gives the source a width of one size and a height of another.
    std::atomic<std::uint64_t> client_size_{0};

    std::atomic<long> presented_{0};
    std::atomic<long> dropped_{0};
};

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

WindowPresenter::~WindowPresenter() {
    if (thread_.joinable()) {
        Post(kQuitMessage);
        thread_.join();
    }
}

bool WindowPresenter::Start(std::string* error) {
    title_ = WindowTitleFor(options_.title_utf8);
    child_rect_ = {0, 0, options_.width, options_.height};
    thread_ = std::thread([this] { ThreadMain(); });
    std::unique_lock<std::mutex> lock(mutex_);
    ready_changed_.wait(lock, [this] { return ready_; });
    if (!hwnd_) {
        *error = start_error_;
        lock.unlock();
        thread_.join();
        return false;
    }
    return true;
}

bool WindowPresenter::CreateTopLevel() {
    // Where the program has windows of its own, this one is a second: it opens beside them
    // (placed, so the manager keeps the place) and leaves them the focus. Alone, it is the
    // program's window and the manager's to place.
    const std::vector<RECT> taken = platform::window::OwnTopLevelFrames();
    const bool beside = !taken.empty();
    const int start = beside ? 0 : CW_USEDEFAULT;
    HWND hwnd = CreateWindowExA(0, kWindowClass, title_.c_str(), kTopLevelStyle, start, start, options_.width,
                                options_.height, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!hwnd) return false;
    // The file's name as it is, also where the code page has no form for some of it.
    platform::window::SetWindowTitleUtf8(hwnd, options_.title_utf8);
    SIZE outer{}, room{};
    if (SizeClientInWorkArea(hwnd, options_.width, options_.height, &outer, &room) && beside) {
        // Moved there only when it is first shown as a window of its own: the window
        // manager handles a top-level window's moves, maybe late, and a late move would
        // take the window out of an owner that has meanwhile made it its child.
        std::lock_guard<std::mutex> lock(mutex_);
        place_ = PlaceBeside(taken, outer.cx, outer.cy, room.cx, room.cy);
        place_pending_ = true;
    }
    if (beside) platform::window::KeepFocusOnFirstShow(hwnd);
    std::lock_guard<std::mutex> lock(mutex_);
    hwnd_ = hwnd;
    owner_ = nullptr;
    present_posted_ = false;
    return true;
}

bool WindowPresenter::SizeClientInWorkArea(HWND hwnd, int width, int height, SIZE* outer, SIZE* room) {
    // The size given is the outer one; grow it by the frame so the client area is the video's,
    // unless the window would then not fit on the screen: then smaller, in the video's shape.
    RECT client{}, frame{};
    if (!GetClientRect(hwnd, &client) || !GetWindowRect(hwnd, &frame)) return false;
    const int extra_w = (frame.right - frame.left) - client.right;
    const int extra_h = (frame.bottom - frame.top) - client.bottom;
    int room_w = 0, room_h = 0;
    if (platform::window::ScreenWorkArea(&room_w, &room_h)) FitInside(room_w - extra_w, room_h - extra_h, &width, &height);
    if (client.right != width || client.bottom != height)
        SetWindowPos(hwnd, nullptr, 0, 0, width + extra_w, height + extra_h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    *outer = {width + extra_w, height + extra_h};
    *room = {room_w, room_h};
    return true;
}

void WindowPresenter::ThreadMain() {
    pthread_setname_np(pthread_self(), "video window");
    t_presenter = this;
    bool made = platform::window::DisplayAvailable() && RegisterPresenterClass() && CreateTopLevel();
    if (made) NoteClientSize(Window());
    {
        std::lock_guard<std::mutex> lock(mutex_);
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
    HWND hwnd;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        hwnd = hwnd_;
    }
    if (hwnd) PostMessageA(hwnd, msg, 0, 0);
}

HWND WindowPresenter::Window() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return hwnd_;
}

HWND WindowPresenter::LiveWindow() const {
    HWND hwnd = Window();
    return hwnd && IsWindow(hwnd) ? hwnd : nullptr;
}

void WindowPresenter::Submit(const Picture& picture) {
    if (!picture.pixels || picture.width <= 0 || picture.height <= 0 ||
        picture.pixels->Size() < static_cast<size_t>(picture.stride) * static_cast<size_t>(picture.height) ||
        picture.stride < picture.width * (picture.layout == PixelLayout::kShown ? kShownPixelBytes : kSourcePixelBytes))
        return;
    bool post = false;
    Picture replaced;  // let go of outside the lock: at 4K it is 25 MB to give back
    {
        std::lock_guard<std::mutex> lock(mutex_);
        replaced = std::exchange(kept_, Picture());
        if (has_pending_) {
            ++dropped_;
            replaced_since_draw_ = true;
        }
        pending_ = picture;
        has_pending_ = true;
        if (!present_posted_) post = present_posted_ = true;
    }
    if (post) Post(kPresentMessage);
}

void WindowPresenter::AfterShown(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    Post(kTaskMessage);
}

void WindowPresenter::DiscardPending() {
    std::lock_guard<std::mutex> lock(mutex_);
    has_pending_ = false;
    pending_ = Picture();
}

bool WindowPresenter::ShownSize(int* width, int* height) const {
    if (options_.rotation != 0) return false;
    const std::uint64_t size = client_size_.load(std::memory_order_relaxed);
    *width = static_cast<int>(size >> 32);
    *height = static_cast<int>(size & 0xFFFFFFFFu);
    return *width > 0 && *height > 0;
}

void WindowPresenter::NoteClientSize(HWND hwnd) {
    RECT client{};
    if (!hwnd || !GetClientRect(hwnd, &client)) return;
    client_size_.store(static_cast<std::uint64_t>(static_cast<std::uint32_t>(client.right)) << 32 |
                           static_cast<std::uint32_t>(client.bottom),
                       std::memory_order_relaxed);
}

void WindowPresenter::ShowPending() {
    // Pictures that come faster than they can be drawn (one replacing the other) are drawn
    // at least three quarters of a frame interval apart, the newest each time; a picture
    // that merely follows a late one goes at once. A grabber's stepping is watched at the
    // film's rate: drawing every step would take the machine's time from the steps.
    bool replaced, monitor;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        replaced = replaced_since_draw_;
        monitor = has_pending_ && pending_.monitor;
    }
    const auto next_draw = last_draw_ + (monitor ? monitor_interval_ : least_draw_interval_);
    const auto now = std::chrono::steady_clock::now();
    if ((replaced || monitor) && now < next_draw) std::this_thread::sleep_for(next_draw - now);
    Picture picture;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        present_posted_ = false;
        if (!has_pending_) return;
        picture = std::move(pending_);
        pending_ = Picture();
        has_pending_ = false;
        replaced_since_draw_ = false;
    }
    DrawAndKeep(std::move(picture));
    last_draw_ = std::chrono::steady_clock::now();
    ++presented_;
}

void WindowPresenter::RunTasks() {
    ShowPending();
    std::deque<std::function<void()>> tasks;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tasks.swap(tasks_);
    }
    for (auto& task : tasks) task();
}

// Sizes a work buffer of Draw's, giving back what a much larger window left in it (a
// window shown first at a 4K clip's size and then fitted to the screen).
void SizeWorkBuffer(std::vector<std::uint8_t>* buffer, size_t bytes) {
    if (buffer->capacity() > 2 * bytes) std::vector<std::uint8_t>().swap(*buffer);
    buffer->resize(bytes);
}

void WindowPresenter::DrawAndKeep(Picture picture) {
    RECT client{};
    const bool covered =
        Draw({picture.pixels->Data(), picture.width, picture.height, picture.stride, picture.layout}, &client) &&
        options_.rotation == 0 && client.right >= picture.width && client.bottom >= picture.height;
    std::lock_guard<std::mutex> lock(mutex_);
    // Nor when a newer picture waits to take its place (a grabber stepping on).
    kept_ = !covered && !has_pending_ ? std::move(picture) : Picture();
}

void WindowPresenter::Redraw() {
    const std::uint8_t* shown = nullptr;
    int width = 0, height = 0, stride = 0;
    Picture kept;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        kept = std::exchange(kept_, Picture());
    }
    if (kept.pixels) {
        DrawAndKeep(std::move(kept));
    } else if (options_.rotation == 0 && platform::window::PresentedPixels(&shown, &width, &height, &stride)) {
        Draw({shown, width, height, stride, PixelLayout::kShown});
    } else {
        DrawBlack();
    }
}

bool WindowPresenter::Draw(const PixelsView& picture, RECT* drawn) {
    HWND hwnd = Window();
    RECT client{};
    if (!hwnd || !GetClientRect(hwnd, &client) || client.right <= 0 || client.bottom <= 0) return false;
    if (drawn) *drawn = client;
    const int width = client.right, height = client.bottom;
    const int rotation = options_.rotation;
    const bool shown = picture.layout == PixelLayout::kShown;
    if (shown && rotation != 0) return false;  // never made so: such pictures are turned here
    if (shown && picture.width == width && picture.height == height) {
        // Made for this very window: nothing left to do but show it.
        return platform::window::PresentPixels(hwnd, picture.data, width, height, picture.stride);
    }
    // RGB24 rows come bottom-up: start at the last row in memory and walk backwards. Pictures
    // made for the window at another size (it was resized meanwhile) come top-down.
    std::ptrdiff_t source_stride = shown ? picture.stride : -picture.stride;
    const std::uint8_t* source =
        shown ? picture.data
              : picture.data - static_cast<std::ptrdiff_t>(picture.height - 1) * source_stride;
    int source_w = picture.width, source_h = picture.height;
    // The turn is one plain pass over the smaller of the picture and the client area: before
    // scaling up, after scaling down. At the same size first: the scaler then only converts.
    const bool turn_first =
        rotation != 0 && static_cast<std::int64_t>(source_w) * source_h <= static_cast<std::int64_t>(width) * height;
    if (turn_first) {
        const int turned_w = IsQuarterTurn(rotation) ? source_h : source_w;
        const int turned_h = IsQuarterTurn(rotation) ? source_w : source_h;
        const int turned_stride = turned_w * kSourcePixelBytes;
        SizeWorkBuffer(&turned_, static_cast<size_t>(turned_stride) * turned_h);
        Turn<kSourcePixelBytes>(source, source_stride, source_w, source_h, rotation, turned_.data(), turned_stride);
        source = turned_.data();
        source_stride = turned_stride;
        source_w = turned_w;
        source_h = turned_h;
    }
    // What the scaler makes: the client area, or what turns into it.
    const bool turn_after = rotation != 0 && !turn_first;
    const int scaled_w = turn_after && IsQuarterTurn(rotation) ? height : width;
    const int scaled_h = turn_after && IsQuarterTurn(rotation) ? width : height;
    const int shown_stride = width * kShownPixelBytes;
    SizeWorkBuffer(&scaled_, static_cast<size_t>(shown_stride) * height);
    const int target_stride = scaled_w * kShownPixelBytes;
    scaler_.Scale(source, source_stride, source_w, source_h, shown ? kShownPixelBytes : kSourcePixelBytes,
                  scaled_.data(), target_stride, scaled_w, scaled_h);
    if (!turn_after) return platform::window::PresentPixels(hwnd, scaled_.data(), width, height, shown_stride);
    SizeWorkBuffer(&turned_, static_cast<size_t>(shown_stride) * height);
    Turn<kShownPixelBytes>(scaled_.data(), target_stride, scaled_w, scaled_h, rotation, turned_.data(),
                           shown_stride);
    return platform::window::PresentPixels(hwnd, turned_.data(), width, height, shown_stride);
}

void WindowPresenter::DrawBlack() {
    HWND hwnd = Window();
    RECT client{};
    if (!hwnd || !GetClientRect(hwnd, &client) || client.right <= 0 || client.bottom <= 0) return;
    scaled_.assign(static_cast<size_t>(client.right) * client.bottom * 4, 0);
    platform::window::PresentPixels(hwnd, scaled_.data(), client.right, client.bottom, client.right * 4);
}

LRESULT WindowPresenter::Handle(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    switch (msg) {
    case kPresentMessage:
        ShowPending();
        return 0;
    case kTaskMessage:
        RunTasks();
        return 0;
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
    case WM_ERASEBKGND:
        return 1;  // the picture covers everything
    case WM_CLOSE: {
        // The user closed the window: hide it and tell the graph, but keep it for the
        // renderer, which may still be asked to show it again.
        ShowWindow(hwnd, SW_HIDE);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            hidden_on_purpose_ = true;
        }
        if (options_.on_user_close) options_.on_user_close();
        return 0;
    }
    case WM_NCDESTROY: {
        bool ours = destroying_;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (hwnd == hwnd_) hwnd_ = nullptr;
        }
        if (ours) {
            PostQuitMessage(0);
        } else if (CreateTopLevel()) {
            // Someone else took the window down (its owner, say): serve a new, hidden one.
            std::lock_guard<std::mutex> lock(mutex_);
            hidden_on_purpose_ = true;
            if (has_pending_ || !tasks_.empty()) {
                present_posted_ = true;
                PostMessageA(hwnd_, kTaskMessage, 0, 0);
            }
        } else {
            // No window can be had any more (the display went away with this one): to the
            // graph that is the user's close, and the thread's work is done.
            if (options_.on_user_close) options_.on_user_close();
            PostQuitMessage(0);
        }
        return 0;
    }
    default:
        return DefWindowProcA(hwnd, msg, wparam, lparam);
    }
}

void WindowPresenter::AutoShow() {
    HWND hwnd = LiveWindow();
    if (!hwnd) return;
    bool child;
    {
        std::lock_guard<std::mutex> lock(mutex_);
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
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (owner_) return;
    }
    SIZE outer{}, room{};
    if (!SizeClientInWorkArea(hwnd, width, height, &outer, &room)) return;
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
    POINT place;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!place_pending_ || owner_) return;
        place_pending_ = false;
        place = place_;
    }
    SetWindowPos(hwnd, nullptr, place.x, place.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

HRESULT WindowPresenter::PutWindowStyle(LONG style) {
    if (style & kRefusedStyles) return E_INVALIDARG;
    HWND hwnd = LiveWindow();
    if (!hwnd) return E_UNEXPECTED;
    // Visibility is put_Visible's business; keep it as it is.
    LONG visible = GetWindowLongA(hwnd, GWL_STYLE) & static_cast<LONG>(WS_VISIBLE);
    SetWindowLongA(hwnd, GWL_STYLE, (style & ~static_cast<LONG>(WS_VISIBLE)) | visible);
    return S_OK;
}

HRESULT WindowPresenter::GetWindowStyle(LONG* style) {
    if (!style) return E_POINTER;
    HWND hwnd = LiveWindow();
    if (!hwnd) return E_UNEXPECTED;
    *style = GetWindowLongA(hwnd, GWL_STYLE);
    return S_OK;
}

HRESULT WindowPresenter::PutVisible(LONG visible) {
    HWND hwnd = LiveWindow();
    if (!hwnd) return E_UNEXPECTED;
    bool child;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        hidden_on_purpose_ = visible == OAFALSE;
        child = owner_ != nullptr;
    }
    if (visible != OAFALSE && !child) MoveToPlace(hwnd);
    ShowWindow(hwnd, visible == OAFALSE ? SW_HIDE : (child ? SW_SHOW : SW_SHOWNORMAL));
    return S_OK;
}

HRESULT WindowPresenter::GetVisible(LONG* visible) {
    if (!visible) return E_POINTER;
    HWND hwnd = LiveWindow();
    if (!hwnd) return E_UNEXPECTED;
    *visible = IsWindowVisible(hwnd) ? OATRUE : OAFALSE;
    return S_OK;
}

HRESULT WindowPresenter::PutOwner(OAHWND owner) {
    HWND hwnd = LiveWindow();
    if (!hwnd) return E_UNEXPECTED;
    HWND parent = reinterpret_cast<HWND>(owner);
    if (parent && !IsWindow(parent)) return E_INVALIDARG;
    LONG style = GetWindowLongA(hwnd, GWL_STYLE);
    if (parent) {
        RECT place;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            place = child_rect_;
        }
        SetWindowLongA(hwnd, GWL_STYLE, (style & ~static_cast<LONG>(kTopLevelOnlyStyles)) | WS_CHILD);
        if (!SetParent(hwnd, parent)) return E_FAIL;
        SetWindowPos(hwnd, nullptr, place.left, place.top, place.right - place.left, place.bottom - place.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        std::lock_guard<std::mutex> lock(mutex_);
        owner_ = parent;
        return S_OK;
    }
    // Detached: a hidden top-level window again, as the renderer first made it.
    ShowWindow(hwnd, SW_HIDE);
    SetParent(hwnd, nullptr);
    SetWindowLongA(hwnd, GWL_STYLE, static_cast<LONG>(kTopLevelStyle));
    std::lock_guard<std::mutex> lock(mutex_);
    owner_ = nullptr;
    hidden_on_purpose_ = true;
    return S_OK;
}

HRESULT WindowPresenter::GetOwner(OAHWND* owner) {
    if (!owner) return E_POINTER;
    HWND hwnd = LiveWindow();
    if (!hwnd) return E_UNEXPECTED;
    std::lock_guard<std::mutex> lock(mutex_);
    // The owner may have gone and taken our place in it along.
    if (owner_ && (!IsWindow(owner_) || GetParent(hwnd) != owner_)) owner_ = nullptr;
    *owner = reinterpret_cast<OAHWND>(owner_);
    return S_OK;
}

HRESULT WindowPresenter::SetWindowPosition(LONG left, LONG top, LONG width, LONG height) {
    if (width < 0 || height < 0) return E_INVALIDARG;
    HWND hwnd = LiveWindow();
    if (!hwnd) return E_UNEXPECTED;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        child_rect_ = {left, top, left + width, top + height};
    }
    if (!SetWindowPos(hwnd, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE)) return E_FAIL;
    // At once rather than when the window thread hears of it: the reader may be about to
    // make the first picture for the window's new size.
    NoteClientSize(hwnd);
    return S_OK;
}

HRESULT WindowPresenter::GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) {
    if (!left || !top || !width || !height) return E_POINTER;
    HWND hwnd = LiveWindow();
    if (!hwnd) return E_UNEXPECTED;
    RECT r{};
    bool child;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        child = owner_ != nullptr;
        r = child_rect_;
    }
    // A child's place is in its owner's client coordinates, as it was set; a top-level
    // window's is on the screen, frame included.
    if (!child && !GetWindowRect(hwnd, &r)) return E_FAIL;
    *left = r.left;
    *top = r.top;
    *width = r.right - r.left;
    *height = r.bottom - r.top;
    return S_OK;
}

}  // namespace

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
    if (options.rotation != 0 && options.rotation != kQuarterTurn && options.rotation != kHalfTurn &&
        options.rotation != kThreeQuarterTurn) {
        *error = "the video's turn is not a multiple of 90 degrees";
        return nullptr;
    }
    auto presenter = std::make_unique<WindowPresenter>(options);
    if (!presenter->Start(error)) return nullptr;
    return presenter;
}

}  // namespace platform::media
