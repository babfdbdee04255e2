// ShowWindow: mapping and unmapping, iconifying through the manager, maximising through
// _NET_WM_STATE (by hand when no manager runs), and the WM_SIZE each change brings.
#include <chrono>

#include "user/window_internal.h"

namespace platform::window {
namespace {

enum class Want { kHide, kShow, kNormal, kMinimize, kMaximize };

Want WantOf(int command) {
    switch (command) {
    case SW_HIDE: return Want::kHide;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE: return Want::kMinimize;
    case SW_SHOWMAXIMIZED: return Want::kMaximize;
    case SW_SHOW:
    case SW_SHOWNA: return Want::kShow;
    default: return Want::kNormal;  // SW_SHOWNORMAL, SW_SHOWNOACTIVATE, SW_RESTORE, SW_SHOWDEFAULT
    }
}

void SendWmState(Display* display, ::Window xid, bool add) {
    const Atoms& atoms = AtomsOf(display);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = xid;
    event.xclient.message_type = atoms.net_wm_state;
    event.xclient.format = 32;
    event.xclient.data.l[0] = add ? 1 : 0;  // _NET_WM_STATE_ADD / _REMOVE
    event.xclient.data.l[1] = static_cast<long>(atoms.net_wm_state_max_vert);
    event.xclient.data.l[2] = static_cast<long>(atoms.net_wm_state_max_horz);
    event.xclient.data.l[3] = 1;  // from a normal application
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureNotifyMask | SubstructureRedirectMask, &event);
}

void SetInitialState(Display* display, ::Window xid, int state) {
    XWMHints* hints = XAllocWMHints();
    if (!hints) return;
    hints->flags = StateHint | InputHint;
    hints->initial_state = state;
    hints->input = True;
    XSetWMHints(display, xid, hints);
    XFree(hints);
}

Bool IsConfigureOf(Display*, XEvent* event, XPointer arg) {
    return event->type == ConfigureNotify && event->xconfigure.window == *reinterpret_cast<::Window*>(arg);
}

// Lets the manager's resize arrive, so that one WM_SIZE tells the new size. The window's
// configure notices are taken in their order, up to the first with another size.
void AwaitConfigure(Display* display, ::Window xid, int width, int height) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return;
        XEvent event;
        if (!WaitForEvent(display, static_cast<int>(left.count()), IsConfigureOf, reinterpret_cast<XPointer>(&xid),
                          &event))
            return;
        SizeReportsHeld(true);
        HandleXEvent(event);
        SizeReportsHeld(false);
        if (!event.xconfigure.send_event && (event.xconfigure.width != width || event.xconfigure.height != height))
            return;
    }
}

// The window as it was before the call, and whose it is.
struct Before {
    bool visible = false;
    bool minimized = false;
    bool maximized = false;
    bool top_level = false;
    bool mine = false;  // the calling thread owns it
    int x_width = 0;
    int x_height = 0;
    ::Window xid = 0;
    RECT restore{};
};

// The record's style and state as the command leaves them, and what they were; false, with
// the error set, for a handle that names no window.
bool UpdateRecord(HWND hwnd, Want want, const std::shared_ptr<ThreadState>& thread, Before* before) {
    std::lock_guard<std::mutex> lock(RecordsMutex());
    auto record = FindRecordLocked(hwnd);
    if (!record) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    before->visible = (record->style & WS_VISIBLE) != 0;
    before->minimized = record->minimized;
    before->maximized = record->maximized;
    before->top_level = !record->parent;
    before->mine = record->owner == thread;
    before->xid = record->xid;
    before->restore = record->restore_rect;
    before->x_width = record->x_width;
    before->x_height = record->x_height;
    if (want == Want::kHide) {
        record->style &= ~static_cast<DWORD>(WS_VISIBLE);
    } else {
        record->style |= WS_VISIBLE;
        if (want == Want::kMinimize) record->minimized = true;
        if (want == Want::kNormal || want == Want::kMaximize) record->minimized = false;
        if (want == Want::kNormal) record->maximized = false;
        if (want == Want::kMaximize) record->maximized = true;
        if (!before->visible || (before->minimized && !record->minimized)) InvalidateLocked(*record, nullptr, true);
    }
    if (record->minimized) record->style |= WS_MINIMIZE;
    else record->style &= ~static_cast<DWORD>(WS_MINIMIZE);
    if (record->maximized) record->style |= WS_MAXIMIZE;
    else record->style &= ~static_cast<DWORD>(WS_MAXIMIZE);
    return true;
}

void Minimize(Display* display, const Before& before, bool manager) {
    if (!before.top_level) return;  // a child keeps its place; only its state says minimised
    if (!manager) {
        XUnmapWindow(display, before.xid);  // nobody draws an icon: off the screen it goes
    } else if (before.visible && !before.minimized) {
        XIconifyWindow(display, before.xid, DefaultScreen(display));
    } else {
        SetInitialState(display, before.xid, IconicState);
        XMapWindow(display, before.xid);
    }
}

// A managed top-level window's maximised state asked of the manager; true when a resize
// follows.
bool AskManager(Display* display, const Before& before, bool maximize) {
    if (!before.visible) {
        // Before mapping, the state is a property the manager reads on its way in.
        SetInitialState(display, before.xid, NormalState);
        if (!maximize) return false;
        const Atoms& atoms = AtomsOf(display);
        Atom states[] = {atoms.net_wm_state_max_vert, atoms.net_wm_state_max_horz};
        XChangeProperty(display, before.xid, atoms.net_wm_state, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(states), 2);
        return true;
    }
    if (maximize == before.maximized) return false;
    SendWmState(display, before.xid, maximize);
    return true;
}

// No manager: the screen is the maximised window's outer rectangle, and restoring goes back
// to the rectangle noted before.
void MaximizeByHand(HWND hwnd, Display* display, const Before& before, bool maximize) {
    if (maximize) {
        XWindowAttributes now{};
        XGetWindowAttributes(display, before.xid, &now);
        {
            std::lock_guard<std::mutex> lock(RecordsMutex());
            if (auto record = FindRecordLocked(hwnd))
                record->restore_rect = RECT{now.x, now.y, now.x + now.width, now.y + now.height};
        }
        XMoveResizeWindow(display, before.xid, 0, 0,
                          static_cast<unsigned>(DisplayWidth(display, DefaultScreen(display))),
                          static_cast<unsigned>(DisplayHeight(display, DefaultScreen(display))));
    } else if (before.restore.right > before.restore.left) {
        const RECT& restore = before.restore;
        XMoveResizeWindow(display, before.xid, restore.left, restore.top,
                          static_cast<unsigned>(restore.right - restore.left),
                          static_cast<unsigned>(restore.bottom - restore.top));
    }
}

// Shown, restored or maximised; true when a resize follows.
bool Show(HWND hwnd, Display* display, const Before& before, Want want, bool manager) {
    bool maximize = want == Want::kMaximize || (want == Want::kShow && before.maximized);
    bool await_resize = false;
    if (before.top_level && manager) {
        await_resize = AskManager(display, before, maximize);
    } else if (before.top_level && maximize != before.maximized) {
        MaximizeByHand(hwnd, display, before, maximize);
        await_resize = true;
    }
    XMapWindow(display, before.xid);
    return await_resize;
}

}  // namespace
}  // namespace platform::window

using namespace platform::window;

BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow) {
    Want want = WantOf(nCmdShow);
    auto thread = CurrentThread();
    Display* display = ThreadDisplay();
    Before before;
    if (!UpdateRecord(hWnd, want, thread, &before)) return FALSE;
    if (!display || !before.xid) return before.visible ? TRUE : FALSE;

    if (before.mine && want == Want::kHide && before.visible) CallProcedure(hWnd, WM_SHOWWINDOW, FALSE, 0);
    if (before.mine && want != Want::kHide && !before.visible) CallProcedure(hWnd, WM_SHOWWINDOW, TRUE, 0);

    bool manager = before.top_level && WindowManagerRunning(display);
    bool await_resize = false;
    switch (want) {
    case Want::kHide:
        if (before.top_level) XWithdrawWindow(display, before.xid, DefaultScreen(display));
        else XUnmapWindow(display, before.xid);
        break;
    case Want::kMinimize: Minimize(display, before, manager); break;
    case Want::kShow:
    case Want::kNormal:
    case Want::kMaximize: await_resize = Show(hWnd, display, before, want, manager); break;
    }
    XFlush(display);
    if (before.mine) {
        if (await_resize) AwaitConfigure(display, before.xid, before.x_width, before.x_height);
        SyncReportedSize(hWnd);
    }
    return before.visible ? TRUE : FALSE;
}
