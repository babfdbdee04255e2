// The audio renderer. Buffers are laid end to end on the output in the time line of their
// due times: a gap becomes silence, an overlap or a late start is cut off, so a place in the
// output's own time line and its due time differ by one constant from one such cut to the
// next. The due time of the sample being heard is the output's position plus that constant:
// what the clock (AudioClock) reads while sound flows. While the
// sound server is away the clock runs on with the system's; the stream made when it is back
// starts a new run, which joins the clock as any other does.
#include "renderers/pulse/pulse_audio_renderer.h"
#include "file/media_time.h"
#include "log/media_log.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "renderers/pulse/audio_clock.h"
#include "renderers/pulse/pulse_output.h"
#include "thread_annotations.h"

namespace platform::media {
namespace {

// Buffers go out in pieces of about this length, so the clock's book keeping never lags the
// output by more.
constexpr REFERENCE_TIME kChunk = 100000;  // 10 ms
// The most a new segment is timed ahead for the output to start its sound.
constexpr REFERENCE_TIME kMaxStartDelay = 1000000;  // 100 ms
// How long Connect waits for a sound server before the graph goes on without sound.
constexpr int kConnectTimeoutMs = 1500;

// Runs reports on a thread of the renderer's own, so that the graph never hears from inside
// the sound server's callbacks.
class Reporter {
public:
    Reporter() : thread_([this] { Run(); }) {}
    ~Reporter() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    void Post(std::function<void()> task) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        changed_.notify_all();
    }

private:
    void Run() {
        pthread_setname_np(pthread_self(), "pictorn-sound");
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return quit_ || !tasks_.empty(); });
            if (tasks_.empty()) return;
            auto task = std::move(tasks_.front());
            tasks_.pop_front();
            lock.unlock();
            task();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> tasks_;
    bool quit_ = false;
    std::thread thread_;
};

class PulseAudioRenderer final : public AudioRenderer, public ReferenceClock {
public:
    ~PulseAudioRenderer() override;

    HRESULT Connect(const AudioFormat& format, RendererEvents* events) override;
    HRESULT Write(const AudioBuffer& buffer) override;
    ReferenceClock* Clock() override { return output_ ? this : nullptr; }
    REFERENCE_TIME StartDelay() override;
    void Run() override;
    void Pause() override;
    void Stop() override;
    void Flush(Generation generation) override;
    void EndOfStream(Generation generation) override;

    REFERENCE_TIME Now() override;

private:
    static void OnDrained(void* self);
    // Tells the graph that `generation` has been heard, once: by the drain or by the clock.
    bool ReportEnd(Generation generation);
    // On the reporter's thread, once the server says everything queued was played.
    void EndHeard(Generation generation);
    // On the reporter's thread: reports the end once the clock is past the last sample.
    void WatchForEnd(Generation generation);
    // Hands `frames` frames (silence when `samples` is null) to the output in small pieces,
    // advancing the book keeping with each. False once flushed or failed: the graph's
    // `generation` or the output's `epoch` has moved on.
    bool Emit(const std::int16_t* samples, SampleCount frames, PulseOutput::Epoch epoch, Generation generation);
    SampleCount Frames(REFERENCE_TIME duration) const { return SamplesFromUnits(duration, format_.sample_rate); }
    REFERENCE_TIME Duration(SampleCount frames) const { return UnitsFromSamples(frames, format_.sample_rate); }

    AudioFormat format_;
    RendererEvents* events_ = nullptr;
    std::unique_ptr<PulseOutput> output_;
    std::unique_ptr<Reporter> reporter_;

    // The clock's state is under the lock with the rest: Now reads the clock from any thread.
    threads::Mutex mutex_;
    Generation generation_ GUARDED_BY(mutex_) = 0;
    bool stopped_ GUARDED_BY(mutex_) = false;              // the graph stopped: nothing is written until it runs
    bool continuing_ GUARDED_BY(mutex_) = false;           // the next buffer follows on what was written
    PulseOutput::Epoch run_epoch_ GUARDED_BY(mutex_) = 0;  // the output's epoch the run was written in
    REFERENCE_TIME end_due_ GUARDED_BY(mutex_) = 0;        // due time of the sample after the last one written
    // Due time of the output's position 0: the sample at position p is due at due_base_ + p.
    // Set where a run starts or is cut, by the output's write position then; writes that follow
    // on leave it be. (The end of what was written less the latency would not do: a write
    // counts in the latency before its buffer counts in end_due_.)
    REFERENCE_TIME due_base_ GUARDED_BY(mutex_) = 0;
    AudioClock clock_ GUARDED_BY(mutex_);
    Generation draining_ GUARDED_BY(mutex_) = 0;
    bool drain_pending_ GUARDED_BY(mutex_) = false;

    std::atomic<Generation> drain_generation_{0};  // of the drain requested last, for its callback
};

PulseAudioRenderer::~PulseAudioRenderer() {
    {
        threads::MutexLock lock(mutex_);
        drain_pending_ = false;  // a watch for the end gives up
    }
    if (output_) output_->Flush();  // no drain callback after this
    reporter_.reset();
    output_.reset();
}

HRESULT PulseAudioRenderer::Connect(const AudioFormat& format, RendererEvents* events) {
    if (format.sample_rate <= 0 || format.channels < 1 || format.channels > 2) return VFW_E_TYPE_NOT_ACCEPTED;
    format_ = format;
    events_ = events;
    std::string error;
    output_ =
        PulseOutput::Open({format.sample_rate, format.channels, PcmSample::kS16}, "Pictorn", kConnectTimeoutMs, &error);
    if (!output_) {
        MediaLog(LogLevel::kWarning, "audio renderer: %s", error.c_str());
        return VFW_E_NO_AUDIO_HARDWARE;
    }
    reporter_ = std::make_unique<Reporter>();
    return S_OK;
}

REFERENCE_TIME PulseAudioRenderer::Now() {
    const REFERENCE_TIME system = SystemClock().Now();
    // The output is asked outside our lock: Write asks it inside.
    REFERENCE_TIME position = 0;
    HeardSound sound;
    sound.flowing = output_ && output_->Playing() && output_->Position(&position);
    sound.can_start = output_ && !output_->Paused() && !output_->Failed();
    threads::MutexLock lock(mutex_);
    sound.flowing = sound.flowing && continuing_;
    sound.due = due_base_ + position;
    return clock_.Read(system, sound);
}

REFERENCE_TIME PulseAudioRenderer::StartDelay() {
    REFERENCE_TIME latency = 0;
    if (!output_ || !output_->Latency(&latency)) return 0;
    {
        // While sound is queued the latency counts it: not what a new run would wait.
        threads::MutexLock lock(mutex_);
        if (continuing_) return 0;
    }
    return std::min(latency, kMaxStartDelay);
}

HRESULT PulseAudioRenderer::Write(const AudioBuffer& buffer) {
    if (!output_) return VFW_E_NOT_CONNECTED;
    const int channels = format_.channels;
    const SampleCount frames = static_cast<SampleCount>(buffer.samples.size()) / channels;
    if (frames == 0) return S_OK;
    SampleCount skip = 0;
    REFERENCE_TIME silence = 0;
    PulseOutput::Epoch epoch;
    REFERENCE_TIME latency = 0;
    bool starts_run;
    {
        threads::MutexLock lock(mutex_);
        if (stopped_ || buffer.generation < generation_) return S_FALSE;
        // Taken before anything that may wait: a stop or flush meanwhile moves the output's
        // epoch on, and what this buffer still writes is refused instead of filling a corked
        // stream that nobody will drain.
        epoch = output_->CurrentEpoch();
        // The output moved on by itself (a new stream once the server was back): what was
        // written is gone with the old one.
        if (epoch != run_epoch_) continuing_ = false;
        starts_run = !continuing_;
    }
    // A run's first sample is placed by the device's timing as it is now: a report from
    // before the stream was started or flushed, or none yet on a busy server, would place
    // it as if the device played at once, which one that rendered ahead does not.
    if (starts_run) output_->RefreshTiming();
    output_->Latency(&latency);
    // Only this thread writes: nothing is added to the output between here and the Emit below.
    REFERENCE_TIME written = 0;
    output_->Written(&written);
    const REFERENCE_TIME now = Now();
    {
        threads::MutexLock lock(mutex_);
        if (stopped_ || buffer.generation < generation_) return S_FALSE;
        // Ran dry: what was written is all heard, so this starts a new run.
        if (continuing_ && end_due_ < now) continuing_ = false;
        REFERENCE_TIME start;  // due time at which this buffer's first sample will be heard
        if (!continuing_) {
            // First buffer of a run: it is heard after what the device still holds, or
            // once it has played out what it rendered before the run came.
            start = now + latency;
            run_epoch_ = epoch;
            clock_.StartRun(start, SystemClock().Now() + latency);
        } else if (clock_.Joining() && now + latency - end_due_ > kAudioTolerance) {
            // The run started late: from here on its sound is heard when due, and what
            // there was no time for is left out.
            start = now + latency;
        } else {
            start = end_due_;
        }
        REFERENCE_TIME gap = buffer.due - start;
        if (!continuing_ && gap > 0) {
            silence = gap;
        } else if (continuing_ && gap > kAudioTolerance) {
            silence = gap;
        } else if (gap < -kAudioTolerance || (!continuing_ && gap < 0)) {
            skip = Frames(-gap);
            if (skip >= frames) {
                // Wholly late. A run the device had no time for at all still ends when due.
                if (!continuing_) end_due_ = buffer.due + Duration(frames);
                return S_FALSE;
            }
        }
        if (!continuing_ || silence || skip) {
            end_due_ = start;
            due_base_ = start - written;
        }
        continuing_ = true;
    }
    if (!Emit(nullptr, Frames(silence), epoch, buffer.generation)) return S_FALSE;
    if (!Emit(buffer.samples.data() + skip * channels, frames - skip, epoch, buffer.generation)) return S_FALSE;
    return S_OK;
}

bool PulseAudioRenderer::Emit(const std::int16_t* samples, SampleCount frames, PulseOutput::Epoch epoch,
                              Generation generation) {
    const SampleCount chunk = std::max<SampleCount>(1, Frames(kChunk));
    for (SampleCount at = 0; at < frames; at += chunk) {
        {
            threads::MutexLock lock(mutex_);
            if (stopped_ || generation < generation_) return false;
        }
        const SampleCount n = std::min(chunk, frames - at);
        const bool written = samples ? output_->Write(samples + at * format_.channels, static_cast<int>(n), epoch)
                                     : output_->WriteSilence(Duration(n), epoch);
        if (!written) return false;
        // Counted once handed over, so that "end minus latency" never runs ahead of the sound.
        threads::MutexLock lock(mutex_);
        end_due_ += Duration(n);
    }
    return true;
}

// The graph flushes before it runs or pauses again after a stop, so what was on its way
// when it stopped is refused by its generation from here on.
void PulseAudioRenderer::Run() {
    {
        threads::MutexLock lock(mutex_);
        stopped_ = false;
    }
    if (output_) output_->SetPaused(false);
}

void PulseAudioRenderer::Pause() {
    {
        threads::MutexLock lock(mutex_);
        stopped_ = false;
    }
    if (output_) output_->SetPaused(true);
}

void PulseAudioRenderer::Stop() {
    if (!output_) return;
    {
        threads::MutexLock lock(mutex_);
        stopped_ = true;
        continuing_ = false;
        clock_.ForgetRun();
        drain_pending_ = false;
    }
    output_->SetPaused(true);
    output_->Flush();
}

void PulseAudioRenderer::Flush(Generation generation) {
    if (!output_) return;
    {
        threads::MutexLock lock(mutex_);
        generation_ = std::max(generation_, generation);
        continuing_ = false;
        clock_.ForgetRun();
        drain_pending_ = false;
    }
    output_->Flush();
}

bool PulseAudioRenderer::ReportEnd(Generation generation) {
    {
        threads::MutexLock lock(mutex_);
        if (!drain_pending_ || draining_ != generation || draining_ < generation_) return false;
        drain_pending_ = false;
    }
    events_->EndOfSegmentReached(generation);
    return true;
}

void PulseAudioRenderer::OnDrained(void* self) {
    // Called with the output's lock held, which Write takes inside ours: look at our state
    // on the reporter's thread.
    auto* renderer = static_cast<PulseAudioRenderer*>(self);
    Generation generation = renderer->drain_generation_.load();
    renderer->reporter_->Post([renderer, generation] { renderer->EndHeard(generation); });
}

void PulseAudioRenderer::EndHeard(Generation generation) {
    // The server has played all it had. A run the device had no time for at all left it
    // nothing, and drains at once: its end is still when the clock passes it, which the
    // watch tells. A stream that failed ends now.
    REFERENCE_TIME end;
    {
        threads::MutexLock lock(mutex_);
        end = end_due_;
    }
    if (output_->Failed() || Now() >= end) ReportEnd(generation);
}

void PulseAudioRenderer::WatchForEnd(Generation generation) {
    // The server acknowledges a drain only once its device has taken the last sample, on a
    // null sink a block or two after it was due. By the clock, which follows the sound, the
    // end is when the clock passes the due time of the last sample written.
    for (;;) {
        REFERENCE_TIME end;
        {
            threads::MutexLock lock(mutex_);
            if (!drain_pending_ || draining_ != generation) return;
            end = end_due_;
        }
        if (Now() >= end) {
            ReportEnd(generation);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void PulseAudioRenderer::EndOfStream(Generation generation) {
    if (!output_) return;
    {
        threads::MutexLock lock(mutex_);
        if (generation < generation_) return;
        draining_ = generation;
        drain_pending_ = true;
    }
    output_->FlushResampler();
    drain_generation_ = generation;
    output_->Drain(&PulseAudioRenderer::OnDrained, this);
    reporter_->Post([this, generation] { WatchForEnd(generation); });
}

}  // namespace

std::unique_ptr<AudioRenderer> CreatePulseAudioRenderer() { return std::make_unique<PulseAudioRenderer>(); }

}  // namespace platform::media
