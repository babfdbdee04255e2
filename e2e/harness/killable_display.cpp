/*
 * Runs a private X server with a window manager on it, points DISPLAY there, and can kill the
 * server while programs are still connected. The constructor works in strict order: server,
 * display number, DISPLAY, window manager. A step that fails leaves its reason in problem_ instead
 * of throwing. OutliveServer prepares the calling process to survive the loss of its own
 * connection.
 */
#include "killable_display.h"

#include <X11/Xlib.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "desktop.h"
#include "process.h"

namespace e2e {

namespace {

using namespace std::chrono_literals;

bool WindowManagerAnswers() {
    std::string answer;
    // The text is checked as well as the exit status, because the property must actually name a
    // window.
    return RunTool({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, &answer) == 0 &&
           answer.find("window id") != std::string::npos;
}

int QuietIOError(Display*) { return 0; }
void NoExit(Display*, void*) {}

}  // namespace

KillableDisplay::KillableDisplay() {
    for (const char* tool : {"Xvfb", "openbox", "xprop"}) {
        if (!HaveCommand(tool)) {
            problem_ = std::string(tool) +
                       " is missing: install the Debian packages xvfb, openbox and x11-utils "
                       "(scripts/setup.sh does)";
            return;
        }
    }
    int answer[2];
    if (pipe(answer) != 0) {
        problem_ = "no pipe for Xvfb's display number";
        return;
    }
    // Its chatter (displays it found taken) is no part of the test's output; the pipe's write
    // end is inherited, named by its number.
    const bool started = server_.Start({"Xvfb", "-displayfd", std::to_string(answer[1]), "-screen", "0", "1280x1024x24",
                                        "-nolisten", "tcp", "-noreset"},
                                       "", "/dev/null");
    // Our copy of the write end must go, or the read below would wait forever if Xvfb died without
    // writing a number.
    close(answer[1]);
    std::string number;
    char c = 0;
    while (started && read(answer[0], &c, 1) == 1 && c != '\n') number += c;
    close(answer[0]);
    if (number.empty()) {
        problem_ = "Xvfb did not start";
        return;
    }
    const char* before = std::getenv("DISPLAY");
    hadDisplay_ = before != nullptr;
    // Copied into a string because setenv may invalidate the pointer from getenv.
    if (hadDisplay_) savedDisplay_ = before;
    // Must come before openbox starts, which finds its display through this variable.
    setenv("DISPLAY", (":" + number).c_str(), 1);

    windowManager_.Start(std::vector<std::string>{"openbox", "--sm-disable"}, "", "");
    if (!PollFor(10s, WindowManagerAnswers, 50ms)) problem_ = "openbox did not start on the private display";
}

KillableDisplay::~KillableDisplay() {
    windowManager_.Kill();
    server_.Kill();
    if (hadDisplay_) {
        setenv("DISPLAY", savedDisplay_.c_str(), 1);
    } else {
        unsetenv("DISPLAY");
    }
}

void KillableDisplay::KillServer() {
    server_.Kill();
    // Openbox ends by itself on the loss; it is reaped here so that nothing is left behind.
    windowManager_.Kill();
}

void OutliveServer(Desktop& desktop) {
    if (desktop.Connection() == nullptr) return;
    // By default Xlib ends the process when a connection breaks. The first handler covers the
    // whole process, the second only this connection; both must be in place before the server
    // dies.
    XSetIOErrorHandler(QuietIOError);
    XSetIOErrorExitHandler(desktop.Connection(), NoExit, nullptr);
}

}  // namespace e2e
