// The presentation thread: hands each picture the source reader queued to the video
// renderer at its time on the graph's clock (at once while positions are frames, and for the
// rewind picture), leaves out a picture that is late even for the one after it, and ends a
// segment once its last picture has had its time on the screen. Where the window is a monitor
// (frames stepped into a grabber) it shows the newest picture at most once a frame interval.
#pragma once

#include <chrono>
#include <thread>

#include "engine_context.h"

namespace platform::media {

class VideoScheduler {
public:
    explicit VideoScheduler(EngineContext* context);
    ~VideoScheduler();
    VideoScheduler(const VideoScheduler&) = delete;
    VideoScheduler& operator=(const VideoScheduler&) = delete;

    void Start();
    // After the engine quit and woke every thread.
    void Join();

private:
    void ThreadMain();
    // A picture for the monitor: shown now, or held until its interval is over (a newer one
    // replaces it).
    void Monitor(std::unique_lock<std::mutex>& lock, const VideoFrame& frame);
    void ShowHeld(std::unique_lock<std::mutex>& lock);

    EngineContext& context_;
    VideoRenderer* renderer_;
    std::thread thread_;

    // Presentation thread only.
    std::chrono::steady_clock::duration monitor_interval_;
    std::chrono::steady_clock::time_point monitor_next_;  // when the monitor may show again
    bool held_ = false;
    VideoFrame held_frame_;
};

}  // namespace platform::media
