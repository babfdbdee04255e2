// The PulseAudio playback stream behind PulseOutput. All libpulse calls run under the
// threaded main loop's lock; waits use the loop's condition, which every callback signals.
// A server that goes away (a crash, an upgrade) is looked for again from the loop's own
// timer, and once it answers, a new stream at the same format takes the lost one's place.
#include "log/media_log.h"
#include "file/media_time.h"
#include "renderers/pulse/pulse_output.h"

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace platform::media {
namespace {

constexpr REFERENCE_TIME kUnitsPerMicrosecond = 10;
// What we ask the server to keep queued: enough to ride out a busy decoder, little enough
// that a seek is heard at once (a flush drops it anyway).
constexpr int kTargetLatencyMs = 150;
// Playback starts (and restarts after running dry) once this much is queued.
constexpr int kPrebufferMs = 30;
constexpr int kMaxServerChannels = 8;
// The longest RefreshTiming waits for the server's answer.
constexpr int kTimingWaitMs = 100;
// How often a lost server is looked for: an attempt costs a connect on a socket, nothing
// while the socket is not there.
constexpr int kRetryMs = 500;

class PulseStream final : public PulseOutput {
public:
    ~PulseStream() override;

    bool Start(const PcmFormat& input, const std::string& stream_name, int connect_timeout_ms,
               std::string* error);

    Generation CurrentGeneration() override;
    bool Write(const void* samples, int frames) override { return Write(samples, frames, CurrentGeneration()); }
    bool Write(const void* samples, int frames, Generation generation) override;
    bool WriteSilence(REFERENCE_TIME duration, Generation generation) override;
    void FlushResampler() override;
    void Flush() override;
    void Cancel() override;
    void SetPaused(bool paused) override;
    bool Paused() const override;
    void Drain(void (*done)(void* context), void* context) override;
    bool Latency(REFERENCE_TIME* latency) override;
    void RefreshTiming() override;
    bool Position(REFERENCE_TIME* position) override;
    bool Playing() override;
    bool Failed() override;
    int OutputRate() const override { return static_cast<int>(spec_.rate); }
    int OutputChannels() const override { return spec_.channels; }

private:
    class Lock {
    public:
        explicit Lock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
        ~Lock() { pa_threaded_mainloop_unlock(loop_); }

    private:
        pa_threaded_mainloop* loop_;
    };

    bool ConnectContext(int connect_timeout_ms, std::string* error);
    bool ReadServerFormat(std::string* error);
    bool ConnectStream(std::string* error);
    // Make the context or the stream and start its connection; under the loop's lock.
    bool NewContextLocked();
    bool NewStreamLocked();
    // Lets go of the stream and the context, with whatever was asked of them.
    void DropConnectionLocked();
    // The next attempt to find the server, or the end of one that is taking too long.
    void RetryLaterLocked(int delay_ms);
    bool OpenResampler(const PcmFormat& input, std::string* error);
    // Hands converted bytes to the server; under the loop's lock.
    bool WriteBytesLocked(const std::uint8_t* bytes, size_t size, Generation generation);
    // Where the device is in the stream, and where the end of what was written is, by the
    // server's last timing report; under the loop's lock.
    bool TimelineLocked(std::int64_t* heard_usec, std::int64_t* written_usec);
    void WaitOperationLocked(pa_operation* op);
    std::string ContextError() const;

    static void OnContextState(pa_context* context, void* self);
    static void OnStreamState(pa_stream* stream, void* self);
    static void OnStreamRequest(pa_stream* stream, size_t bytes, void* self);
    static void OnStarted(pa_stream* stream, void* self);
    static void OnUnderflow(pa_stream* stream, void* self);
    static void OnServerInfo(pa_context* context, const pa_server_info* info, void* self);
    static void OnDrained(pa_stream* stream, int success, void* self);
    static void OnOperationDone(pa_stream* stream, int success, void* self);
    static void OnConnectTimeout(pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv,
                                 void* self);
    static void OnTimingWaitOver(pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv, void* self);
    static void OnRetry(pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv, void* self);

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    pa_sample_spec spec_{};
    pa_channel_map map_{};
    bool server_info_ready_ = false;
    bool connect_timed_out_ = false;
    bool timing_wait_over_ = false;  // RefreshTiming's time is up; under the loop's lock
    std::string stream_name_;
    int connect_timeout_ms_ = 0;

    // The way back to a lost server; under the loop's lock.
    bool rejoin_ = false;              // opened: a lost server is looked for again
    pa_time_event* retry_ = nullptr;   // the next attempt, or the end of the one under way
    bool attempt_under_way_ = false;   // a new context or stream is connecting

    // Guarded by the loop's lock.
    Generation generation_ = 0;  // bumped by Flush, Cancel and a new stream: a waiting Write gives up
    bool paused_ = true;
    struct timeval paused_at_ {};  // when it was last corked, by the timing reports' clock
    bool flowing_ = false;      // between the server's "started" and "underflow"
    pa_operation* drain_ = nullptr;
    void (*drain_done_)(void*) = nullptr;
    void* drain_context_ = nullptr;

    std::mutex convert_mutex_;  // the resampler, used by Write and reset by Flush
    SwrContext* resampler_ = nullptr;
    int input_bytes_per_frame_ = 0;
    std::vector<std::uint8_t> converted_;
};

PulseStream::~PulseStream() {
    if (loop_) {
        {
            Lock lock(loop_);
            rejoin_ = false;
            if (retry_) pa_threaded_mainloop_get_api(loop_)->time_free(retry_);
            retry_ = nullptr;
            DropConnectionLocked();
        }
        pa_threaded_mainloop_stop(loop_);
        pa_threaded_mainloop_free(loop_);
    }
    swr_free(&resampler_);
}

void PulseStream::DropConnectionLocked() {
    if (drain_) {
        pa_operation_cancel(drain_);
        pa_operation_unref(drain_);
        drain_ = nullptr;
    }
    if (stream_) {
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_set_write_callback(stream_, nullptr, nullptr);
        pa_stream_set_started_callback(stream_, nullptr, nullptr);
        pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }
    if (context_) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }
    flowing_ = false;
}

void PulseStream::RetryLaterLocked(int delay_ms) {
    // By the wall clock: a retry a little early or late after the clock is set matters little.
    struct timeval at;
    pa_gettimeofday(&at);
    pa_timeval_add(&at, static_cast<pa_usec_t>(delay_ms) * PA_USEC_PER_MSEC);
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
    if (retry_)
        api->time_restart(retry_, &at);
    else
        retry_ = api->time_new(api, &at, OnRetry, this);
}

void PulseStream::OnRetry(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
    auto* out = static_cast<PulseStream*>(self);
    if (!out->rejoin_) return;
    out->DropConnectionLocked();
    if (out->attempt_under_way_) {
        // The server took the connection and never answered: try again later.
        out->attempt_under_way_ = false;
        out->RetryLaterLocked(kRetryMs);
        return;
    }
    // The attempt ends by this time unless the server answers first. A socket that is not
    // there fails it at once, inside the connect.
    out->attempt_under_way_ = true;
    out->RetryLaterLocked(out->connect_timeout_ms_);
    if (!out->NewContextLocked()) {
        out->attempt_under_way_ = false;
        out->RetryLaterLocked(kRetryMs);
    }
}

std::string PulseStream::ContextError() const {
    return context_ ? pa_strerror(pa_context_errno(context_)) : "no context";
}

void PulseStream::OnContextState(pa_context* context, void* self) {
    auto* out = static_cast<PulseStream*>(self);
    pa_threaded_mainloop_signal(out->loop_, 0);
    if (!out->rejoin_ || context != out->context_) return;
    const pa_context_state_t state = pa_context_get_state(context);
    if (!PA_CONTEXT_IS_GOOD(state)) {
        // The server went away, or is not back yet. The context is let go on the timer, not
        // inside its own callback.
        if (!out->attempt_under_way_)
            MediaLog(LogLevel::kWarning, "the sound server went away: the picture plays alone until it is back");
        out->attempt_under_way_ = false;
        out->RetryLaterLocked(kRetryMs);
    } else if (state == PA_CONTEXT_READY && out->attempt_under_way_ && !out->stream_ && !out->NewStreamLocked()) {
        out->attempt_under_way_ = false;
        out->RetryLaterLocked(kRetryMs);
    }
}

void PulseStream::OnStreamState(pa_stream* stream, void* self) {
    auto* out = static_cast<PulseStream*>(self);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    // A stream that failed will never drain: whoever waits for the end hears of it now.
    if (!PA_STREAM_IS_GOOD(state) && out->drain_done_) {
        void (*done)(void*) = out->drain_done_;
        out->drain_done_ = nullptr;
        done(out->drain_context_);
    }
    if (out->attempt_under_way_ && stream == out->stream_) {
        if (state == PA_STREAM_READY) {
            // Back. What was written to the lost stream is gone: a new generation tells the
            // writer that the next data starts a new run.
            out->attempt_under_way_ = false;
            pa_threaded_mainloop_get_api(out->loop_)->time_restart(out->retry_, nullptr);
            ++out->generation_;
            out->flowing_ = false;
            // Held or played as the graph is now, whatever it was when the stream was made.
            pa_operation* op = pa_stream_cork(stream, out->paused_ ? 1 : 0, nullptr, nullptr);
            if (op) pa_operation_unref(op);
            MediaLog(LogLevel::kInfo, "the sound server is back: the sound joins the picture");
        } else if (!PA_STREAM_IS_GOOD(state)) {
            out->attempt_under_way_ = false;
            out->RetryLaterLocked(kRetryMs);
        }
    }
    pa_threaded_mainloop_signal(out->loop_, 0);
}

void PulseStream::OnStreamRequest(pa_stream*, size_t, void* self) {
    pa_threaded_mainloop_signal(static_cast<PulseStream*>(self)->loop_, 0);
}

void PulseStream::OnStarted(pa_stream* stream, void* self) {
    static_cast<PulseStream*>(self)->flowing_ = true;
    // The last report was taken before the device reached the stream: from here the
    // position runs, so it is worth asking for an exact one at once.
    pa_operation* op = pa_stream_update_timing_info(stream, nullptr, nullptr);
    if (op) pa_operation_unref(op);
}

void PulseStream::OnUnderflow(pa_stream*, void* self) {
    static_cast<PulseStream*>(self)->flowing_ = false;
}

void PulseStream::OnServerInfo(pa_context*, const pa_server_info* info, void* self) {
    auto* out = static_cast<PulseStream*>(self);
    if (info) {
        out->spec_ = info->sample_spec;
        out->map_ = info->channel_map;
        out->server_info_ready_ = true;
    }
    pa_threaded_mainloop_signal(out->loop_, 0);
}

void PulseStream::OnConnectTimeout(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
    auto* out = static_cast<PulseStream*>(self);
    out->connect_timed_out_ = true;
    pa_threaded_mainloop_signal(out->loop_, 0);
}

void PulseStream::OnDrained(pa_stream*, int success, void* self) {
    auto* out = static_cast<PulseStream*>(self);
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

void PulseStream::WaitOperationLocked(pa_operation* op) {
    if (!op) return;
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_threaded_mainloop_wait(loop_);
    pa_operation_unref(op);
}

bool PulseStream::NewContextLocked() {
    // A new context reads the server's address (PULSE_SERVER and the client's configuration)
    // anew: a server that came back elsewhere is found too.
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "pictorn");
    if (!context_) return false;
    pa_context_set_state_callback(context_, OnContextState, this);
    // No autospawn: a machine without a sound server plays video alone, it does not start one.
    return pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
}

bool PulseStream::ConnectContext(int connect_timeout_ms, std::string* error) {
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
    if (!NewContextLocked()) {
        *error = context_ ? "cannot connect to the sound server: " + ContextError()
                          : "cannot create a PulseAudio context";
        return false;
    }
    pa_time_event* timer = pa_context_rttime_new(
        context_, pa_rtclock_now() + static_cast<pa_usec_t>(connect_timeout_ms) * PA_USEC_PER_MSEC,
        OnConnectTimeout, this);
    bool ready = false;
    for (;;) {
        pa_context_state_t state = pa_context_get_state(context_);
        if (state == PA_CONTEXT_READY) {
            ready = true;
            break;
        }
        if (!PA_CONTEXT_IS_GOOD(state)) {
            *error = "the sound server does not answer: " + ContextError();
            break;
        }
        if (connect_timed_out_) {
            *error = "the sound server did not answer within " + std::to_string(connect_timeout_ms) + " ms";
            break;
        }
        pa_threaded_mainloop_wait(loop_);
    }
    if (timer) api->time_free(timer);
    return ready;
}

bool PulseStream::ReadServerFormat(std::string* error) {
    WaitOperationLocked(pa_context_get_server_info(context_, OnServerInfo, this));
    if (!server_info_ready_ || !pa_sample_spec_valid(&spec_)) {
        *error = "the sound server did not tell its sample format";
        return false;
    }
    spec_.format = PA_SAMPLE_FLOAT32NE;
    if (spec_.channels > kMaxServerChannels) spec_.channels = kMaxServerChannels;
    if (!pa_channel_map_valid(&map_) || map_.channels != spec_.channels)
        pa_channel_map_init_auto(&map_, spec_.channels, PA_CHANNEL_MAP_DEFAULT);
    return true;
}

bool PulseStream::NewStreamLocked() {
    stream_ = pa_stream_new(context_, stream_name_.c_str(), &spec_, &map_);
    if (!stream_) return false;
    pa_stream_set_state_callback(stream_, OnStreamState, this);
    pa_stream_set_write_callback(stream_, OnStreamRequest, this);
    pa_stream_set_started_callback(stream_, OnStarted, this);
    pa_stream_set_underflow_callback(stream_, OnUnderflow, this);

    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(kTargetLatencyMs * PA_USEC_PER_MSEC, &spec_));
    attr.prebuf = static_cast<uint32_t>(pa_usec_to_bytes(kPrebufferMs * PA_USEC_PER_MSEC, &spec_));
    attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(-1);
    // Corked until the graph runs (a stream made again while it runs plays at once); timing
    // kept current and interpolated in between, so the position can serve as a clock.
    auto flags = static_cast<pa_stream_flags_t>((paused_ ? PA_STREAM_START_CORKED : PA_STREAM_NOFLAGS) |
                                                PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                                                PA_STREAM_ADJUST_LATENCY);
    return pa_stream_connect_playback(stream_, nullptr, &attr, flags, nullptr, nullptr) >= 0;
}

bool PulseStream::ConnectStream(std::string* error) {
    if (!NewStreamLocked()) {
        *error = (stream_ ? "cannot connect the playback stream: " : "cannot create a playback stream: ") +
                 ContextError();
        return false;
    }
    for (;;) {
        pa_stream_state_t state = pa_stream_get_state(stream_);
        if (state == PA_STREAM_READY) return true;
        if (!PA_STREAM_IS_GOOD(state)) {
            *error = "the playback stream failed: " + ContextError();
            return false;
        }
        pa_threaded_mainloop_wait(loop_);
    }
}

bool PulseStream::OpenResampler(const PcmFormat& input, std::string* error) {
    AVChannelLayout in_layout{};
    AVChannelLayout out_layout{};
    av_channel_layout_default(&in_layout, input.channels);
    av_channel_layout_default(&out_layout, spec_.channels);
    AVSampleFormat in_format = input.sample == PcmSample::kS16 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLT;
    int rc = swr_alloc_set_opts2(&resampler_, &out_layout, AV_SAMPLE_FMT_FLT, static_cast<int>(spec_.rate),
                                 &in_layout, in_format, input.sample_rate, 0, nullptr);
    av_channel_layout_uninit(&in_layout);
    av_channel_layout_uninit(&out_layout);
    if (rc < 0 || swr_init(resampler_) < 0) {
        *error = "cannot convert " + std::to_string(input.sample_rate) + " Hz, " +
                 std::to_string(input.channels) + " channels to the server's format";
        return false;
    }
    input_bytes_per_frame_ = input.channels * (input.sample == PcmSample::kS16 ? 2 : 4);
    return true;
}

bool PulseStream::Start(const PcmFormat& input, const std::string& stream_name, int connect_timeout_ms,
                        std::string* error) {
    if (input.sample_rate <= 0 || input.channels <= 0 || input.channels > kMaxServerChannels) {
        *error = "unsupported input format";
        return false;
    }
    loop_ = pa_threaded_mainloop_new();
    if (!loop_) {
        *error = "cannot create the PulseAudio main loop";
        return false;
    }
    if (pa_threaded_mainloop_start(loop_) < 0) {
        pa_threaded_mainloop_free(loop_);
        loop_ = nullptr;
        *error = "cannot start the PulseAudio main loop";
        return false;
    }
    stream_name_ = stream_name;
    connect_timeout_ms_ = connect_timeout_ms;
    {
        Lock lock(loop_);
        if (!ConnectContext(connect_timeout_ms, error) || !ReadServerFormat(error) || !ConnectStream(error))
            return false;
        rejoin_ = true;
    }
    return OpenResampler(input, error);
}

bool PulseStream::WriteBytesLocked(const std::uint8_t* bytes, size_t size, Generation generation) {
    while (size > 0) {
        if (generation != generation_ || !stream_ || pa_stream_get_state(stream_) != PA_STREAM_READY) return false;
        size_t writable = pa_stream_writable_size(stream_);
        if (writable == static_cast<size_t>(-1)) return false;
        if (writable == 0) {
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

Generation PulseStream::CurrentGeneration() {
    Lock lock(loop_);
    return generation_;
}

bool PulseStream::Write(const void* samples, int frames, Generation generation) {
    if (frames <= 0) return true;
    if (generation != CurrentGeneration()) return false;  // stale data must not reach the resampler either
    std::lock_guard<std::mutex> convert(convert_mutex_);
    int capacity = swr_get_out_samples(resampler_, frames);
    if (capacity < 0) return false;
    converted_.resize(static_cast<size_t>(capacity) * pa_frame_size(&spec_));
    std::uint8_t* out = converted_.data();
    const auto* in = static_cast<const std::uint8_t*>(samples);
    int produced = swr_convert(resampler_, &out, capacity, &in, frames);
    if (produced < 0) return false;
    Lock lock(loop_);
    return WriteBytesLocked(converted_.data(), static_cast<size_t>(produced) * pa_frame_size(&spec_), generation);
}

void PulseStream::FlushResampler() {
    std::lock_guard<std::mutex> convert(convert_mutex_);
    int capacity = swr_get_out_samples(resampler_, 0);
    if (capacity <= 0) return;
    converted_.resize(static_cast<size_t>(capacity) * pa_frame_size(&spec_));
    std::uint8_t* out = converted_.data();
    int produced = swr_convert(resampler_, &out, capacity, nullptr, 0);
    if (produced <= 0) return;
    Lock lock(loop_);
    WriteBytesLocked(converted_.data(), static_cast<size_t>(produced) * pa_frame_size(&spec_), generation_);
}

bool PulseStream::WriteSilence(REFERENCE_TIME duration, Generation generation) {
    if (duration <= 0) return true;
    std::uint64_t frames = static_cast<std::uint64_t>(SamplesFromUnits(duration, static_cast<int>(spec_.rate)));
    std::vector<std::uint8_t> zeros(frames * pa_frame_size(&spec_));
    Lock lock(loop_);
    return WriteBytesLocked(zeros.data(), zeros.size(), generation);
}

void PulseStream::Flush() {
    {
        Lock lock(loop_);
        ++generation_;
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
    Lock lock(loop_);
    ++generation_;
    pa_threaded_mainloop_signal(loop_, 0);
}

void PulseStream::SetPaused(bool paused) {
    Lock lock(loop_);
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
    Lock lock(loop_);
    return paused_;
}

void PulseStream::Drain(void (*done)(void* context), void* context) {
    Lock lock(loop_);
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
    Lock lock(loop_);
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
        return static_cast<std::int64_t>(pa_bytes_to_usec(static_cast<std::uint64_t>(std::max<std::int64_t>(0, bytes)), &spec_));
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
    Lock lock(loop_);
    std::int64_t heard = 0, written = 0;
    if (!TimelineLocked(&heard, &written)) return false;
    *latency = std::max<std::int64_t>(0, written - heard) * kUnitsPerMicrosecond;
    return true;
}

void PulseStream::RefreshTiming() {
    Lock lock(loop_);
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
    Lock lock(loop_);
    std::int64_t heard = 0, written = 0;
    if (!TimelineLocked(&heard, &written)) return false;
    *position = std::max<std::int64_t>(0, heard) * kUnitsPerMicrosecond;
    return true;
}

bool PulseStream::Playing() {
    Lock lock(loop_);
    if (!stream_ || paused_ || !flowing_ || pa_stream_get_state(stream_) != PA_STREAM_READY) return false;
    const pa_timing_info* timing = pa_stream_get_timing_info(stream_);
    return timing && timing->playing;
}

}  // namespace

std::unique_ptr<PulseOutput> PulseOutput::Open(const PcmFormat& input, const std::string& stream_name,
                                               int connect_timeout_ms, std::string* error) {
    std::string ignored;
    if (!error) error = &ignored;
    auto output = std::make_unique<PulseStream>();
    if (!output->Start(input, stream_name, connect_timeout_ms, error)) return nullptr;
    return output;
}

}  // namespace platform::media
