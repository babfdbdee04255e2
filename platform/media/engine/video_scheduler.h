// The presentation thread: hands each picture the source reader queued to the video
// renderer at its time on the graph's clock (at once while positions are frames, and for the
// rewind picture), leaves out a picture that is late even for the one after it, and ends a
// segment once its last picture has had its time on the screen.
#pragma once

#include <thread>

#include "engine/engine_context.h"

namespace platform::media {

class VideoScheduler {
public:
    explicit VideoScheduler(EngineContext* context);
    // Joins the thread: after the engine quit and woke every thread.
    ~VideoScheduler();
    VideoScheduler(const VideoScheduler&) = delete;
    VideoScheduler& operator=(const VideoScheduler&) = delete;

    void Start();

private:
    void ThreadMain();

    EngineContext& context_;
    VideoRenderer* renderer_;
    std::thread thread_;
};

}  // namespace platform::media
