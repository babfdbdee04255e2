// The part of the screen that windows may take: the desktop's _NET_WORKAREA, else the whole
// screen, in logical pixels (the whole ones inside it at the desktop's scale). A short connection of its own, as it is asked once for a window, from any thread.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "window.h"
#include "x11/desktop_scale_setting.h"

namespace platform::window {

bool ScreenWorkArea(int* width, int* height) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    *width = DisplayWidth(display, DefaultScreen(display));
    *height = DisplayHeight(display, DefaultScreen(display));
    Atom work_area = XInternAtom(display, "_NET_WORKAREA", True);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The first desktop's x, y, width, height: desktops share their panels.
    constexpr long kAreaFields = 4;
    constexpr int kAreaWidth = 2, kAreaHeight = 3;
    constexpr int kLongItems = 32;  // X's word for items handed back as longs
    if (work_area != None &&
        XGetWindowProperty(display, DefaultRootWindow(display), work_area, 0, kAreaFields, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data) == Success &&
        data) {
        const long* area = reinterpret_cast<const long*>(data);
        if (type == XA_CARDINAL && format == kLongItems && count >= kAreaFields && area[kAreaWidth] > 0 &&
            area[kAreaHeight] > 0) {
            *width = static_cast<int>(area[kAreaWidth]);
            *height = static_cast<int>(area[kAreaHeight]);
        }
        XFree(data);
    }
    const DesktopScale scale = ScaleOf(display);
    *width = scale.FromX(*width);
    *height = scale.FromX(*height);
    XCloseDisplay(display);
    return true;
}

}  // namespace platform::window
