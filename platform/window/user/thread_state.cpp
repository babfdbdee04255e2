// Each thread's queue state and X connection. A thread that ends takes its windows with it,
// as on the real platform, and answers whoever still waits on it.
#include <X11/Xlib.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "user/window_internal.h"
#include "x11/missing_display.h"
#include "x11/pixel_image.h"

namespace platform::window {

void ThreadState::Wake() {
    if (wake_fd < 0) return;
    // Woken already and not yet read: what was queued before this call is seen by the read's
    // thread, which looks at its queues only after emptying the descriptor.
    if (woken.exchange(true)) return;
    std::uint64_t one = 1;
    // A full counter still wakes the reader, so a failed write loses nothing.
    [[maybe_unused]] ssize_t written = write(wake_fd, &one, sizeof one);
}

namespace {

struct ThreadHolder {
    std::shared_ptr<ThreadState> state;

    ~ThreadHolder() {
        if (!state) return;
        std::vector<std::shared_ptr<WindowRecord>> mine;
        {
            std::lock_guard<std::mutex> lock(RecordsMutex());
            for (auto& record : AllRecordsLocked()) {
                if (record->owner == state) {
                    mine.push_back(record);
                    RemoveRecordLocked(record->handle);
                }
            }
        }
        std::deque<std::shared_ptr<SentMessage>> waiting;
        {
            threads::MutexLock lock(state->mutex);
            state->alive = false;
            waiting.swap(state->sent);
            state->posted.clear();
        }
        for (auto& sent : waiting) {
            if (!sent->sender) continue;
            threads::MutexLock lock(sent->sender->mutex);
            sent->done = true;
            sent->sender->changed.notify_all();
        }
        for (auto& record : mine) {
            record->image.reset();
            record->x_image.reset();
        }
        state->present_image.reset();
        if (state->display) {
            if (state->arrow_cursor) XFreeCursor(state->display, state->arrow_cursor);
            XCloseDisplay(state->display);  // destroys the thread's X windows
            state->display = nullptr;
        }
        if (state->lost_display) XCloseDisplay(state->lost_display);  // only frees it
        state->lost_display = nullptr;
        if (state->wake_fd >= 0) close(state->wake_fd);
        state->wake_fd = -1;
    }
};

thread_local ThreadHolder t_holder;

}  // namespace

std::shared_ptr<ThreadState> CurrentThread() {
    if (!t_holder.state) {
        auto state = std::make_shared<ThreadState>();
        state->wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        t_holder.state = state;
    }
    return t_holder.state;
}

Display* ThreadDisplay() {
    auto thread = CurrentThread();
    if (!thread->display_tried) {
        thread->display_tried = true;
        InstallOurErrorHandler();
        thread->display = XOpenDisplay(nullptr);
        NoteDisplayOpened(thread->display != nullptr);
        if (thread->display) WatchForDisplayLoss(thread->display, *thread);
    }
    return thread->display;
}

std::vector<int> ThreadWakeDescriptors() {
    auto thread = CurrentThread();
    std::vector<int> descriptors;
    if (Display* display = ThreadDisplay()) descriptors.push_back(ConnectionNumber(display));
    if (thread->wake_fd >= 0) descriptors.push_back(thread->wake_fd);
    return descriptors;
}

bool DisplayAvailable() { return ThreadDisplay() != nullptr; }

}  // namespace platform::window
