// The graph's event queue: what IMediaEvent(Ex) reads, what renderers and the streaming
// threads report into, and the window notification that follows each queued event.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

#include "platform_api.h"

namespace platform::media {

class EventQueue {
public:
    // A program that never reads its queue (it only waits for completion) must not make it
    // grow without end: past this many, the oldest events go first.
    static constexpr size_t kMaxQueued = 1024;

    // Queues an event and posts the notification message, if a window asked for one.
    void Queue(LONG code, LONG_PTR param1, LONG_PTR param2);

    // The next event, waiting up to `timeout_ms` (INFINITE: forever); E_ABORT when none came.
    HRESULT Get(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG timeout_ms);

    // Waits for the end of playback: EC_COMPLETE, EC_USERABORT or EC_ERRORABORT since the
    // last Rearm. S_OK with the code, E_ABORT when the time ran out. The events stay queued.
    HRESULT WaitForCompletion(LONG timeout_ms, LONG* code);
    // A new segment plays: an earlier completion no longer counts. Aborts do; the window
    // stays closed and the stream broken.
    void Rearm();

    void SetNotifyWindow(OAHWND hwnd, LONG msg, LONG_PTR instance);
    void SetNotifyFlags(LONG flags);
    LONG NotifyFlags();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    struct Event {
        LONG code;
        LONG_PTR param1;
        LONG_PTR param2;
    };
    std::deque<Event> events_;
    LONG completion_ = 0;
    OAHWND hwnd_ = 0;
    LONG msg_ = 0;
    LONG_PTR instance_ = 0;
    LONG no_notify_ = 0;
};

}  // namespace platform::media
