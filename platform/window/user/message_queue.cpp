// Per-thread message queues: posting from any thread, sending across threads, and the
// retrieval order of the real platform (sent, posted and input, then paint).
#include <poll.h>
#include <unistd.h>

#include <chrono>

#include "user/window_internal.h"
#include "window.h"

namespace platform::window {
namespace {

DWORD MessageTime() {
    using namespace std::chrono;
    return static_cast<DWORD>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::shared_ptr<ThreadState> OwnerOf(HWND hwnd) {
    std::lock_guard<std::mutex> lock(RecordsMutex());
    auto record = FindRecordLocked(hwnd);
    return record ? record->owner : nullptr;
}

bool InRange(UINT message, UINT low, UINT high) {
    if (low == 0 && high == 0) return true;
    return message >= low && message <= high;
}

bool MatchesWindow(HWND wanted, HWND hwnd) {
    if (!wanted) return true;
    if (wanted == reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1))) return hwnd == nullptr;
    return wanted == hwnd;
}

bool Post(ThreadState& thread, HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    {
        threads::MutexLock lock(thread.mutex);
        if (!thread.alive) return false;
        MSG msg{};
        msg.hwnd = hwnd;
        msg.message = message;
        msg.wParam = wparam;
        msg.lParam = lparam;
        msg.time = MessageTime();
        thread.posted.push_back(msg);
        thread.changed.notify_all();
    }
    thread.Wake();
    return true;
}

// Empties the wake-up descriptor if a Wake wrote it. A Wake between its flag and its write
// leaves the flag up, and the write is read next time round.
void ClearWake(ThreadState& thread) {
    if (!thread.woken.load()) return;
    std::uint64_t count = 0;
    if (read(thread.wake_fd, &count, sizeof count) == static_cast<ssize_t>(sizeof count)) thread.woken.store(false);
}

bool TakePosted(ThreadState& thread, HWND hwnd, UINT low, UINT high, MSG* out) {
    threads::MutexLock lock(thread.mutex);
    for (auto it = thread.posted.begin(); it != thread.posted.end(); ++it) {
        if (MatchesWindow(hwnd, it->hwnd) && InRange(it->message, low, high)) {
            *out = *it;
            thread.posted.erase(it);
            return true;
        }
    }
    // The quit message comes once the queue holds nothing else for this filter.
    if (thread.quit_pending && (hwnd == nullptr || hwnd == reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1))) &&
        InRange(WM_QUIT, low, high)) {
        thread.quit_pending = false;
        *out = MSG{};
        out->message = WM_QUIT;
        out->wParam = static_cast<WPARAM>(thread.quit_code);
        out->time = MessageTime();
        return true;
    }
    return false;
}

bool TakePaint(ThreadState& thread, HWND hwnd, UINT low, UINT high, MSG* out) {
    if (!InRange(WM_PAINT, low, high)) return false;
    std::lock_guard<std::mutex> lock(RecordsMutex());
    for (auto& record : AllRecordsLocked()) {
        if (record->owner.get() != &thread || !record->invalid || record->destroying) continue;
        if (hwnd && record->handle != hwnd) continue;
        if (!VisibleLocked(*record) || !record->xid) continue;
        *out = MSG{};
        out->hwnd = record->handle;
        out->message = WM_PAINT;
        out->time = MessageTime();
        return true;
    }
    return false;
}

// Blocks until the thread's connection or its wake-up has something, or `timeout` passes.
void WaitForWork(ThreadState& thread, std::optional<std::chrono::milliseconds> timeout) {
    pollfd watch[2];
    int count = 0;
    if (thread.display) {
        // Sends what Xlib buffered and reads what came (XFlush would read as well).
        thread.x_flushed_through = NextRequest(thread.display) - 1;
        if (XPending(thread.display) > 0) return;
        watch[count++] = pollfd{ConnectionNumber(thread.display), POLLIN, 0};
    }
    watch[count++] = pollfd{thread.wake_fd, POLLIN, 0};
    const int ready = poll(watch, static_cast<nfds_t>(count), timeout ? static_cast<int>(timeout->count()) : -1);
    // The connection has something (or the wait failed): the next round reads it.
    if (thread.display && (ready < 0 || (ready > 0 && watch[0].revents != 0))) thread.x_read_at = {};
}

}  // namespace

void ServeSentMessages(ThreadState& thread) {
    for (;;) {
        std::shared_ptr<SentMessage> sent;
        {
            threads::MutexLock lock(thread.mutex);
            if (thread.sent.empty()) return;
            sent = thread.sent.front();
            thread.sent.pop_front();
        }
        LRESULT result = CallProcedure(sent->hwnd, sent->message, sent->wparam, sent->lparam);
        if (sent->sender) {
            threads::MutexLock lock(sent->sender->mutex);
            sent->result = result;
            sent->done = true;
            sent->sender->changed.notify_all();
        }
    }
}

void DrainXEvents(ThreadState& thread) {
    if (!thread.display) return;
    // A thread that keeps finding posted messages (a frame stepper's completions) would read
    // the connection in vain on every message: it is read when the last wait saw it readable,
    // and at least this often, so that input and the window manager's word still come soon.
    // Else only the events Xlib has read already are handled, and requests made since the
    // last flush are sent (XFlush in this Xlib reads as well, so only then).
    constexpr auto kReadAtLeastEvery = std::chrono::milliseconds(4);
    Display* display = thread.display;
    const auto now = std::chrono::steady_clock::now();
    const unsigned long last_request = NextRequest(display) - 1;
    const bool read = now - thread.x_read_at >= kReadAtLeastEvery;
    if (read) {
        thread.x_read_at = now;
        thread.x_flushed_through = last_request;  // the read flushes
    } else if (last_request != thread.x_flushed_through && last_request != LastKnownRequestProcessed(display)) {
        thread.x_flushed_through = last_request;
        XFlush(display);
    }
    while (XEventsQueued(display, read ? QueuedAfterFlush : QueuedAlready) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        HandleXEvent(event);
    }
    // The events read before the server went away are handled first.
    TakeDisplayLoss(thread);
}

void PurgeQueuedFor(ThreadState& thread, HWND hwnd) {
    threads::MutexLock lock(thread.mutex);
    for (auto it = thread.posted.begin(); it != thread.posted.end();) {
        if (it->hwnd == hwnd) it = thread.posted.erase(it);
        else ++it;
    }
}

LRESULT CallProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    WNDPROC proc = nullptr;
    {
        std::lock_guard<std::mutex> lock(RecordsMutex());
        auto record = FindRecordLocked(hwnd);
        if (record) proc = record->proc;
    }
    return proc ? proc(hwnd, message, wparam, lparam) : 0;
}

void NotifyWindow(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    auto owner = OwnerOf(hwnd);
    if (!owner) return;
    if (owner == CurrentThread()) {
        CallProcedure(hwnd, message, wparam, lparam);
        return;
    }
    auto sent = std::make_shared<SentMessage>();
    sent->hwnd = hwnd;
    sent->message = message;
    sent->wparam = wparam;
    sent->lparam = lparam;
    {
        threads::MutexLock lock(owner->mutex);
        if (!owner->alive) return;
        owner->sent.push_back(sent);
        owner->changed.notify_all();
    }
    owner->Wake();
}

void PumpPendingMessages() {
    auto thread = CurrentThread();
    ThreadDisplay();
    ClearWake(*thread);
    ServeSentMessages(*thread);
    // Called when the connection or the wake-up is readable, and by loops that watch both.
    thread->x_read_at = {};
    DrainXEvents(*thread);
    ServeSentMessages(*thread);
    MSG msg;
    std::size_t waiting = 0;
    {
        threads::MutexLock lock(thread->mutex);
        waiting = thread->posted.size();
    }
    // Only what was queued on entry: a procedure that posts to itself must not keep the
    // other loop from running. What it posts wakes the loop again.
    for (; waiting > 0; --waiting) {
        {
            // The quit message stays for GetMessageA: look at posted messages only.
            threads::MutexLock lock(thread->mutex);
            if (thread->posted.empty()) break;
            msg = thread->posted.front();
            thread->posted.pop_front();
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        ServeSentMessages(*thread);
    }
    // Each window waiting for paint gets one WM_PAINT; a procedure that never validates
    // must not keep this loop from returning.
    std::vector<HWND> seen;
    while (TakePaint(*thread, nullptr, 0, 0, &msg)) {
        bool repeat = false;
        for (HWND h : seen) repeat |= h == msg.hwnd;
        if (repeat) break;
        seen.push_back(msg.hwnd);
        DispatchMessageA(&msg);
    }
    // Events that Xlib read in while the procedures ran sit in its queue, where the other
    // loop's watch on the connection cannot see them: wake it through the queue instead.
    bool more = false;
    if (thread->display && XEventsQueued(thread->display, QueuedAlready) > 0) more = true;
    {
        threads::MutexLock lock(thread->mutex);
        more = more || !thread->posted.empty() || !thread->sent.empty();
    }
    if (more) thread->Wake();
    // The loop that called this may wait next on something else than this queue.
    PushThrottledPaint(*thread, true);
}

}  // namespace platform::window

using namespace platform::window;

BOOL WINAPI PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (!hWnd) return Post(*CurrentThread(), nullptr, Msg, wParam, lParam) ? TRUE : FALSE;
    auto owner = OwnerOf(hWnd);
    if (!owner || !Post(*owner, hWnd, Msg, wParam, lParam)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return TRUE;
}

void WINAPI PostQuitMessage(int nExitCode) {
    auto thread = CurrentThread();
    {
        platform::threads::MutexLock lock(thread->mutex);
        thread->quit_pending = true;
        thread->quit_code = nExitCode;
    }
    thread->Wake();
}

LRESULT WINAPI SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    auto owner = OwnerOf(hWnd);
    if (!owner) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    auto self = CurrentThread();
    if (owner == self) return CallProcedure(hWnd, Msg, wParam, lParam);

    auto sent = std::make_shared<SentMessage>();
    sent->hwnd = hWnd;
    sent->message = Msg;
    sent->wparam = wParam;
    sent->lparam = lParam;
    sent->sender = self;
    {
        platform::threads::MutexLock lock(owner->mutex);
        if (!owner->alive) return 0;
        owner->sent.push_back(sent);
        owner->changed.notify_all();
    }
    owner->Wake();
    // While waiting, messages sent to this thread are served, so two threads sending to each
    // other do not hang.
    platform::threads::MutexLock lock(self->mutex);
    while (!sent->done) {
        if (!self->sent.empty()) {
            lock.Unlock();
            ServeSentMessages(*self);
            lock.Lock();
            continue;
        }
        self->changed.wait(lock.native());
    }
    return sent->result;
}

BOOL WINAPI GetMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
    if (!lpMsg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    if (hWnd && hWnd != reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1)) && !IsWindow(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    auto thread = CurrentThread();
    ThreadDisplay();
    // Paint awaiting its throttled push goes once due, however busy the queue keeps the thread.
    PushThrottledPaint(*thread, false);
    for (;;) {
        ClearWake(*thread);
        ServeSentMessages(*thread);
        DrainXEvents(*thread);
        ServeSentMessages(*thread);
        if (TakePosted(*thread, hWnd, wMsgFilterMin, wMsgFilterMax, lpMsg)) return lpMsg->message != WM_QUIT;
        if (TakePaint(*thread, hWnd, wMsgFilterMin, wMsgFilterMax, lpMsg)) return TRUE;
        WaitForWork(*thread, PushThrottledPaint(*thread, false));
    }
}

BOOL WINAPI TranslateMessage(const MSG* lpMsg) {
    if (!lpMsg || (lpMsg->message != WM_KEYDOWN && lpMsg->message != WM_SYSKEYDOWN)) return FALSE;
    auto thread = CurrentThread();
    char typed = 0;
    for (auto it = thread->typed_chars.begin(); it != thread->typed_chars.end(); ++it) {
        if (it->first == lpMsg->wParam) {
            typed = it->second;
            thread->typed_chars.erase(thread->typed_chars.begin(), it + 1);
            break;
        }
    }
    if (!typed) return FALSE;
    UINT message = lpMsg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
    // The character goes ahead of anything posted since, as the real platform queues it next.
    platform::threads::MutexLock lock(thread->mutex);
    MSG msg = *lpMsg;
    msg.message = message;
    msg.wParam = static_cast<WPARAM>(static_cast<unsigned char>(typed));
    thread->posted.push_front(msg);
    return TRUE;
}

LRESULT WINAPI DispatchMessageA(const MSG* lpMsg) {
    if (!lpMsg || !lpMsg->hwnd) return 0;
    auto owner = OwnerOf(lpMsg->hwnd);
    if (!owner) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // Only the owner's own messages reach its procedure from here.
    if (owner != CurrentThread()) return 0;
    return CallProcedure(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}
