// CreateWindowExA: the record, the X window (the client area; the manager adds the frame),
// and the creation messages in the real platform's order.
#include <X11/cursorfont.h>

#include <algorithm>

#include "user/class_table.h"
#include "user/user_constants.h"
#include "user/window_internal.h"
#include "x11/window_identity.h"

namespace platform::window {
namespace {

constexpr long kEventMask = ExposureMask | StructureNotifyMask | PropertyChangeMask | KeyPressMask | KeyReleaseMask |
                            ButtonPressMask | ButtonReleaseMask | PointerMotionMask;

Cursor ArrowCursor(ThreadState& thread, Display* display) {
    if (!thread.arrow_cursor) thread.arrow_cursor = XCreateFontCursor(display, XC_left_ptr);
    return thread.arrow_cursor;
}

void SetTopLevelProperties(Display* display, ::Window xid, const WindowClass& window_class, bool placed, int x, int y,
                           ::Window transient_for) {
    const Atoms& atoms = AtomsOf(display);
    Atom protocols[] = {atoms.wm_delete_window};
    XSetWMProtocols(display, xid, protocols, 1);
    XSizeHints* hints = XAllocSizeHints();
    if (hints) {
        if (placed) {
            hints->flags = USPosition | PPosition;
            hints->x = x;
            hints->y = y;
        }
        hints->flags |= PWinGravity;
        hints->win_gravity = NorthWestGravity;
        XSetWMNormalHints(display, xid, hints);
        XFree(hints);
    }
    SetWindowIdentity(display, xid);
    // A class with an icon of its own keeps it; one without shows the system's default.
    if (!window_class.icon) SetDefaultIcon(display, xid);
    if (transient_for) XSetTransientForHint(display, xid, transient_for);
}

// A window without a caption asks the manager for no decorations (the Motif hints every
// common manager reads).
void SetDecorationHints(Display* display, ::Window xid, DWORD style) {
    if (style & WS_CAPTION) return;
    constexpr unsigned long kDecorationsFlag = 1L << 1;
    unsigned long hints[5] = {kDecorationsFlag, 0, 0, 0, 0};
    Atom motif = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    XChangeProperty(display, xid, motif, motif, 32, PropModeReplace, reinterpret_cast<unsigned char*>(hints), 5);
}

// Where the program asked for the window, in logical pixels: a child's defaults are zero, a
// top-level window's the system's choice.
struct Placement {
    bool placed = false;  // the program gave a position
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

Placement PlacementOf(int x, int y, int width, int height, bool child, Display* display, const DesktopScale& scale) {
    Placement place;
    place.placed = x != CW_USEDEFAULT;
    place.x = place.placed ? x : 0;
    place.y = place.placed ? y : 0;
    if (width == CW_USEDEFAULT) {
        const int screen = DefaultScreen(display);
        width = child ? 0 : scale.FromX(DisplayWidth(display, screen)) * 3 / 4;
        height = child ? 0 : scale.FromX(DisplayHeight(display, screen)) * 3 / 4;
    }
    place.width = std::max(width, 0);
    place.height = std::max(height, 0);
    return place;
}

// The parent's X window; false, with the error set, when the handle names no live window.
bool FindParentXid(HWND parent, ::Window* parent_xid) {
    std::lock_guard<std::mutex> lock(RecordsMutex());
    auto record = FindRecordLocked(parent);
    if (!record || record->destroying) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    *parent_xid = record->xid;
    return true;
}

// X windows cannot be empty; the record keeps the true size.
::Window CreateXWindow(ThreadState& thread, Display* display, const WindowClass& window_class, ::Window x_parent,
                       const Placement& place, const DesktopScale& scale) {
    XSetWindowAttributes attributes{};
    attributes.background_pixmap = None;
    attributes.bit_gravity = NorthWestGravity;
    attributes.event_mask = kEventMask;
    unsigned long mask = CWBackPixmap | CWBitGravity | CWEventMask;
    if (window_class.cursor == ArrowCursorHandle()) {
        attributes.cursor = ArrowCursor(thread, display);
        mask |= CWCursor;
    }
    return XCreateWindow(display, x_parent, scale.ToX(place.x), scale.ToX(place.y),
                         static_cast<unsigned>(std::max(scale.ToX(place.width), 1)),
                         static_cast<unsigned>(std::max(scale.ToX(place.height), 1)), 0, CopyFromParent, InputOutput,
                         CopyFromParent, mask, &attributes);
}

// The record's place and sizes. A top-level window's client is the outer size less the
// frame; a scaled child's edges fall where its place puts them.
void PlaceRecord(WindowRecord& record, Display* display, ::Window xid, bool child, const Placement& place,
                 const FrameExtents& x_frame, const DesktopScale& scale) {
    record.x = place.x;
    record.y = place.y;
    SetFrameLocked(record, x_frame, scale);
    if (child) SetChildSizeLocked(record, place.width, place.height, scale);
    else SetOuterSizeLocked(record, place.width, place.height, scale);
    if (!child || !scale.Identity()) {
        XResizeWindow(display, xid, static_cast<unsigned>(std::max(record.x_width, 1)),
                      static_cast<unsigned>(std::max(record.x_height, 1)));
    }
}

// A top-level window's properties for the manager; the frame it will give, in X pixels.
FrameExtents PrepareTopLevel(Display* display, ::Window xid, const WindowClass& window_class, DWORD style,
                             const Placement& place, const DesktopScale& scale, ::Window transient_for) {
    SetTopLevelProperties(display, xid, window_class, place.placed, scale.ToX(place.x), scale.ToX(place.y),
                          transient_for);
    SetDecorationHints(display, xid, style);
    return RequestFrameExtents(display, xid);
}

// What WM_NCCREATE and WM_CREATE carry: the call's arguments, the place worked out.
CREATESTRUCTA CreateStructOf(DWORD ex_style, LPCSTR class_name, LPCSTR window_name, DWORD style, const Placement& place,
                             HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    CREATESTRUCTA create{};
    create.lpCreateParams = param;
    create.hInstance = instance;
    create.hMenu = menu;
    create.hwndParent = parent;
    create.cx = place.width;
    create.cy = place.height;
    create.x = place.x;
    create.y = place.y;
    create.style = static_cast<LONG>(style);
    create.lpszName = window_name;
    create.lpszClass = class_name;
    create.dwExStyle = ex_style;
    return create;
}

// WM_NCCREATE, then WM_CREATE; false when the procedure refused the window (it is destroyed
// then) or destroyed it itself.
bool SendCreationMessages(HWND hwnd, const CREATESTRUCTA& create) {
    LPARAM create_param = reinterpret_cast<LPARAM>(&create);
    if (!CallProcedure(hwnd, WM_NCCREATE, 0, create_param)) {
        DestroyWindow(hwnd);
        return false;
    }
    if (CallProcedure(hwnd, WM_CREATE, 0, create_param) == -1) {
        DestroyWindow(hwnd);
        return false;
    }
    return IsWindow(hwnd) != FALSE;
}

}  // namespace
}  // namespace platform::window

using namespace platform::window;

HWND WINAPI CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int X, int Y,
                            int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                            LPVOID lpParam) {
    auto window_class = FindClass(lpClassName);
    if (!window_class) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    bool child = (dwStyle & WS_CHILD) != 0;
    if (child && !hWndParent) {
        SetLastError(ERROR_TLW_WITH_WSCHILD);
        return nullptr;
    }
    ::Window parent_xid = 0;
    if (hWndParent && !FindParentXid(hWndParent, &parent_xid)) return nullptr;
    auto thread = CurrentThread();
    Display* display = ThreadDisplay();
    if (!display || (child && !parent_xid)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const DesktopScale scale = ThreadScale();
    const Placement place = PlacementOf(X, Y, nWidth, nHeight, child, display, scale);
    ::Window xid = CreateXWindow(*thread, display, *window_class,
                                 child ? parent_xid : RootWindow(display, DefaultScreen(display)), place, scale);
    if (!xid) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }

    const FrameExtents x_frame =
        child ? FrameExtents{}
              : PrepareTopLevel(display, xid, *window_class, dwStyle, place, scale, hWndParent ? parent_xid : 0);

    auto record = std::make_shared<WindowRecord>();
    PlaceRecord(*record, display, xid, child, place, x_frame, scale);
    const FrameExtents frame = record->frame;
    record->owner = thread;
    record->window_class = window_class;
    record->proc = window_class->proc;
    record->xid = xid;
    // WS_VISIBLE is set by the ShowWindow below, once the window is made.
    record->style = dwStyle & ~static_cast<DWORD>(WS_VISIBLE);
    record->ex_style = dwExStyle;
    record->text = lpWindowName ? lpWindowName : "";
    record->parent = child ? hWndParent : nullptr;
    record->owner_window = child ? nullptr : hWndParent;
    HWND hwnd;
    {
        std::lock_guard<std::mutex> lock(RecordsMutex());
        hwnd = AddRecordLocked(record);
    }
    SetXTitle(display, xid, record->text);

    if (!SendCreationMessages(hwnd, CreateStructOf(dwExStyle, lpClassName, lpWindowName, dwStyle, place, hWndParent,
                                                   hMenu, hInstance, lpParam)))
        return nullptr;
    SyncReportedSize(hwnd);
    CallProcedure(hwnd, WM_MOVE, 0, MAKELPARAM(place.x + frame.left, place.y + frame.top));
    if (dwStyle & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
    // The window and its properties are on the server before the handle is used elsewhere.
    XSync(display, False);
    return hwnd;
}
