// Inside the window module: the records behind window handles, the per-thread message
// queues and the X connection of each window-owning thread. One mutex guards the window and
// class records; each queue has a lock of its own, always taken after the records' lock.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform_api.h"
#include "thread_annotations.h"
#include "user/desktop_scale.h"
#include "x11/pixel_image.h"

namespace platform::window {

// The module's tag in the platform's log.
constexpr char kLogTag[] = "window";

struct ThreadState;

struct WindowClass {
    std::string name;
    ATOM atom = 0;
    UINT style = 0;
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    HCURSOR cursor = nullptr;
    HICON icon = nullptr;
    HBRUSH brush = nullptr;
};

// Frame extents as the window manager reports them (left, right, top, bottom).
struct FrameExtents {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
};

struct WindowRecord {
    HWND handle = nullptr;
    std::shared_ptr<ThreadState> owner;
    std::shared_ptr<const WindowClass> window_class;
    WNDPROC proc = nullptr;
    ::Window xid = 0;  // the client area's X window; 0 once the server lost it
    DWORD style = 0;
    DWORD ex_style = 0;
    std::string text;       // code page 932, as the program gave it
    HWND parent = nullptr;  // the window whose client area holds this one
    HWND owner_window = nullptr;
    // Where it is, in the logical pixels the program sees.
    int x = 0;  // outer position: parent client or screen coordinates
    int y = 0;
    int client_width = 0;
    int client_height = 0;
    FrameExtents frame;
    // The same in the X server's pixels, which the desktop's scale may make more: the frame
    // as the manager gives it and the client's size. The logical sizes above come from these.
    FrameExtents x_frame;
    int x_width = 0;
    int x_height = 0;
    bool minimized = false;
    bool maximized = false;
    RECT restore_rect{};  // outer rectangle before maximising without a manager
    // What the last WM_SIZE told the window procedure.
    int reported_kind = -1;
    int reported_width = -1;
    int reported_height = -1;
    bool invalid = false;
    bool erase_needed = false;
    RECT invalid_rect{};
    bool destroying = false;
    std::unique_ptr<PixelImage> image;  // the client image; owner thread only
    // The client image stretched to the desktop's scale, pushed in its place; owner thread only.
    std::unique_ptr<PixelImage> x_image;
    // Painted into the image and not yet on the server; when the last push went there.
    RECT unpushed{};
    std::chrono::steady_clock::time_point last_push{};
    // Painted again sooner than a push interval after a push: from then on its pushes go from
    // a copy and are not waited for (a window painted only now and then needs no copy).
    bool painted_often = false;
    // Frames are presented into it (a video window): its paint goes at once, in order with them.
    bool presented_into = false;
};

struct SentMessage {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wparam = 0;
    LPARAM lparam = 0;
    LRESULT result = 0;
    bool done = false;
    std::shared_ptr<ThreadState> sender;  // null for a notification nobody waits for
};

// One thread's queue and X connection. The X fields are touched only by the thread itself.
struct ThreadState {
    threads::Mutex mutex;
    std::condition_variable changed;
    std::deque<MSG> posted GUARDED_BY(mutex);
    std::deque<std::shared_ptr<SentMessage>> sent GUARDED_BY(mutex);
    bool quit_pending GUARDED_BY(mutex) = false;
    int quit_code GUARDED_BY(mutex) = 0;
    bool alive GUARDED_BY(mutex) = true;
    int wake_fd = -1;
    // Set by the Wake that writes `wake_fd` and cleared by the read that empties it, so that
    // a thread already woken is not written to again, and one that is not never reads.
    std::atomic<bool> woken{false};

    Display* display = nullptr;
    bool display_tried = false;
    // Set by Xlib when the server went away. From the next round of the queue on, `display`
    // is null and the dead connection waits in `lost_display` until the thread ends, for
    // what still holds it (images).
    bool display_lost = false;
    Display* lost_display = nullptr;
    Cursor arrow_cursor = 0;
    std::unique_ptr<PixelImage> present_image;  // what PresentPixels pushes from
    int presented_width = 0;                    // the part of it presented last
    int presented_height = 0;
    std::deque<std::pair<WPARAM, char>> typed_chars;  // for TranslateMessage
    bool paint_unpushed = false;                      // some window of this thread awaits its throttled push
    // When the connection was last read. Set back to the epoch when it has something to
    // read (the last wait saw it readable), so that the next round reads it.
    std::chrono::steady_clock::time_point x_read_at{};
    unsigned long x_flushed_through = 0;  // the last request sent by a flush or read of ours

    void Wake();
};

// The desktop's scale of the calling thread's display (1 without one).
DesktopScale ThreadScale();
// Records locked: the frame the manager gives, in X pixels, and its logical form.
void SetFrameLocked(WindowRecord& record, const FrameExtents& x_frame, const DesktopScale& scale);
// Records locked: a top-level window's outer size, logical, made the X client's size at the
// scale less the manager's frame, and the client's logical size from that.
void SetOuterSizeLocked(WindowRecord& record, int width, int height, const DesktopScale& scale);
// Records locked: a top-level window's logical client size, made the X client's at the scale
// exactly, the manager's frame around it as it is.
void SetClientSizeLocked(WindowRecord& record, int width, int height, const DesktopScale& scale);
// Records locked: a child's logical client size, and the X size its edges cover at the scale.
void SetChildSizeLocked(WindowRecord& record, int width, int height, const DesktopScale& scale);
// Records locked: the client's size as the server tells it, in X pixels.
void SetXClientSizeLocked(WindowRecord& record, int x_width, int x_height, const DesktopScale& scale);
// The outer rectangle, logical, of a client at `x_origin` with the frame and size given, all
// in X pixels: where the manager put it, as the program's coordinates.
RECT OuterRectFromX(const FrameExtents& x_frame, int x_width, int x_height, POINT x_origin, const DesktopScale& scale);

// The records and their lock.
std::mutex& RecordsMutex();
std::shared_ptr<WindowRecord> FindRecordLocked(HWND hwnd);
std::shared_ptr<WindowRecord> FindRecordByXidLocked(::Window xid);
HWND AddRecordLocked(std::shared_ptr<WindowRecord> record);
void RemoveRecordLocked(HWND hwnd);
std::vector<std::shared_ptr<WindowRecord>> AllRecordsLocked();
// The record of a live window, or null with ERROR_INVALID_WINDOW_HANDLE set.
std::shared_ptr<WindowRecord> RecordOrError(HWND hwnd);
void SetXidLocked(WindowRecord& record, ::Window xid);

// The throttled push: what the thread's windows painted and have not pushed yet, all of it or
// what has waited its turn. The time until the next push falls due, or nothing when none waits.
std::optional<std::chrono::milliseconds> PushThrottledPaint(ThreadState& thread, bool all);

// The calling thread's state, made on first use.
std::shared_ptr<ThreadState> CurrentThread();
// The calling thread's X connection, opened on first use; null without a display.
Display* ThreadDisplay();

// Interned atoms of one connection.
struct Atoms {
    Atom wm_protocols, wm_delete_window, wm_state, wm_name, net_wm_name, utf8_string, net_wm_pid, net_frame_extents,
        net_request_frame_extents, net_wm_state, net_wm_state_max_vert, net_wm_state_max_horz, net_wm_state_hidden,
        net_supporting_wm_check, wm_change_state;
};
const Atoms& AtomsOf(Display* display);

// After the server went away: the connection set aside and the thread's windows destroyed,
// as windows that vanish are. Called by the queue's loops; does nothing before a loss.
void TakeDisplayLoss(ThreadState& thread);
// Marks `thread`'s connection lost when Xlib finds it broken, instead of ending the process.
void WatchForDisplayLoss(Display* display, ThreadState& thread);
// The process-wide I/O error handler: says once that the server went away, and returns.
int OnIOError(Display* display);

// X error handling: our handler logs and returns; a trap collects errors of the calling
// thread instead, for calls that may fail on purpose (MIT-SHM attach, foreign windows).
void InstallOurErrorHandler();
class ErrorTrap {
public:
    ErrorTrap();
    ~ErrorTrap();
    // Syncs `display` and tells whether an error arrived since the trap was set.
    bool Failed(Display* display);
    // The error code of the last error trapped (BadWindow and the like), 0 when none.
    int LastCode() const { return last_code_; }

private:
    friend int TrapError(const XErrorEvent* error);
    ErrorTrap* previous_;
    int errors_ = 0;
    int last_code_ = 0;
};

// True when a window manager runs on the display's screen.
bool WindowManagerRunning(Display* display);
// Waits up to `milliseconds` for an event matching `predicate`; other events stay queued.
bool WaitForEvent(Display* display, int milliseconds, Bool (*predicate)(Display*, XEvent*, XPointer), XPointer arg,
                  XEvent* event);
// Asks the manager for the frame it will give `xid` and waits a moment for the answer.
FrameExtents RequestFrameExtents(Display* display, ::Window xid);
FrameExtents ReadFrameExtents(Display* display, ::Window xid, bool* present = nullptr);

// Window procedures, called only on the owning thread.
LRESULT CallProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
// Messages the platform sends: straight to the procedure on the owner's thread, or queued for
// the owner without waiting when another thread causes them.
void NotifyWindow(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

// Owner thread: send WM_SIZE when the size or its kind changed since the last one told, and
// invalidate the whole client area for classes that redraw on size changes.
void SyncReportedSize(HWND hwnd);
// Marks part of the client area (or all of it, rect null) for the next WM_PAINT.
void InvalidateLocked(WindowRecord& record, const RECT* rect, bool erase);

// X events of the calling thread's connection to window messages.
void HandleXEvent(XEvent& event);
// While held, configure notices update the records without WM_SIZE (a caller that waits for
// the manager's last word tells the size once).
void SizeReportsHeld(bool held);
// Serves the calling thread's sent messages and X events without blocking.
void ServeSentMessages(ThreadState& thread);
void DrainXEvents(ThreadState& thread);

// Titles from code page 932 into the X properties.
void SetXTitle(Display* display, ::Window xid, const std::string& cp932);

// Moves an X window under `parent` (the root when 0), unmapped, after a window manager has
// let go of it.
void ReparentX(Display* display, ::Window xid, ::Window parent, int x, int y);
// Frees a destroyed window's queue entries.
void PurgeQueuedFor(ThreadState& thread, HWND hwnd);

// Effective visibility: WS_VISIBLE on the window and all its parents.
bool VisibleLocked(const WindowRecord& record);
bool EnabledLocked(const WindowRecord& record);

}  // namespace platform::window
