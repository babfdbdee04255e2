/*
 * Buffers playback events between the threads that report them and the program that reads them.
 * Queue appends an event, records an end of playback apart from the list, wakes the waiters and
 * posts a window message. Get takes events from the front, while WaitForCompletion looks only at
 * the recorded end and takes nothing. One mutex guards the queue's state, and one condition
 * variable serves both kinds of waiter. The function that posts messages is shared by all queues
 * of the process.
 */
#include "graph/event_queue.h"

#include <atomic>
#include <chrono>

#include "media.h"

namespace platform::media {

namespace {

std::atomic<MessagePoster>& Poster() {
    static std::atomic<MessagePoster> poster{&PostMessageA};
    return poster;
}

bool EndsPlayback(LONG code) { return code == EC_COMPLETE || code == EC_USERABORT || code == EC_ERRORABORT; }

}  // namespace

// Null brings PostMessageA back, so the stored pointer is never null and the callers need no check
// before they use it.
void SetMessagePoster(MessagePoster poster) { Poster() = poster ? poster : &PostMessageA; }

void EventQueue::Queue(LONG code, LONG_PTR param1, LONG_PTR param2) {
    OAHWND hwnd;
    LONG msg;
    LONG_PTR instance;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Room is made before the push, so event 1025 drops event 1. A dropped end of playback
        // still reaches WaitForCompletion, since completion_ is kept apart from the list.
        if (events_.size() >= kMaxQueued) events_.pop_front();
        events_.push_back({code, param1, param2});
        // The first end wins; an abort also overrides a completion nobody has waited for.
        if (EndsPlayback(code) && (completion_ == 0 || (completion_ == EC_COMPLETE && code != EC_COMPLETE)))
            completion_ = code;
        hwnd = no_notify_ ? 0 : hwnd_;
        msg = msg_;
        instance = instance_;
    }
    // Get and WaitForCompletion wait on the same variable for different conditions; waking just
    // one thread could pick the one this event does not concern.
    changed_.notify_all();
    // Posted outside the lock: the window layer may call back into anything.
    MessagePoster post = Poster();
    if (hwnd) post(reinterpret_cast<HWND>(hwnd), static_cast<UINT>(msg), 0, instance);
}

HRESULT EventQueue::Get(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG timeout_ms) {
    if (!code || !param1 || !param2) return E_POINTER;
    std::unique_lock<std::mutex> lock(mutex_);
    auto ready = [this] { return !events_.empty(); };
    // INFINITE is 0xFFFFFFFF, so a timeout of -1 waits without limit; 0 and the other negative
    // values skip both waits and only look.
    if (static_cast<DWORD>(timeout_ms) == INFINITE) {
        changed_.wait(lock, ready);
    } else if (timeout_ms > 0) {
        changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), ready);
    }
    if (events_.empty()) {
        *code = 0;
        *param1 = 0;
        *param2 = 0;
        return E_ABORT;
    }
    Event event = events_.front();
    events_.pop_front();
    *code = event.code;
    *param1 = event.param1;
    *param2 = event.param2;
    return S_OK;
}

HRESULT EventQueue::WaitForCompletion(LONG timeout_ms, LONG* code) {
    if (!code) return E_POINTER;
    std::unique_lock<std::mutex> lock(mutex_);
    auto ended = [this] { return completion_ != 0; };
    if (static_cast<DWORD>(timeout_ms) == INFINITE) {
        changed_.wait(lock, ended);
    } else if (timeout_ms > 0) {
        changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), ended);
    }
    if (completion_ == 0) {
        *code = 0;
        return E_ABORT;
    }
    *code = completion_;
    return S_OK;
}

void EventQueue::Rearm() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (completion_ == EC_COMPLETE) completion_ = 0;
}

void EventQueue::SetNotifyWindow(OAHWND hwnd, LONG msg, LONG_PTR instance) {
    bool pending;
    {
        // Storing the window and checking the backlog under one lock leaves no gap: an event is
        // either queued already and covered by the single message below, or comes later and finds
        // the new window.
        std::lock_guard<std::mutex> lock(mutex_);
        hwnd_ = hwnd;
        msg_ = msg;
        instance_ = instance;
        pending = !events_.empty() && hwnd && !no_notify_;
    }
    // Events queued before the window asked are announced too.
    MessagePoster post = Poster();
    if (pending) post(reinterpret_cast<HWND>(hwnd), static_cast<UINT>(msg), 0, instance);
}

void EventQueue::SetNotifyFlags(LONG flags) {
    std::lock_guard<std::mutex> lock(mutex_);
    no_notify_ = flags;
}

LONG EventQueue::NotifyFlags() {
    std::lock_guard<std::mutex> lock(mutex_);
    return no_notify_;
}

}  // namespace platform::media
