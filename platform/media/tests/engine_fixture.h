// What the tests of the engine's threads share: an EngineContext over a Playback with no file,
// renderers that record what reaches them, a clock that moves only when the test moves it,
// and the filler's side of the queues.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/engine_context.h"

namespace platform::media {

class ManualClock : public ReferenceClock {
public:
    REFERENCE_TIME Now() override { return now_.load(); }
    void Set(REFERENCE_TIME now) { now_ = now; }

private:
    std::atomic<REFERENCE_TIME> now_{10000000000};
};

// What a renderer was told, in order, and on which clock time.
struct Recorded {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<VideoFrame> frames;
    std::vector<REFERENCE_TIME> frames_at;
    std::vector<AudioBuffer> buffers;
    std::vector<Generation> ends;  // EndOfStream
    std::vector<REFERENCE_TIME> ends_at;
    std::vector<Generation> segment_ends;  // EndOfSegmentReached, as the graph hears it

    // Waits (a minute at most) until `done` holds, with the lock.
    bool WaitUntil(const std::function<bool()>& done) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::minutes(1), done);
    }
    template <typename Change>
    void Note(Change change) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            change();
        }
        changed.notify_all();
    }
};

class RecordingVideoRenderer : public VideoRenderer {
public:
    RecordingVideoRenderer(Recorded* recorded, ReferenceClock* clock) : recorded_(recorded), clock_(clock) {}
    HRESULT Connect(const VideoFormat&, RendererEvents*) override { return S_OK; }
    void Present(const VideoFrame& frame) override {
        const REFERENCE_TIME at = clock_->Now();
        recorded_->Note([&] {
            recorded_->frames.push_back(frame);
            recorded_->frames_at.push_back(at);
        });
    }
    bool ShownSize(int*, int*) override { return false; }
    VideoWindow* ConnectedWindow() override { return nullptr; }
    void Run() override {}
    void Pause() override {}
    void Stop() override {}
    void Flush(Generation) override {}
    void EndOfStream(Generation generation) override {
        const REFERENCE_TIME at = clock_->Now();
        recorded_->Note([&] {
            recorded_->ends.push_back(generation);
            recorded_->ends_at.push_back(at);
        });
    }

private:
    Recorded* recorded_;
    ReferenceClock* clock_;
};

class RecordingAudioRenderer : public AudioRenderer {
public:
    explicit RecordingAudioRenderer(Recorded* recorded) : recorded_(recorded) {}
    HRESULT Connect(const AudioFormat&, RendererEvents*) override { return S_OK; }
    HRESULT Write(const AudioBuffer& buffer) override {
        recorded_->Note([&] { recorded_->buffers.push_back(buffer); });
        return S_OK;
    }
    REFERENCE_TIME StartDelay() override { return 0; }
    ReferenceClock* Clock() override { return nullptr; }
    void Run() override {}
    void Pause() override {}
    void Stop() override {}
    void Flush(Generation) override {}
    void EndOfStream(Generation generation) override {
        recorded_->Note([&] { recorded_->ends.push_back(generation); });
    }

private:
    Recorded* recorded_;
};

class RecordingEvents : public RendererEvents {
public:
    explicit RecordingEvents(Recorded* recorded) : recorded_(recorded) {}
    void EndOfSegmentReached(Generation generation) override {
        recorded_->Note([&] { recorded_->segment_ends.push_back(generation); });
    }
    void UserAbort() override {}
    void RenderError(HRESULT) override {}

private:
    Recorded* recorded_;
};

// An engine's shared data with the graph running segment 1 from media time 0; the thread under
// test is started by the test and let go (the engine quits) at the end.
class EngineFixture : public ::testing::Test {
protected:
    EngineFixture() {
        context_.playback = std::make_unique<Playback>();
        context_.clock = &clock_;
        context_.video_events = &events_;
        context_.state = State_Running;
        context_.generation = 1;
        context_.segment.generation = 1;
        context_.segment.stop_time = 100 * kSecond;
        context_.segment.stop_frame = 1000;
        context_.pictures.Flush(16);
        context_.sound.Flush(16);
    }
    // Quits the engine: every thread under test stops at its next look.
    void Quit() {
        {
            std::lock_guard<std::mutex> lock(context_.mutex);
            context_.quit = true;
            ++context_.generation;
        }
        context_.WakeAll();
    }
    // A seek: segment `generation` from `start_time`, its clock base not yet fixed.
    void NewSegment(Generation generation, REFERENCE_TIME start_time, bool frames_mode = false) {
        {
            std::lock_guard<std::mutex> lock(context_.mutex);
            context_.generation = generation;
            context_.segment.generation = generation;
            context_.segment.start_time = start_time;
            context_.segment.frames_mode = frames_mode;
            context_.base_set = false;
        }
        context_.WakeAll();
    }
    void PushPicture(PictureItem picture, Generation generation = 1) {
        std::unique_lock<std::mutex> lock(context_.mutex);
        ASSERT_TRUE(context_.pictures.Push(lock, generation, std::move(picture)));
    }
    // The base of the segment's clock, once its first due time was asked for.
    REFERENCE_TIME WaitForBase() {
        for (int i = 0; i < 60000; ++i) {
            {
                std::lock_guard<std::mutex> lock(context_.mutex);
                if (context_.base_set) return context_.base;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ADD_FAILURE() << "no due time was ever asked for";
        return 0;
    }

    static constexpr REFERENCE_TIME kSecond = 10000000;
    ManualClock clock_;
    Recorded recorded_;
    RecordingEvents events_{&recorded_};
    EventQueue event_queue_;
    EngineContext context_{&event_queue_};
};

}  // namespace platform::media
