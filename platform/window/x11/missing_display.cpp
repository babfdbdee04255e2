// A program started outside a desktop session (over ssh, from a service, DISPLAY pointing at
// a server that is not there) ends at its first window or dialog. What the user needs to read
// is why, once: not the error box that cannot be shown, nor each part's own complaint.
#include "x11/missing_display.h"

#include <atomic>
#include <cstdlib>

#include "log.h"
#include "user/window_internal.h"
#include "window.h"

namespace platform::window {
namespace {

std::atomic<bool> g_ever_opened{false};
std::atomic<bool> g_missing{false};

void SayDisplayMissing() {
    const char* display = std::getenv("DISPLAY");
    const std::string program = ProgramName();
    if (display == nullptr || *display == '\0') {
        platform::log::Tell("%s: cannot open an X display: DISPLAY is not set; it needs a desktop session (X11)",
                            program.c_str());
    } else {
        platform::log::Tell("%s: cannot open the X display \"%s\" (DISPLAY); it needs a desktop session (X11)",
                            program.c_str(), display);
    }
}

}  // namespace

void NoteDisplayOpened(bool opened) {
    if (opened) {
        g_ever_opened = true;
        return;
    }
    if (g_ever_opened) {
        platform::log::Write(kLogTag, platform::log::Level::kError, "cannot open the X display again");
        return;
    }
    if (!g_missing.exchange(true)) SayDisplayMissing();
}

bool DisplayMissing() { return g_missing; }

}  // namespace platform::window
