// Inside the window module: where the desktop's scale comes from. GDK_SCALE as GTK takes it
// (an integer; the dialogs follow it too), else the X resource Xft.dpi the desktop sets, as
// a scale of DPI / 96 in the real system's steps of a quarter, else 1.
#pragma once

#include <X11/Xlib.h>

#include "user/desktop_scale.h"

namespace platform::window {

// From the environment's GDK_SCALE (null when unset) and the root window's resources
// (RESOURCE_MANAGER's text, null when there is none).
DesktopScale ScaleFromSettings(const char* gdk_scale, const char* resources);

// The scale of `display`'s desktop, found once per display and the same for every
// connection to it; 1 without a display.
DesktopScale ScaleOf(Display* display);

}  // namespace platform::window
