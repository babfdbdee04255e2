// Where windows are: SetWindowPos, MoveWindow, the client and window rectangles, and
// SetParent, which also works on windows of other threads (X window ids are server-wide,
// so the caller's own connection moves them).
#include <algorithm>

#include "user/user_constants.h"
#include "user/window_internal.h"
#include "window.h"

namespace platform::window {
namespace {

// Climbs from `maybe_child` through its parents, starting with the window itself, so a window
// counts as its own descendant. The climb ends at the first handle without a record. The caller
// holds the records' lock throughout, so no link changes on the way.
bool IsDescendantLocked(HWND maybe_child, HWND of) {
    for (auto record = FindRecordLocked(maybe_child); record; record = FindRecordLocked(record->parent))
        if (record->handle == of) return true;
    return false;
}

}  // namespace
}  // namespace platform::window

using namespace platform::window;

// The rectangle starts at 0,0, so its right and bottom are the client's logical width and height;
// a minimized window reports an empty one.
BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect) {
    if (!lpRect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(RecordsMutex());
    auto record = FindRecordLocked(hWnd);
    if (!record) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *lpRect = record->minimized ? RECT{0, 0, 0, 0} : RECT{0, 0, record->client_width, record->client_height};
    return TRUE;
}

// Asks the X server first, since the manager may have put the window elsewhere than the record
// says, and falls back on the record when there is no display, no X window or the request fails.
BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect) {
    if (!lpRect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ::Window xid = 0;
    FrameExtents frame, x_frame;
    int x = 0, y = 0, width = 0, height = 0, x_width = 0, x_height = 0;
    {
        // Everything either path needs is copied out here, so that the round trip to the server
        // runs without the records' lock.
        std::lock_guard<std::mutex> lock(RecordsMutex());
        auto record = FindRecordLocked(hWnd);
        if (!record) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        xid = record->xid;
        frame = record->frame;
        x_frame = record->x_frame;
        // This is the outer position, so the fallback adds both frame sides to the client size: x
        // 10, left 4, width 300 and right 4 give a right edge of 318.
        x = record->x;
        y = record->y;
        width = record->client_width;
        height = record->client_height;
        x_width = record->x_width;
        x_height = record->x_height;
    }
    Display* display = ThreadDisplay();
    if (display && xid) {
        ::Window child = 0;
        ErrorTrap trap;
        int sx = 0, sy = 0;
        // Gives the client area's origin on the root window, not the frame's, which is why the X
        // frame and size go into the outer rectangle below.
        XTranslateCoordinates(display, xid, DefaultRootWindow(display), 0, 0, &sx, &sy, &child);
        if (!trap.Failed(display)) {
            *lpRect = OuterRectFromX(x_frame, x_width, x_height, POINT{sx, sy}, ThreadScale());
            return TRUE;
        }
    }
    // The server cannot tell: where the record last knew it.
    *lpRect = RECT{x, y, x + frame.left + width + frame.right, y + frame.top + height + frame.bottom};
    return TRUE;
}

namespace platform::window {
namespace {

// SetWindowPos's work; `client_size` when cx and cy are the client area's, not the outer size.
bool PlaceWindow(HWND hWnd, int X, int Y, int cx, int cy, UINT uFlags, bool client_size) {
    auto thread = CurrentThread();
    Display* display = ThreadDisplay();
    ::Window xid = 0;
    bool mine = false;
    int x_width = 0, x_height = 0;
    const DesktopScale scale = ThreadScale();
    {
        std::lock_guard<std::mutex> lock(RecordsMutex());
        auto record = FindRecordLocked(hWnd);
        if (!record) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        xid = record->xid;
        // Decides whether the size may be reported below: window procedures run only on the owning
        // thread.
        mine = record->owner == thread;
        if (!(uFlags & SWP_NOMOVE)) {
            record->x = X;
            record->y = Y;
        }
        if (!(uFlags & SWP_NOSIZE)) {
            // The size asked for is the outer one (or the client's where said); the frame is the manager's.
            if (record->parent) SetChildSizeLocked(*record, cx, cy, scale);
            else if (client_size) SetClientSizeLocked(*record, cx, cy, scale);
            else SetOuterSizeLocked(*record, cx, cy, scale);
        }
        x_width = record->x_width;
        x_height = record->x_height;
    }
    if (display && xid) {
        ErrorTrap trap;
        // X refuses a window of zero width or height with BadValue, so an empty one is sent as 1
        // by 1 while the record keeps its own numbers.
        unsigned w = static_cast<unsigned>(std::max(x_width, 1)), h = static_cast<unsigned>(std::max(x_height, 1));
        const int x = scale.ToX(X), y = scale.ToX(Y);
        if (!(uFlags & SWP_NOMOVE) && !(uFlags & SWP_NOSIZE)) XMoveResizeWindow(display, xid, x, y, w, h);
        else if (!(uFlags & SWP_NOMOVE)) XMoveWindow(display, xid, x, y);
        else if (!(uFlags & SWP_NOSIZE)) XResizeWindow(display, xid, w, h);
        // The result is not used; the call syncs, so that an error from the requests above arrives
        // while the trap still stands.
        trap.Failed(display);
    }
    // Runs after the records' lock is released: WM_SIZE enters the window procedure, which may
    // call back into functions that take that same non-recursive mutex.
    if (mine && !(uFlags & SWP_NOSIZE)) SyncReportedSize(hWnd);
    // Shown only after the move, so it appears in its new place. With both flags set, the hide
    // comes last and wins.
    if (uFlags & SWP_SHOWWINDOW) ShowWindow(hWnd, SW_SHOWNA);
    if (uFlags & SWP_HIDEWINDOW) ShowWindow(hWnd, SW_HIDE);
    return TRUE;
}

}  // namespace

// Differs from SetWindowPos only for top-level windows; a child's size is taken as its client size
// either way.
bool SetClientAreaPos(HWND hwnd, int x, int y, int width, int height, UINT flags) {
    return PlaceWindow(hwnd, x, y, width, height, flags, true);
}

}  // namespace platform::window

BOOL WINAPI SetWindowPos(HWND hWnd, HWND, int X, int Y, int cx, int cy, UINT uFlags) {
    return PlaceWindow(hWnd, X, Y, cx, cy, uFlags, false) ? TRUE : FALSE;
}

// Sets position and size together. The repaint comes after the resize, so the whole new client
// area is invalidated, with erasing.
BOOL WINAPI MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint) {
    if (!SetWindowPos(hWnd, nullptr, X, Y, nWidth, nHeight, SWP_NOZORDER | SWP_NOACTIVATE)) return FALSE;
    if (bRepaint) InvalidateRect(hWnd, nullptr, TRUE);
    return TRUE;
}

// A child's parent comes before an owner window. Null is also the answer for a top-level window
// without an owner; only an unknown handle sets the error.
HWND WINAPI GetParent(HWND hWnd) {
    std::lock_guard<std::mutex> lock(RecordsMutex());
    auto record = FindRecordLocked(hWnd);
    if (!record) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return record->parent ? record->parent : record->owner_window;
}

// Changes the links in the records first, under the lock, then moves the X window to match. A null
// new parent makes the window top-level.
HWND WINAPI SetParent(HWND hWndChild, HWND hWndNewParent) {
    ::Window xid = 0, parent_xid = 0;
    HWND previous = nullptr;
    bool visible = false, to_top = !hWndNewParent;
    int x = 0, y = 0;
    const DesktopScale scale = ThreadScale();
    {
        std::lock_guard<std::mutex> lock(RecordsMutex());
        auto record = FindRecordLocked(hWndChild);
        std::shared_ptr<WindowRecord> parent = hWndNewParent ? FindRecordLocked(hWndNewParent) : nullptr;
        // A parent already being destroyed is refused because DestroyWindow detaches other
        // threads' children once, at its start; a window joining later would be removed with the
        // tree.
        if (!record || (hWndNewParent && (!parent || parent->destroying))) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        // Keeps the parent links free of loops, which would make the walks up and down the tree
        // endless. If A holds B, putting A into B climbs from B to A and is refused; so is a
        // window into itself.
        if (hWndNewParent && IsDescendantLocked(hWndNewParent, hWndChild)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        // A top-level window reports the desktop as its previous parent, so null from this
        // function means failure.
        previous = record->parent ? record->parent : PLATFORM_DESKTOP_WINDOW;
        xid = record->xid;
        parent_xid = parent ? parent->xid : 0;
        visible = (record->style & WS_VISIBLE) != 0;
        if (!record->parent && !to_top) {
            // Into a client area: the frame goes and the position counts from the parent.
            SetFrameLocked(*record, FrameExtents{}, scale);
        }
        record->parent = hWndNewParent;
        record->owner_window = nullptr;
        // The numbers stay and only their origin changes: a window at 40,30 on the screen lands at
        // 40,30 in the new parent's client area.
        x = record->x;
        y = record->y;
    }
    Display* display = ThreadDisplay();
    if (!display || !xid) return previous;
    ReparentX(display, xid, parent_xid, scale.ToX(x), scale.ToX(y));
    if (to_top) {
        // A top-level window again: the manager's frame comes back around the same client.
        FrameExtents frame = RequestFrameExtents(display, xid);
        // The lock is taken only now because asking for the frame waits on the manager. The window
        // may have gone meanwhile, hence the fresh lookup.
        std::lock_guard<std::mutex> lock(RecordsMutex());
        if (auto record = FindRecordLocked(hWndChild)) SetFrameLocked(*record, frame, scale);
    }
    // ReparentX leaves the window unmapped, so one that was visible has to be mapped again.
    if (visible) XMapWindow(display, xid);
    XFlush(display);
    return previous;
}
