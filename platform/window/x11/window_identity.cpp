// One identity for every window of the process, as GTK gives its own: the desktop groups a
// program's windows by WM_CLASS and finds the process by host and pid.
#include "x11/window_identity.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <limits.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <string>

#include "user/window_internal.h"
#include "window.h"

namespace platform::window {

std::string ProgramName() { return program_invocation_short_name; }

ProgramClass ProgramWindowClass() {
    ProgramClass program{ProgramName(), ProgramName()};
    // GDK's own rule for the class it derives from the program's name.
    if (!program.class_name.empty())
        program.class_name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(program.class_name[0])));
    return program;
}

void SetWindowIdentity(Display* display, ::Window xid) {
    ProgramClass program = ProgramWindowClass();
    if (XClassHint* class_hint = XAllocClassHint()) {
        class_hint->res_name = program.name.data();
        class_hint->res_class = program.class_name.data();
        XSetClassHint(display, xid, class_hint);
        XFree(class_hint);
    }
    char host[HOST_NAME_MAX + 1] = {};
    if (gethostname(host, sizeof host - 1) == 0) {
        char* names[] = {host};
        XTextProperty machine{};
        if (XStringListToTextProperty(names, 1, &machine)) {
            XSetWMClientMachine(display, xid, &machine);
            XFree(machine.value);
        }
    }
    unsigned long pid = static_cast<unsigned long>(getpid());
    XChangeProperty(display, xid, AtomsOf(display).net_wm_pid, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
}

}  // namespace platform::window
