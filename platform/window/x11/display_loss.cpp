// When the X server goes away. Xlib would end the process; instead each thread's connection
// is marked lost, and the thread's next round of its queue destroys its windows, as the
// real system destroys windows that vanish: WM_DESTROY reaches the programs, which end
// through their own teardown.
#include <atomic>

#include "log.h"
#include "user/window_internal.h"

namespace platform::window {
namespace {

// Xlib calls this after its I/O error handler, where it would otherwise exit; returning
// leaves the connection dead, its calls answering at once without reaching the server.
void OnConnectionLost(Display* /*display*/, void* data) { static_cast<ThreadState*>(data)->display_lost = true; }

// The windows whose destruction takes all of the thread's along: its top-level windows and
// those it keeps inside another thread's.
std::vector<HWND> TreesOfLocked(const ThreadState& thread) {
    std::vector<HWND> roots;
    for (auto& record : AllRecordsLocked()) {
        if (record->owner.get() != &thread || record->destroying) continue;
        auto parent = record->parent ? FindRecordLocked(record->parent) : nullptr;
        if (!parent || parent->owner.get() != &thread) roots.push_back(record->handle);
    }
    return roots;
}

}  // namespace

int OnIOError(Display* display) {
    // Once is enough: every connection of the process breaks at the same time.
    static std::atomic<bool> told{false};
    if (!told.exchange(true))
        platform::log::Write(kLogTag, platform::log::Level::kError, "lost the connection to the X server %s",
                             DisplayString(display));
    return 0;
}

void WatchForDisplayLoss(Display* display, ThreadState& thread) {
    XSetIOErrorExitHandler(display, OnConnectionLost, &thread);
}

void TakeDisplayLoss(ThreadState& thread) {
    if (!thread.display_lost || !thread.display) return;
    thread.lost_display = thread.display;
    thread.display = nullptr;
    std::vector<HWND> roots;
    {
        std::lock_guard<std::mutex> lock(RecordsMutex());
        // The server took the X windows along.
        for (auto& record : AllRecordsLocked())
            if (record->owner.get() == &thread) SetXidLocked(*record, 0);
        roots = TreesOfLocked(thread);
    }
    for (HWND hwnd : roots) DestroyWindow(hwnd);
}

}  // namespace platform::window
