// The close button of a top-level window pressed the way a window manager reports it, for
// tests of windows of the platform from another connection.
#pragma once

#include <X11/Xlib.h>

namespace window_test {

// What a window manager sends when the close button of `xid` is pressed, sent through
// `display` (the caller's own connection) and synced.
inline void PressCloseButton(Display* display, ::Window xid) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = xid;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, xid, False, NoEventMask, &event);
    XSync(display, False);
}

}  // namespace window_test
