// The presenter's window thread. Pictures reach it through a one-place mailbox and a posted
// message; it scales them with libswscale to the client area and hands the pixels to the
// window layer. IVideoWindow's calls run on the caller's thread: the window layer allows
// SetParent, SetWindowLongA, SetWindowPos and ShowWindow on another thread's window.
#include "video_presenter.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "kernel.h"
#include "window_bridge.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace platform::media {
namespace {

constexpr char kWindowClass[] = "PictornVideoRenderer";
constexpr UINT kPresentMessage = WM_USER + 1;  // a picture waits in the mailbox
constexpr UINT kTaskMessage = WM_USER + 2;     // tasks wait to run after the pictures
constexpr UINT kQuitMessage = WM_USER + 3;     // the presenter is going
// WS_VISIBLE is left out, so a new window stays hidden until AutoShow or PutVisible shows it.
constexpr DWORD kTopLevelStyle = WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
// Styles a video window cannot take (they would need scroll bars, or a state the renderer
// does not keep).
constexpr LONG kRefusedStyles = WS_DISABLED | WS_HSCROLL | WS_VSCROLL | WS_MAXIMIZE | WS_MINIMIZE;
// Taken off when the window goes into an owner: WS_POPUP excludes WS_CHILD, and the rest belong to
// a frame.
constexpr DWORD kTopLevelOnlyStyles = WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX |
                                      WS_MAXIMIZEBOX;

class WindowPresenter;
// The window procedure is a plain function, so it finds its presenter through this pointer. That
// works because a presenter has a thread of its own, and a window's messages are handled on the
// thread that made it.
thread_local WindowPresenter* tls_presenter = nullptr;

LRESULT CALLBACK PresenterWndProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

// Callers on other threads leave pictures and tasks under mutex_ and post a message; the window
// thread takes them out, draws and runs them. SetParent, SetWindowPos and ShowWindow are called
// with mutex_ free, because they can make the window thread handle messages, and its handlers take
// the same mutex. Keep to that when adding calls, or the two threads can wait for each other.
class WindowPresenter final : public VideoPresenter {
public:
    explicit WindowPresenter(const Options& options) : options_(options) {}
    ~WindowPresenter() override;

    bool Start(std::string* error);

    void Submit(const Picture& picture) override;
    void AfterShown(std::function<void()> task) override;
    void DiscardPending() override;
    long presented() const override { return presented_; }
    long dropped() const override { return dropped_; }
    void AutoShow() override;

    HRESULT PutWindowStyle(LONG style) override;
    HRESULT GetWindowStyle(LONG* style) override;
    HRESULT PutVisible(LONG visible) override;
    HRESULT GetVisible(LONG* visible) override;
    HRESULT PutOwner(OAHWND owner) override;
    HRESULT GetOwner(OAHWND* owner) override;
    HRESULT SetWindowPosition(LONG left, LONG top, LONG width, LONG height) override;
    HRESULT GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) override;
    HWND window() const override;

    LRESULT Handle(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

private:
    void ThreadMain();
    // Runs on the window thread, at the start and again when the window was destroyed from
    // outside: the message loop serves just the windows its own thread created.
    bool CreateTopLevel();
    void Post(UINT msg);
    void ShowPending();
    void RunTasks();
    // Scales `picture` to the client area and pushes it; on the window thread.
    void Draw(const Picture& picture);
    void DrawBlack();
    HWND LiveWindow() const;

    Options options_;
    std::thread thread_;
    // Written before the thread starts and only read after that, so it needs no lock.
    std::string title_;

    mutable std::mutex mutex_;
    std::condition_variable ready_changed_;
    // Says that the first try to make the window is over, well or badly; hwnd_ tells which.
    bool ready_ = false;
    std::string start_error_;
    HWND hwnd_ = nullptr;
    bool has_pending_ = false;
    Picture pending_;
    // Set while a message that will empty the mailbox is on its way, so a burst of pictures does
    // not post one message each.
    bool present_posted_ = false;
    std::deque<std::function<void()>> tasks_;
    // The owner as PutOwner last set it. It can be stale once that window is gone; GetOwner and
    // CreateTopLevel clear it.
    HWND owner_ = nullptr;
    RECT child_rect_{0, 0, 0, 0};  // where SetWindowPosition put it inside the owner
    // Set when the user closes the window, on PutVisible(OAFALSE), on detaching and for a
    // replacement window. While it is set AutoShow does nothing; a PutVisible that shows the
    // window clears it.
    bool hidden_on_purpose_ = false;
    bool auto_shown_ = false;

    // The window thread's own.
    bool destroying_ = false;
    // Kept to redraw on WM_SIZE and WM_PAINT, when no new picture may be coming, as in a paused
    // graph.
    Picture last_;
    SwsContext* scaler_ = nullptr;
    std::vector<std::uint8_t> scaled_;

    // Atomic because the counts are read from other threads without mutex_.
    std::atomic<long> presented_{0};
    std::atomic<long> dropped_{0};
};

LRESULT CALLBACK PresenterWndProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (tls_presenter) return tls_presenter->Handle(hwnd, msg, wparam, lparam);
    return DefWindowProcA(hwnd, msg, wparam, lparam);
}

bool RegisterPresenterClass() {
    static std::once_flag once;
    static bool registered = false;
    // The class belongs to the process, not to a presenter, so the first one registers it and
    // later ones reuse the result, a failure included.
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
        // A window can be destroyed only by the thread that made it, so the destructor asks by
        // message. The join then keeps the members alive until that thread has finished with them.
        Post(kQuitMessage);
        thread_.join();
    }
}

bool WindowPresenter::Start(std::string* error) {
    title_ = WindowTitleFor(options_.title_utf8);
    // Until SetWindowPosition is called, an owner gets the video at 0,0 in its own size.
    child_rect_ = {0, 0, options_.width, options_.height};
    thread_ = std::thread([this] { ThreadMain(); });
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate covers a thread that was ready before the wait began as well as spurious
    // wakeups.
    ready_changed_.wait(lock, [this] { return ready_; });
    if (!hwnd_) {
        *error = start_error_;
        lock.unlock();
        // Joined here so that the destructor finds nothing left to stop.
        thread_.join();
        return false;
    }
    return true;
}

bool WindowPresenter::CreateTopLevel() {
    HWND hwnd = CreateWindowExA(0, kWindowClass, title_.c_str(), kTopLevelStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                                options_.width, options_.height, nullptr, nullptr, GetModuleHandleA(nullptr),
                                nullptr);
    if (!hwnd) return false;
    // The size given is the outer one; grow it by the frame so the client area is the video's.
    RECT client{}, outer{};
    if (GetClientRect(hwnd, &client) && GetWindowRect(hwnd, &outer) &&
        (client.right != options_.width || client.bottom != options_.height)) {
        // If a 160 x 120 window came out with a client area of 152 x 93, the frame takes 8 and 27,
        // and the window is set to 168 x 147.
        int extra_w = (outer.right - outer.left) - client.right;
        int extra_h = (outer.bottom - outer.top) - client.bottom;
        SetWindowPos(hwnd, nullptr, 0, 0, options_.width + extra_w, options_.height + extra_h,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Published once the size is right. A WM_SIZE sent by the calls above finds hwnd_ null, and
    // drawing returns at once.
    hwnd_ = hwnd;
    owner_ = nullptr;
    // A message posted to an earlier window went with it. Left set, the flag would keep Submit
    // from posting to this one.
    present_posted_ = false;
    return true;
}

void WindowPresenter::ThreadMain() {
    pthread_setname_np(pthread_self(), "video window");
    // Set before the window is made, because its procedure is already called during creation.
    tls_presenter = this;
    bool made = platform::window::DisplayAvailable() && RegisterPresenterClass() && CreateTopLevel();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!made) start_error_ = "cannot create the video window (is DISPLAY set?)";
        // Set on failure too, or Start would wait for ever.
        ready_ = true;
    }
    ready_changed_.notify_all();
    if (!made) return;

    MSG msg;
    // GetMessageA gives 0 for WM_QUIT and -1 for an error; both end the loop.
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    sws_freeContext(scaler_);
    tls_presenter = nullptr;
}

void WindowPresenter::Post(UINT msg) {
    HWND hwnd;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        hwnd = hwnd_;
    }
    // Without a window the message is dropped, but what it announced stays queued; WM_NCDESTROY
    // posts again once a replacement exists.
    if (hwnd) PostMessageA(hwnd, msg, 0, 0);
}

HWND WindowPresenter::window() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return hwnd_;
}

// For calls from other threads: hwnd_ may still name a window that has just been destroyed. Null
// makes the IVideoWindow calls answer E_UNEXPECTED.
HWND WindowPresenter::LiveWindow() const {
    HWND hwnd = window();
    return hwnd && IsWindow(hwnd) ? hwnd : nullptr;
}

void WindowPresenter::Submit(const Picture& picture) {
    // Draw walks the pixels by stride and height without further checks, so a picture whose buffer
    // is too small for them must stop here. 160 x 120 needs a stride of at least 480 and, with
    // that, 57600 bytes. Refused pictures are not counted as dropped.
    if (!picture.pixels || picture.width <= 0 || picture.height <= 0 ||
        picture.pixels->size() < static_cast<size_t>(picture.stride) * static_cast<size_t>(picture.height) ||
        picture.stride < picture.width * 3)
        return;
    bool post = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The picture still waiting is replaced. Three submitted before the window thread wakes
        // make two dropped and one presented.
        if (has_pending_) ++dropped_;
        pending_ = picture;
        has_pending_ = true;
        if (!present_posted_) post = present_posted_ = true;
    }
    // Post takes mutex_ itself, and a std::mutex locked twice by one thread deadlocks, so this
    // waits until the lock is released.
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
    // A message already posted may still arrive; it finds the mailbox empty and does nothing. The
    // discarded picture appears in neither count.
    has_pending_ = false;
    pending_ = Picture();
}

void WindowPresenter::ShowPending() {
    Picture picture;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Cleared under the same lock that empties the mailbox, so a picture submitted from here
        // on posts a message of its own.
        present_posted_ = false;
        if (!has_pending_) return;
        picture = std::move(pending_);
        pending_ = Picture();
        has_pending_ = false;
    }
    // Drawn without the lock, so Submit does not wait for the scaling.
    Draw(picture);
    // Kept even if the client area was empty and Draw did nothing, so that it appears when the
    // window grows.
    last_ = std::move(picture);
    ++presented_;
}

void WindowPresenter::RunTasks() {
    // A picture submitted before the task must be shown before it, even if its own message has not
    // been handled yet.
    ShowPending();
    std::deque<std::function<void()>> tasks;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Taken out in one go and run without the lock, so a task may call the presenter. Tasks it
        // adds go into the emptied queue and wait for their own message.
        tasks.swap(tasks_);
    }
    for (auto& task : tasks) task();
}

void WindowPresenter::Draw(const Picture& picture) {
    HWND hwnd = window();
    RECT client{};
    // An empty client area, as in a minimised owner, has no pixels to scale to.
    if (!hwnd || !GetClientRect(hwnd, &client) || client.right <= 0 || client.bottom <= 0) return;
    const int width = client.right, height = client.bottom;
    // Shrinking to less than half the height, libswscale would still convert every source
    // row; hand it every n-th row (a longer stride) so it converts only what it can use.
    const int row_step = std::max(1, picture.height / std::max(height, 1));
    const int rows = picture.height / row_step;
    // Returns the same context while sizes and formats are unchanged, else frees it and makes
    // another, so the result must replace scaler_, null included.
    scaler_ = sws_getCachedContext(scaler_, picture.width, rows, AV_PIX_FMT_BGR24, width, height, AV_PIX_FMT_BGR0,
                                   SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler_) return;
    // The scaler's vectors may write past the last pixel.
    scaled_.resize(static_cast<size_t>(width) * height * 4 + kScalerSlack);
    // Rows come bottom-up: start at the last row in memory and walk backwards.
    const std::uint8_t* source[4] = {picture.pixels->data() + static_cast<size_t>(picture.height - 1) * picture.stride,
                                     nullptr, nullptr, nullptr};
    // The negative stride turns the picture upright. For 1080 rows and a step of 3 the last of 360
    // rows is 359 * 3 = 1077 above the start, which is row 2 in memory and still inside the
    // buffer.
    const int source_stride[4] = {-picture.stride * row_step, 0, 0, 0};
    std::uint8_t* target[4] = {scaled_.data(), nullptr, nullptr, nullptr};
    const int target_stride[4] = {width * 4, 0, 0, 0};
    sws_scale(scaler_, source, source_stride, 0, rows, target, target_stride);
    platform::window::PresentPixels(hwnd, scaled_.data(), width, height, width * 4);
}

void WindowPresenter::DrawBlack() {
    HWND hwnd = window();
    RECT client{};
    if (!hwnd || !GetClientRect(hwnd, &client) || client.right <= 0 || client.bottom <= 0) return;
    // No slack is needed as the scaler does not write here; Draw sets the size it needs again.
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
        // Set first, because WM_NCDESTROY arrives while DestroyWindow is still running and must
        // see that the end is wanted.
        destroying_ = true;
        DestroyWindow(hwnd);
        return 0;
    case WM_SIZE:
    case WM_PAINT: {
        if (msg == WM_PAINT) {
            PAINTSTRUCT ps;
            // The pair marks the window as painted; without it WM_PAINT would keep coming. The
            // drawing itself goes through PresentPixels.
            BeginPaint(hwnd, &ps);
            EndPaint(hwnd, &ps);
        }
        if (last_.pixels)
            Draw(last_);
        else
            DrawBlack();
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
        // Called on the window thread with the lock released, so the callback may use the
        // presenter's methods. Returning 0 below keeps the default handling of WM_CLOSE from
        // destroying the window.
        if (options_.on_user_close) options_.on_user_close();
        return 0;
    }
    case WM_NCDESTROY: {
        bool ours = destroying_;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // From here until a replacement is published, Post drops messages and Draw returns
            // early.
            if (hwnd == hwnd_) hwnd_ = nullptr;
        }
        if (ours) {
            PostQuitMessage(0);
        } else if (CreateTopLevel()) {
            // Someone else took the window down (its owner, say): serve a new, hidden one.
            std::lock_guard<std::mutex> lock(mutex_);
            hidden_on_purpose_ = true;
            // Messages posted to the old window are lost, so what still waits gets a new one.
            // kTaskMessage serves both, as RunTasks shows the picture first.
            if (has_pending_ || !tasks_.empty()) {
                present_posted_ = true;
                PostMessageA(hwnd_, kTaskMessage, 0, 0);
            }
        } else {
            // With no window to serve, the loop ends; hwnd_ stays null and later IVideoWindow
            // calls return E_UNEXPECTED.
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
        // Works once in the presenter's life, so a graph that is run again does not bring back a
        // window hidden since.
        if (hidden_on_purpose_ || auto_shown_) return;
        auto_shown_ = true;
        child = owner_ != nullptr;
    }
    ShowWindow(hwnd, child ? SW_SHOW : SW_SHOWNORMAL);
}

HRESULT WindowPresenter::PutWindowStyle(LONG style) {
    if (style & kRefusedStyles) return E_INVALIDARG;
    HWND hwnd = LiveWindow();
    if (!hwnd) return E_UNEXPECTED;
    // Visibility is put_Visible's business; keep it as it is.
    LONG visible = GetWindowLongA(hwnd, GWL_STYLE) & static_cast<LONG>(WS_VISIBLE);
    // WS_VISIBLE in the argument is ignored either way: a shown window stays shown even if the
    // caller leaves the bit out.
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
        // Anything but OAFALSE counts as visible, not just OATRUE.
        hidden_on_purpose_ = visible == OAFALSE;
        child = owner_ != nullptr;
    }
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
    // Checked before anything is changed; a zero owner is no error but means detach.
    if (parent && !IsWindow(parent)) return E_INVALIDARG;
    LONG style = GetWindowLongA(hwnd, GWL_STYLE);
    if (parent) {
        RECT place;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            place = child_rect_;
        }
        // The style changes before SetParent, which expects a window going into another to be a
        // child already. Detaching below goes the other way round: parent first, then style.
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
    // After detaching, the window waits for PutVisible; AutoShow leaves it hidden.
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
    // Zero is allowed: a video filling a minimised owner is placed at 0 x 0.
    if (width < 0 || height < 0) return E_INVALIDARG;
    HWND hwnd = LiveWindow();
    if (!hwnd) return E_UNEXPECTED;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Remembered for a top-level window too, so a later PutOwner puts it there. 10, 20, 320,
        // 240 is stored as the rectangle 10, 20, 330, 260.
        child_rect_ = {left, top, left + width, top + height};
    }
    return SetWindowPos(hwnd, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE) ? S_OK : E_FAIL;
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
        // For a child the stored place is returned, so 0 x 0 reads back as 0 x 0 even if the
        // server made the window 1 x 1.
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
    // Callers may pass no error string; the code below can then write to one regardless.
    if (!error) error = &ignored;
    if (options.width <= 0 || options.height <= 0) {
        *error = "the video has no size";
        return nullptr;
    }
    auto presenter = std::make_unique<WindowPresenter>(options);
    // On failure Start has filled in the error and joined its thread, so the presenter can simply
    // be dropped.
    if (!presenter->Start(error)) return nullptr;
    return presenter;
}

}  // namespace platform::media
