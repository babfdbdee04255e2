// The process's own top-level windows as the screen has them, for a window that opens
// beside them (the video renderer's), and the hint that keeps the focus where it is.
#include <X11/Xatom.h>

#include "user/window_internal.h"
#include "window.h"

namespace platform::window {

std::vector<RECT> OwnTopLevelFrames(HWND except) {
    struct Shown {
        ::Window xid;
        FrameExtents frame;  // X pixels, all three
        int width, height;
    };
    std::vector<Shown> shown;
    {
        std::lock_guard<std::mutex> lock(RecordsMutex());
        for (const auto& record : AllRecordsLocked()) {
            if (record->handle == except || record->parent || !record->xid || record->destroying || record->minimized ||
                !VisibleLocked(*record))
                continue;
            shown.push_back({record->xid, record->x_frame, record->x_width, record->x_height});
        }
    }
    std::vector<RECT> frames;
    Display* display = ThreadDisplay();
    if (!display) return frames;
    const DesktopScale scale = ThreadScale();
    for (const Shown& window : shown) {
        // Where the manager put it is the server's to tell, not the record's.
        ::Window child = 0;
        int x = 0, y = 0;
        ErrorTrap trap;
        XTranslateCoordinates(display, window.xid, DefaultRootWindow(display), 0, 0, &x, &y, &child);
        if (trap.Failed(display)) continue;  // gone meanwhile
        frames.push_back(OuterRectFromX(window.frame, window.width, window.height, POINT{x, y}, scale));
    }
    return frames;
}

void KeepFocusOnFirstShow(HWND hwnd) {
    Display* display = ThreadDisplay();
    ::Window xid = 0;
    {
        std::lock_guard<std::mutex> lock(RecordsMutex());
        auto record = FindRecordLocked(hwnd);
        if (!record || record->parent) return;
        xid = record->xid;
    }
    if (!display || !xid) return;
    // A user time of 0 before mapping tells the manager the user did not ask for this window
    // (EWMH): it opens without the focus. Clicking it still gives it the focus later.
    constexpr int kLongItems = 32;  // X's word for items given as longs
    unsigned long never = 0;
    Atom user_time = XInternAtom(display, "_NET_WM_USER_TIME", False);
    ErrorTrap trap;
    XChangeProperty(display, xid, user_time, XA_CARDINAL, kLongItems, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&never), 1);
    trap.Failed(display);
}

}  // namespace platform::window
