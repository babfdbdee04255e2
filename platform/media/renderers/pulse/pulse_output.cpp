// Playing through the PulseAudio stream: writes tied to the output's epoch, flush, cork,
// drain, and the timing that tells how far playback has got.
#include "file/media_time.h"
#include "renderers/pulse/pulse_stream.h"

#include <pulse/rtclock.h>

#include <algorithm>

namespace platform::media {
namespace {

constexpr REFERENCE_TIME kUnitsPerMicrosecond = 10;
// The longest RefreshTiming waits for the server's answer.
constexpr int kTimingWaitMs = 100;
// Writes of up to this much wait for room for all of it (the renderer's pieces are 10 ms).
constexpr pa_usec_t kWholeWriteUsec = 20 * PA_USEC_PER_MSEC;

}  // namespace

void PulseStream::OnStreamRequest(pa_stream*, size_t, void* self) {
    pa_threaded_mainloop_signal(static_cast<PulseStream*>(self)->loop_, 0);
}

void PulseStream::OnStarted(pa_stream* stream, void* self) {
    auto* out = static_cast<PulseStream*>(self);
    out->loop_lock_.AssertHeld();
    out->flowing_ = true;
    // The last report was taken before the device reached the stream: from here the
    // position runs, so it is worth asking for an exact one at once.
    pa_operation* op = pa_stream_update_timing_info(stream, nullptr, nullptr);
    if (op) pa_operation_unref(op);
}

void PulseStream::OnUnderflow(pa_stream*, void* self) {
    auto* out = static_cast<PulseStream*>(self);
    out->loop_lock_.AssertHeld();
    out->flowing_ = false;
}

void PulseStream::OnDrained(pa_stream*, int success, void* self) {
    auto* out = static_cast<PulseStream*>(self);
    out->loop_lock_.AssertHeld();
    if (out->drain_) {
        pa_operation_unref(out->drain_);
        out->drain_ = nullptr;
    }
    void (*done)(void*) = out->drain_done_;
    void* context = out->drain_context_;
    out->drain_done_ = nullptr;
    if (success && done) done(context);
}

void PulseStream::OnOperationDone(pa_stream*, int, void* self) {
    pa_threaded_mainloop_signal(static_cast<PulseStream*>(self)->loop_, 0);
}

bool PulseStream::WriteBytesLocked(const std::uint8_t* bytes, size_t size, Epoch epoch) {
    while (size > 0) {
        if (epoch != epoch_ || !stream_ || pa_stream_get_state(stream_) != PA_STREAM_READY) return false;
        size_t writable = pa_stream_writable_size(stream_);
        if (writable == static_cast<size_t>(-1)) return false;
        // Up to kWholeWrite a piece goes in whole, not cut where the room ends: a null sink
        // clocks itself by the pieces it renders, each rounded down to a microsecond, and
        // odd ones made it run fast (by 100 ppm and more) and its timing reports scatter.
        if (writable == 0 || writable < std::min(size, pa_usec_to_bytes(kWholeWriteUsec, &spec_))) {
            pa_threaded_mainloop_wait(loop_);
            continue;
        }
        size_t frame = pa_frame_size(&spec_);
        size_t chunk = std::min(size, writable);
        if (chunk < size) chunk -= chunk % frame;
        if (chunk == 0) {
            pa_threaded_mainloop_wait(loop_);
            continue;
        }
        if (pa_stream_write(stream_, bytes, chunk, nullptr, 0, PA_SEEK_RELATIVE) < 0) return false;
        bytes += chunk;
        size -= chunk;
    }
    return true;
}

PulseOutput::Epoch PulseStream::CurrentEpoch() {
    Lock lock(*this);
    return epoch_;
}

bool PulseStream::Write(const void* samples, int frames, Epoch epoch) {
    if (frames <= 0) return true;
    if (epoch != CurrentEpoch()) return false;  // stale data must not reach the resampler either
    std::lock_guard<std::mutex> convert(convert_mutex_);
    int capacity = swr_get_out_samples(resampler_, frames);
    if (capacity < 0) return false;
    converted_.resize(static_cast<size_t>(capacity) * pa_frame_size(&spec_));
    std::uint8_t* out = converted_.data();
    const auto* in = static_cast<const std::uint8_t*>(samples);
    int produced = swr_convert(resampler_, &out, capacity, &in, frames);
    if (produced < 0) return false;
    Lock lock(*this);
    return WriteBytesLocked(converted_.data(), static_cast<size_t>(produced) * pa_frame_size(&spec_), epoch);
}

void PulseStream::FlushResampler() {
    std::lock_guard<std::mutex> convert(convert_mutex_);
    int capacity = swr_get_out_samples(resampler_, 0);
    if (capacity <= 0) return;
    converted_.resize(static_cast<size_t>(capacity) * pa_frame_size(&spec_));
    std::uint8_t* out = converted_.data();
    int produced = swr_convert(resampler_, &out, capacity, nullptr, 0);
    if (produced <= 0) return;
    Lock lock(*this);
    WriteBytesLocked(converted_.data(), static_cast<size_t>(produced) * pa_frame_size(&spec_), epoch_);
}

bool PulseStream::WriteSilence(REFERENCE_TIME duration, Epoch epoch) {
    if (duration <= 0) return true;
    const SampleCount frames = SamplesFromUnits(duration, static_cast<int>(spec_.rate));
    std::vector<std::uint8_t> zeros(static_cast<size_t>(frames) * pa_frame_size(&spec_));
    Lock lock(*this);
    return WriteBytesLocked(zeros.data(), zeros.size(), epoch);
}

void PulseStream::Flush() {
    {
        Lock lock(*this);
        ++epoch_;
        if (drain_) {
            pa_operation_cancel(drain_);
            pa_operation_unref(drain_);
            drain_ = nullptr;
        }
        drain_done_ = nullptr;
        pa_threaded_mainloop_signal(loop_, 0);
        if (stream_ && pa_stream_get_state(stream_) == PA_STREAM_READY) {
            flowing_ = false;
            // Data goes to the server on another path than commands: until the server has
            // done the flush, what is written next could be dropped with the old. Then the
            // timing: until it is fresh, the latency still counts what the flush dropped.
            WaitOperationLocked(pa_stream_flush(stream_, OnOperationDone, this));
            WaitOperationLocked(pa_stream_update_timing_info(stream_, OnOperationDone, this));
        }
    }
    std::lock_guard<std::mutex> convert(convert_mutex_);
    swr_close(resampler_);
    swr_init(resampler_);
}

void PulseStream::Cancel() {
    Lock lock(*this);
    ++epoch_;
    pa_threaded_mainloop_signal(loop_, 0);
}

void PulseStream::SetPaused(bool paused) {
    Lock lock(*this);
    if (paused == paused_) return;
    paused_ = paused;
    if (paused) {
        flowing_ = false;
        pa_gettimeofday(&paused_at_);
    }
    // While the server is away the state is kept for the stream made when it is back.
    if (!stream_ || pa_stream_get_state(stream_) != PA_STREAM_READY) return;
    pa_operation* op = pa_stream_cork(stream_, paused ? 1 : 0, nullptr, nullptr);
    if (op) pa_operation_unref(op);
    // The interpolated time must not run on past a cork; ask for fresh timing at once.
    op = pa_stream_update_timing_info(stream_, nullptr, nullptr);
    if (op) pa_operation_unref(op);
}

bool PulseStream::Paused() const {
    Lock lock(*this);
    return paused_;
}

void PulseStream::Drain(void (*done)(void* context), void* context) {
    Lock lock(*this);
    if (drain_) {
        pa_operation_cancel(drain_);
        pa_operation_unref(drain_);
        drain_ = nullptr;
    }
    drain_done_ = done;
    drain_context_ = context;
    if (stream_ && pa_stream_get_state(stream_) == PA_STREAM_READY) drain_ = pa_stream_drain(stream_, OnDrained, this);
    if (!drain_) {
        drain_done_ = nullptr;
        done(context);
    }
}

bool PulseStream::Failed() {
    Lock lock(*this);
    return !stream_ || pa_stream_get_state(stream_) != PA_STREAM_READY || !context_ ||
           pa_context_get_state(context_) != PA_CONTEXT_READY;
}

bool PulseStream::TimelineLocked(std::int64_t* heard_usec, std::int64_t* written_usec) {
    // Worked out here rather than by the library's own latency and time, which clamp the
    // position at the stream's start and never let it fall back: a sink that has rendered
    // ahead before the stream came (a null sink idles in blocks of up to two seconds) reaches
    // the stream's first sample only when that block is out, and the library then reports no
    // latency at all while the first sample is still a second away.
    // A lost stream's last report would run on as if the device still played it.
    if (!stream_ || pa_stream_get_state(stream_) != PA_STREAM_READY) return false;
    const pa_timing_info* timing = pa_stream_get_timing_info(stream_);
    if (!timing || timing->read_index_corrupt || timing->write_index_corrupt) return false;
    auto usec_of = [this](std::int64_t bytes) {
        return static_cast<std::int64_t>(
            pa_bytes_to_usec(static_cast<std::uint64_t>(std::max<std::int64_t>(0, bytes)), &spec_));
    };
    const std::int64_t read = usec_of(timing->read_index);
    // Negative while what the device plays is still ahead of the stream's first sample. A
    // report of a corked stream tells the device's latency without any of the stream in it
    // (the server took back what it had not played).
    std::int64_t heard = read;
    if (timing->playing || !paused_) heard -= static_cast<std::int64_t>(timing->sink_usec);
    // The device's own clock has run on since the report, whether or not it plays us yet,
    // up to a cork; until it plays us (or once it ran dry), it cannot have got past what it
    // had read.
    struct timeval until;
    if (!paused_) pa_gettimeofday(&until);
    else until = paused_at_;
    if (pa_timeval_cmp(&until, &timing->timestamp) > 0) {
        heard += static_cast<std::int64_t>(pa_timeval_diff(&until, &timing->timestamp));
        if (!flowing_) heard = std::min(heard, read);
    }
    *heard_usec = heard;
    *written_usec = usec_of(timing->write_index);
    return true;
}

bool PulseStream::Latency(REFERENCE_TIME* latency) {
    Lock lock(*this);
    std::int64_t heard = 0, written = 0;
    if (!TimelineLocked(&heard, &written)) return false;
    *latency = std::max<std::int64_t>(0, written - heard) * kUnitsPerMicrosecond;
    return true;
}

void PulseStream::RefreshTiming() {
    Lock lock(*this);
    if (!stream_ || pa_stream_get_state(stream_) != PA_STREAM_READY) return;
    pa_operation* op = pa_stream_update_timing_info(stream_, OnOperationDone, this);
    if (!op) return;
    // Never longer than kTimingWaitMs: a server slow to answer leaves the timing as it was
    // rather than hold up the decoder, or its stop.
    timing_wait_over_ = false;
    pa_time_event* timer = pa_context_rttime_new(
        context_, pa_rtclock_now() + static_cast<pa_usec_t>(kTimingWaitMs) * PA_USEC_PER_MSEC, OnTimingWaitOver, this);
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING && !timing_wait_over_ &&
           pa_stream_get_state(stream_) == PA_STREAM_READY)
        pa_threaded_mainloop_wait(loop_);
    if (timer) pa_threaded_mainloop_get_api(loop_)->time_free(timer);
    pa_operation_unref(op);
}

void PulseStream::OnTimingWaitOver(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
    auto* out = static_cast<PulseStream*>(self);
    out->timing_wait_over_ = true;
    pa_threaded_mainloop_signal(out->loop_, 0);
}

bool PulseStream::Position(REFERENCE_TIME* position) {
    Lock lock(*this);
    std::int64_t heard = 0, written = 0;
    if (!TimelineLocked(&heard, &written)) return false;
    *position = heard * kUnitsPerMicrosecond;
    return true;
}

bool PulseStream::Written(REFERENCE_TIME* written) {
    Lock lock(*this);
    std::int64_t heard = 0, end = 0;
    if (!TimelineLocked(&heard, &end)) return false;
    *written = end * kUnitsPerMicrosecond;
    return true;
}

bool PulseStream::Playing() {
    Lock lock(*this);
    if (!stream_ || paused_ || !flowing_ || pa_stream_get_state(stream_) != PA_STREAM_READY) return false;
    const pa_timing_info* timing = pa_stream_get_timing_info(stream_);
    return timing && timing->playing;
}

}  // namespace platform::media
