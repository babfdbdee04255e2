/*
 * Asks the desktop's client windows to close and polls up to five seconds until none are left.
 */
#include "bench.h"

namespace e2e::bench {

namespace {

constexpr std::chrono::seconds kWindowsGo{5};

}  // namespace

void ClearDesktop(Desktop& desktop)
{
    for (WindowId w : desktop.ClientWindows()) desktop.Close(w);
    PollFor(kWindowsGo, [&] { return desktop.ClientWindows().empty(); });
}

}  // namespace e2e::bench
