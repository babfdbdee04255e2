#include "video_scheduler.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "media.h"
#include "media_time.h"

namespace platform::media {

namespace {

// An audio clock is read, not signalled: a picture's time is watched in waits this short.
constexpr REFERENCE_TIME kClockPoll = 200000;  // 20 ms

std::chrono::microseconds Micro(REFERENCE_TIME units) { return std::chrono::microseconds(units / 10 + 1); }

std::atomic<long long> late_pictures_dropped{0};

// A monitor shows no more than the film's own rate, and never more than a screen does.
constexpr REFERENCE_TIME kFastestMonitor = kUnitsPerSecond / 60;

}  // namespace

long long LatePicturesDropped() { return late_pictures_dropped; }

VideoScheduler::VideoScheduler(EngineContext* context)
    : context_(*context),
      renderer_(context->playback->video_renderer.get()),
      monitor_interval_(Micro(std::max(kFastestMonitor, context->playback->video_format.average_frame_time))) {}

void VideoScheduler::Monitor(std::unique_lock<std::mutex>& lock, const VideoFrame& frame) {
    held_frame_ = frame;
    held_ = true;
    if (std::chrono::steady_clock::now() >= monitor_next_) ShowHeld(lock);
}

void VideoScheduler::ShowHeld(std::unique_lock<std::mutex>& lock) {
    VideoFrame frame = std::move(held_frame_);
    held_frame_ = VideoFrame();
    held_ = false;
    // Stopped meanwhile: nothing more is shown.
    if (context_.state != State_Running) return;
    monitor_next_ = std::chrono::steady_clock::now() + monitor_interval_;
    lock.unlock();
    renderer_->Present(frame);
    lock.lock();
}

VideoScheduler::~VideoScheduler() { Join(); }

void VideoScheduler::Start() { thread_ = std::thread(&VideoScheduler::ThreadMain, this); }

void VideoScheduler::Join() {
    if (thread_.joinable()) thread_.join();
}

void VideoScheduler::ThreadMain() {
    EngineContext& c = context_;
    StampedQueue<PictureItem>& pictures = c.pictures;
    std::unique_lock<std::mutex> lock(c.mutex);
    for (;;) {
        PictureItem* next = held_ ? pictures.WaitFrontUntil(lock, monitor_next_) : pictures.WaitFront(lock);
        if (c.quit) return;
        if (!next) {
            ShowHeld(lock);
            continue;
        }
        const Generation generation = pictures.FrontGeneration();
        if (c.state != State_Running) {
            pictures.WaitUntil(lock, [&] { return c.quit || c.state == State_Running || c.generation != generation; });
            continue;
        }
        if (!c.segment.frames_mode && !next->rewind_picture && (!next->end || next->last_until >= 0)) {
            REFERENCE_TIME due = c.DueLocked(next->end ? next->last_until : next->frame.media_time);
            REFERENCE_TIME now = c.clock->Now();
            if (now < due) {
                pictures.WaitFor(lock, Micro(std::min(due - now, kClockPoll)));
                continue;
            }
            // Behind even the picture after it: showing this one would only add to the lag.
            // The first of a segment is always shown: a rewind must bring the first frame back.
            if (!next->end && c.last_presented_generation == generation) {
                const PictureItem* after = pictures.Second();
                if (after && !after->end && c.DueLocked(after->frame.media_time) <= now) {
                    pictures.Take();
                    ++late_pictures_dropped;
                    continue;
                }
            }
        }
        PictureItem picture = pictures.Take();
        const bool monitor = c.segment.video_monitor;
        if (monitor && !picture.end) {
            Monitor(lock, picture.frame);
            continue;
        }
        lock.unlock();
        if (picture.end && monitor) {
            // The grabber has had the picture; the window shows it when it can.
            c.video_events->EndOfSegmentReached(generation);
        } else if (picture.end) {
            renderer_->EndOfStream(generation);
        } else {
            renderer_->Present(picture.frame);
        }
        lock.lock();
        if (!picture.end && generation == c.generation) {
            c.last_presented_time = picture.frame.media_time;
            c.last_presented_generation = generation;
        }
    }
}

}  // namespace platform::media
