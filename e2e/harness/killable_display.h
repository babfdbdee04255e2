// An X server of the test's own, with a window manager, that the test can take away: the
// desktop for what the test starts while it lives (DISPLAY points at it), the one before
// back afterwards. Tests beside it keep the suite's own desktop.
#pragma once

#include <string>

#include "process.h"

namespace e2e {

class Desktop;

class KillableDisplay {
public:
    KillableDisplay();   // starts Xvfb and openbox, then points DISPLAY at them
    ~KillableDisplay();  // ends what still runs and puts DISPLAY back
    KillableDisplay(const KillableDisplay&) = delete;
    KillableDisplay& operator=(const KillableDisplay&) = delete;

    // Empty when the desktop runs; otherwise what is missing or went wrong.
    const std::string& Problem() const { return problem_; }
    // Kills the X server at once, as a crash or a lost remote session does; the window
    // manager goes with it.
    void KillServer();

private:
    std::string problem_;
    std::string savedDisplay_;
    bool hadDisplay_ = false;
    ChildProcess server_;
    ChildProcess windowManager_;
};

// Keeps the test process going when the server under `desktop` goes away (Xlib would end
// it); the desktop's calls then find nothing.
void OutliveServer(Desktop& desktop);

}  // namespace e2e
