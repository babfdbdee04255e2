#include "engine/video_scheduler.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>

#include "media.h"

namespace platform::media {

namespace {

// An audio clock is read, not signalled: a picture's time is watched in waits this short.
constexpr REFERENCE_TIME kClockPoll = 200000;  // 20 ms

std::chrono::microseconds Micro(REFERENCE_TIME units) { return std::chrono::microseconds(units / 10 + 1); }

std::atomic<long long> late_pictures_dropped{0};

}  // namespace

long long LatePicturesDropped() { return late_pictures_dropped; }

VideoScheduler::VideoScheduler(EngineContext* context)
    : context_(*context), renderer_(context->playback->video_renderer.get()) {}

VideoScheduler::~VideoScheduler() {
    if (thread_.joinable()) thread_.join();
}

void VideoScheduler::Start() { thread_ = std::thread(&VideoScheduler::ThreadMain, this); }

void VideoScheduler::ThreadMain() {
    pthread_setname_np(pthread_self(), "pictorn-video");
    EngineContext& c = context_;
    StampedQueue<PictureItem>& pictures = c.pictures;
    std::unique_lock<std::mutex> lock(c.mutex);
    for (;;) {
        PictureItem* next = pictures.WaitFront(lock);
        if (!next) return;
        const Generation generation = pictures.FrontGeneration();
        if (c.state != State_Running) {
            pictures.WaitUntil(lock, [&] { return c.quit || c.state == State_Running || c.generation != generation; });
            continue;
        }
        if (!c.segment.frames_mode && !next->at_once && (!next->end || next->last_until >= 0)) {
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
        const bool watch_only = c.segment.video_watch_only;
        lock.unlock();
        if (picture.end && watch_only) {
            // The grabber has had the picture; the window shows it when it can.
            c.video_events->EndOfSegmentReached(generation);
        } else if (picture.end) {
            renderer_->EndOfStream(generation);
        } else {
            picture.frame.watch_only = watch_only;
            renderer_->Present(picture.frame);
        }
        lock.lock();
        if (!picture.end && generation == c.generation) {
            // A picture shown ahead of its time is not where playback is.
            c.last_presented_time =
                picture.at_once ? std::min(picture.frame.media_time, c.segment.start_time) : picture.frame.media_time;
            c.last_presented_generation = generation;
        }
    }
}

}  // namespace platform::media
