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

}  // namespace
}  // namespace platform::window

using namespace platform::window;

BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow) {
    Want want = WantOf(nCmdShow);
    auto thread = CurrentThread();
    Display* display = ThreadDisplay();
    bool was_visible = false, was_minimized = false, was_maximized = false, top_level = false, mine = false;
    int old_width = 0, old_height = 0;
    ::Window xid = 0;
    RECT restore{};
    {
        std::lock_guard<std::mutex> lock(RecordsMutex());
        auto record = FindRecordLocked(hWnd);
        if (!record) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        was_visible = (record->style & WS_VISIBLE) != 0;
        was_minimized = record->minimized;
        was_maximized = record->maximized;
        top_level = !record->parent;
        mine = record->owner == thread;
        xid = record->xid;
        restore = record->restore_rect;
        old_width = record->x_width;
        old_height = record->x_height;
        if (want == Want::kHide) {
            record->style &= ~static_cast<DWORD>(WS_VISIBLE);
        } else {
            record->style |= WS_VISIBLE;
            if (want == Want::kMinimize) record->minimized = true;
            if (want == Want::kNormal || want == Want::kMaximize) record->minimized = false;
            if (want == Want::kNormal) record->maximized = false;
            if (want == Want::kMaximize) record->maximized = true;
            if (!was_visible || (was_minimized && !record->minimized)) InvalidateLocked(*record, nullptr, true);
        }
        if (record->minimized) record->style |= WS_MINIMIZE;
        else record->style &= ~static_cast<DWORD>(WS_MINIMIZE);
        if (record->maximized) record->style |= WS_MAXIMIZE;
        else record->style &= ~static_cast<DWORD>(WS_MAXIMIZE);
    }
    if (!display || !xid) return was_visible ? TRUE : FALSE;

    if (mine && want == Want::kHide && was_visible) CallProcedure(hWnd, WM_SHOWWINDOW, FALSE, 0);
    if (mine && want != Want::kHide && !was_visible) CallProcedure(hWnd, WM_SHOWWINDOW, TRUE, 0);

    bool manager = top_level && WindowManagerRunning(display);
    const Atoms& atoms = AtomsOf(display);
    bool await_resize = false;
    switch (want) {
    case Want::kHide:
        if (top_level) XWithdrawWindow(display, xid, DefaultScreen(display));
        else XUnmapWindow(display, xid);
        break;
    case Want::kMinimize:
        if (!top_level) break;  // a child keeps its place; only its state says minimised
        if (!manager) {
            XUnmapWindow(display, xid);  // nobody draws an icon: off the screen it goes
        } else if (was_visible && !was_minimized) {
            XIconifyWindow(display, xid, DefaultScreen(display));
        } else {
            SetInitialState(display, xid, IconicState);
            XMapWindow(display, xid);
        }
        break;
    case Want::kShow:
    case Want::kNormal:
    case Want::kMaximize: {
        bool maximize = want == Want::kMaximize || (want == Want::kShow && was_maximized);
        if (top_level && manager) {
            if (!was_visible) {
                // Before mapping, the state is a property the manager reads on its way in.
                SetInitialState(display, xid, NormalState);
                if (maximize) {
                    Atom states[] = {atoms.net_wm_state_max_vert, atoms.net_wm_state_max_horz};
                    XChangeProperty(display, xid, atoms.net_wm_state, XA_ATOM, 32, PropModeReplace,
                                    reinterpret_cast<unsigned char*>(states), 2);
                    await_resize = true;
                }
            } else if (maximize != was_maximized) {
                SendWmState(display, xid, maximize);
                await_resize = true;
            }
        } else if (top_level && maximize != was_maximized) {
            // No manager: the screen is the maximised window's outer rectangle.
            if (maximize) {
                XWindowAttributes now{};
                XGetWindowAttributes(display, xid, &now);
                {
                    std::lock_guard<std::mutex> lock(RecordsMutex());
                    if (auto record = FindRecordLocked(hWnd))
                        record->restore_rect = RECT{now.x, now.y, now.x + now.width, now.y + now.height};
                }
                XMoveResizeWindow(display, xid, 0, 0, static_cast<unsigned>(DisplayWidth(display, DefaultScreen(display))),
                                  static_cast<unsigned>(DisplayHeight(display, DefaultScreen(display))));
            } else if (restore.right > restore.left) {
                XMoveResizeWindow(display, xid, restore.left, restore.top,
                                  static_cast<unsigned>(restore.right - restore.left),
                                  static_cast<unsigned>(restore.bottom - restore.top));
            }
            await_resize = true;
        }
        XMapWindow(display, xid);
        break;
    }
    }
    XFlush(display);
    if (mine) {
        if (await_resize) AwaitConfigure(display, xid, old_width, old_height);
        SyncReportedSize(hWnd);
    }
    return was_visible ? TRUE : FALSE;
}
