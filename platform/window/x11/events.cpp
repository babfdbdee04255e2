// X events of a thread's connection, turned into the messages of its windows.
#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include "user/user_constants.h"
#include "user/window_internal.h"
#include "x11/desktop_scale_setting.h"

namespace platform::window {
namespace {

thread_local bool t_size_reports_held = false;

struct Target {
    HWND hwnd = nullptr;
    bool enabled = false;
};

Target TargetOf(::Window xid) {
    std::lock_guard<std::mutex> lock(RecordsMutex());
    auto record = FindRecordByXidLocked(xid);
    if (!record || record->destroying) return {};
    return {record->handle, EnabledLocked(*record)};
}

WPARAM VirtualKey(KeySym sym) {
    if (sym >= XK_a && sym <= XK_z) return static_cast<WPARAM>('A' + (sym - XK_a));
    if (sym >= XK_A && sym <= XK_Z) return static_cast<WPARAM>('A' + (sym - XK_A));
    if (sym >= XK_0 && sym <= XK_9) return static_cast<WPARAM>('0' + (sym - XK_0));
    if (sym >= XK_F1 && sym <= XK_F12) return static_cast<WPARAM>(VK_F1 + (sym - XK_F1));
    switch (sym) {
    case XK_BackSpace: return VK_BACK;
    case XK_Tab: return VK_TAB;
    case XK_Return:
    case XK_KP_Enter: return VK_RETURN;
    case XK_Shift_L:
    case XK_Shift_R: return VK_SHIFT;
    case XK_Control_L:
    case XK_Control_R: return VK_CONTROL;
    case XK_Alt_L:
    case XK_Alt_R: return VK_MENU;
    case XK_Escape: return VK_ESCAPE;
    case XK_space: return VK_SPACE;
    case XK_Prior: return VK_PRIOR;
    case XK_Next: return VK_NEXT;
    case XK_End: return VK_END;
    case XK_Home: return VK_HOME;
    case XK_Left: return VK_LEFT;
    case XK_Up: return VK_UP;
    case XK_Right: return VK_RIGHT;
    case XK_Down: return VK_DOWN;
    case XK_Delete: return VK_DELETE;
    default: return 0;
    }
}

WPARAM MouseKeys(unsigned state) {
    WPARAM keys = 0;
    if (state & Button1Mask) keys |= MK_LBUTTON;
    if (state & Button2Mask) keys |= MK_MBUTTON;
    if (state & Button3Mask) keys |= MK_RBUTTON;
    if (state & ShiftMask) keys |= MK_SHIFT;
    if (state & ControlMask) keys |= MK_CONTROL;
    return keys;
}

void PostInput(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) { PostMessageA(hwnd, message, wparam, lparam); }

void OnKey(XKeyEvent& key, bool down) {
    Target target = TargetOf(key.window);
    if (!target.hwnd || !target.enabled) return;
    char typed[8] = {};
    KeySym sym = 0;
    int length = XLookupString(&key, typed, sizeof typed, &sym, nullptr);
    WPARAM vk = VirtualKey(sym);
    if (!vk) return;
    bool alt = (key.state & Mod1Mask) != 0;
    // Bit 30 of lParam: the key was down before; bit 31: it is being released.
    LPARAM flags = down ? 1 : static_cast<LPARAM>(0xC0000001u);
    UINT message = down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
    if (down && length == 1 && static_cast<unsigned char>(typed[0]) >= 0x08) {
        auto thread = CurrentThread();
        thread->typed_chars.emplace_back(vk, typed[0]);
        if (thread->typed_chars.size() > 64) thread->typed_chars.pop_front();
    }
    PostInput(target.hwnd, message, vk, flags);
}

void OnButton(XButtonEvent& button, bool down) {
    Target target = TargetOf(button.window);
    if (!target.hwnd || !target.enabled) return;
    UINT message = 0;
    switch (button.button) {
    case Button1: message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
    case Button2: message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
    case Button3: message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
    default: return;
    }
    const DesktopScale scale = ScaleOf(button.display);
    PostInput(target.hwnd, message, MouseKeys(button.state), MAKELPARAM(scale.FromX(button.x), scale.FromX(button.y)));
}

void OnMotion(XMotionEvent& motion) {
    Target target = TargetOf(motion.window);
    if (!target.hwnd || !target.enabled) return;
    const DesktopScale scale = ScaleOf(motion.display);
    PostInput(target.hwnd, WM_MOUSEMOVE, MouseKeys(motion.state),
              MAKELPARAM(scale.FromX(motion.x), scale.FromX(motion.y)));
}

void OnExpose(XExposeEvent& expose) {
    const DesktopScale scale = ScaleOf(expose.display);
    std::lock_guard<std::mutex> lock(RecordsMutex());
    auto record = FindRecordByXidLocked(expose.window);
    if (!record || record->destroying) return;
    RECT rect = scale.RectFromX(RECT{expose.x, expose.y, expose.x + expose.width, expose.y + expose.height});
    InvalidateLocked(*record, &rect, true);
}

void OnConfigure(XConfigureEvent& configure) {
    HWND hwnd = nullptr;
    const DesktopScale scale = ScaleOf(configure.display);
    {
        std::lock_guard<std::mutex> lock(RecordsMutex());
        auto record = FindRecordByXidLocked(configure.window);
        if (!record || record->destroying) return;
        hwnd = record->handle;
        // A child is placed by us alone, and the record already holds where: a notice may
        // be an old one, of its place before it was made a child or moved last (the
        // notices come to the owner's connection, the moves may go through another's). For
        // a top-level window, a manager's synthetic notice is about the place; its size may
        // be one the manager noted before our own last resize, so only real notices change
        // the size.
        if (!record->parent && !record->minimized && !configure.send_event)
            SetXClientSizeLocked(*record, configure.width, configure.height, scale);
        if (!record->parent && configure.send_event) {
            // The manager's synthetic notice gives the client's place on the screen.
            record->x = scale.FromX(configure.x - record->x_frame.left);
            record->y = scale.FromX(configure.y - record->x_frame.top);
        }
    }
    // The size a cross-thread move gave a child is told on the owner's thread from here.
    if (!t_size_reports_held) SyncReportedSize(hwnd);
}

void OnClientMessage(XClientMessageEvent& message) {
    const Atoms& atoms = AtomsOf(message.display);
    if (message.message_type != atoms.wm_protocols || static_cast<Atom>(message.data.l[0]) != atoms.wm_delete_window)
        return;
    Target target = TargetOf(message.window);
    // A disabled window (under a modal dialog) ignores its close button.
    if (!target.hwnd || !target.enabled) return;
    CallProcedure(target.hwnd, WM_CLOSE, 0, 0);
}

bool Iconic(Display* display, ::Window xid) {
    const Atoms& atoms = AtomsOf(display);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool iconic = false;
    if (XGetWindowProperty(display, xid, atoms.wm_state, 0, 2, False, atoms.wm_state, &type, &format, &count, &after,
                           &data) == Success &&
        data && count >= 1 && format == 32) {
        iconic = *reinterpret_cast<unsigned long*>(data) == IconicState;
    }
    if (data) XFree(data);
    return iconic;
}

void OnProperty(XPropertyEvent& property) {
    const Atoms& atoms = AtomsOf(property.display);
    if (property.atom != atoms.net_frame_extents && property.atom != atoms.wm_state) return;
    {
        // Notices for a window already gone are dropped before asking the server about it.
        std::lock_guard<std::mutex> lock(RecordsMutex());
        auto record = FindRecordByXidLocked(property.window);
        if (!record || record->destroying || record->parent) return;
    }
    FrameExtents frame;
    bool iconic = false;
    {
        ErrorTrap trap;
        if (property.atom == atoms.net_frame_extents) frame = ReadFrameExtents(property.display, property.window);
        else iconic = Iconic(property.display, property.window);
        if (trap.Failed(property.display)) return;
    }
    HWND hwnd = nullptr;
    {
        std::lock_guard<std::mutex> lock(RecordsMutex());
        auto record = FindRecordByXidLocked(property.window);
        if (!record || record->destroying || record->parent) return;
        hwnd = record->handle;
        if (property.atom == atoms.net_frame_extents) {
            SetFrameLocked(*record, frame, ScaleOf(property.display));
            return;
        }
        // The manager iconified or restored the window (its own buttons or ours).
        record->minimized = iconic;
    }
    SyncReportedSize(hwnd);
}

void OnDestroy(XDestroyWindowEvent& destroyed) {
    // The server took the window away under us (a parent of another thread went): the record
    // lives on without an X window, and calls on it do nothing harmful.
    std::lock_guard<std::mutex> lock(RecordsMutex());
    auto record = FindRecordByXidLocked(destroyed.window);
    if (record) SetXidLocked(*record, 0);
}

}  // namespace

void SizeReportsHeld(bool held) { t_size_reports_held = held; }

void HandleXEvent(XEvent& event) {
    switch (event.type) {
    case Expose: OnExpose(event.xexpose); break;
    case ConfigureNotify: OnConfigure(event.xconfigure); break;
    case ClientMessage: OnClientMessage(event.xclient); break;
    case PropertyNotify: OnProperty(event.xproperty); break;
    case DestroyNotify: OnDestroy(event.xdestroywindow); break;
    case KeyPress: OnKey(event.xkey, true); break;
    case KeyRelease: OnKey(event.xkey, false); break;
    case ButtonPress: OnButton(event.xbutton, true); break;
    case ButtonRelease: OnButton(event.xbutton, false); break;
    case MotionNotify: OnMotion(event.xmotion); break;
    default: break;
    }
}

}  // namespace platform::window
