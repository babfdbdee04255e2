// Inside the window module: what ties a top-level X window to its process for the desktop
// (taskbars, pagers, session tools), and the icon a window shows when its class has none.
#pragma once

#include <X11/Xlib.h>

namespace platform::window {

// WM_CLASS of the process (the same on all its windows, GTK's included), WM_CLIENT_MACHINE
// and _NET_WM_PID.
void SetWindowIdentity(Display* display, ::Window xid);

// _NET_WM_ICON of the system's default application icon, for a class registered without one.
void SetDefaultIcon(Display* display, ::Window xid);

}  // namespace platform::window
