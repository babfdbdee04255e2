// Finding the sound server and making the playback stream. A server that goes away (a
// crash, an upgrade) is looked for again from the loop's own timer, and once it answers, a
// new stream at the same format takes the lost one's place.
#include "log/media_log.h"
#include "renderers/pulse/pulse_stream.h"

#include <pulse/rtclock.h>

#include <cstdlib>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

namespace platform::media {
namespace {

// What we ask the server to keep queued: enough to ride out a busy decoder, little enough
// that a seek is heard at once (a flush drops it anyway).
constexpr int kTargetLatencyMs = 150;
// Playback starts (and restarts after running dry) once this much is queued.
constexpr int kPrebufferMs = 30;
constexpr int kMaxServerChannels = 8;
// How often a lost server is looked for: an attempt costs a connect on a socket, nothing
// while the socket is not there.
constexpr int kRetryMs = 500;

}  // namespace

PulseStream::~PulseStream() {
    if (loop_) {
        {
            Lock lock(*this);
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
    if (retry_) api->time_restart(retry_, &at);
    else retry_ = api->time_new(api, &at, OnRetry, this);
}

void PulseStream::OnRetry(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
    auto* out = static_cast<PulseStream*>(self);
    out->loop_lock_.AssertHeld();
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
    out->loop_lock_.AssertHeld();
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
    out->loop_lock_.AssertHeld();
    const pa_stream_state_t state = pa_stream_get_state(stream);
    // A stream that failed will never drain: whoever waits for the end hears of it now.
    if (!PA_STREAM_IS_GOOD(state) && out->drain_done_) {
        void (*done)(void*) = out->drain_done_;
        out->drain_done_ = nullptr;
        done(out->drain_context_);
    }
    if (out->attempt_under_way_ && stream == out->stream_) {
        if (state == PA_STREAM_READY) {
            // Back. What was written to the lost stream is gone: a new epoch tells the writer
            // that the next data starts a new run.
            out->attempt_under_way_ = false;
            pa_threaded_mainloop_get_api(out->loop_)->time_restart(out->retry_, nullptr);
            ++out->epoch_;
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

void PulseStream::OnServerInfo(pa_context*, const pa_server_info* info, void* self) {
    auto* out = static_cast<PulseStream*>(self);
    if (info) {
        out->spec_ = info->sample_spec;
        out->map_ = info->channel_map;
        out->default_sink_ = info->default_sink_name ? info->default_sink_name : "";
        out->server_info_ready_ = true;
    }
    pa_threaded_mainloop_signal(out->loop_, 0);
}

void PulseStream::OnSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* self) {
    auto* out = static_cast<PulseStream*>(self);
    if (info && !eol && pa_sample_spec_valid(&info->sample_spec)) {
        out->spec_.rate = info->sample_spec.rate;
        out->spec_.channels = info->sample_spec.channels;
        out->map_ = info->channel_map;
    }
    pa_threaded_mainloop_signal(out->loop_, 0);
}

void PulseStream::OnConnectTimeout(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
    auto* out = static_cast<PulseStream*>(self);
    out->connect_timed_out_ = true;
    pa_threaded_mainloop_signal(out->loop_, 0);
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
        *error =
            context_ ? "cannot connect to the sound server: " + ContextError() : "cannot create a PulseAudio context";
        return false;
    }
    pa_time_event* timer = pa_context_rttime_new(
        context_, pa_rtclock_now() + static_cast<pa_usec_t>(connect_timeout_ms) * PA_USEC_PER_MSEC, OnConnectTimeout,
        this);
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
    // The rate and channels of the sink the stream plays to, where the server says: at the
    // server's default rate (44.1 kHz) a 48 kHz sink resamples the stream, which costs time
    // and leaves the timing reports a little off the sink's own clock. The library takes
    // PULSE_SINK for the stream's sink when it is set.
    const char* sink = std::getenv("PULSE_SINK");
    const std::string name = sink && *sink ? sink : default_sink_;
    if (!name.empty()) WaitOperationLocked(pa_context_get_sink_info_by_name(context_, name.c_str(), OnSinkInfo, this));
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
        *error =
            (stream_ ? "cannot connect the playback stream: " : "cannot create a playback stream: ") + ContextError();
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
    int rc = swr_alloc_set_opts2(&resampler_, &out_layout, AV_SAMPLE_FMT_FLT, static_cast<int>(spec_.rate), &in_layout,
                                 in_format, input.sample_rate, 0, nullptr);
    av_channel_layout_uninit(&in_layout);
    av_channel_layout_uninit(&out_layout);
    if (rc < 0 || swr_init(resampler_) < 0) {
        *error = "cannot convert " + std::to_string(input.sample_rate) + " Hz, " + std::to_string(input.channels) +
                 " channels to the server's format";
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
        Lock lock(*this);
        if (!ConnectContext(connect_timeout_ms, error) || !ReadServerFormat(error) || !ConnectStream(error))
            return false;
        rejoin_ = true;
    }
    return OpenResampler(input, error);
}

std::unique_ptr<PulseOutput> PulseOutput::Open(const PcmFormat& input, const std::string& stream_name,
                                               int connect_timeout_ms, std::string* error) {
    std::string ignored;
    if (!error) error = &ignored;
    auto output = std::make_unique<PulseStream>();
    if (!output->Start(input, stream_name, connect_timeout_ms, error)) return nullptr;
    return output;
}

}  // namespace platform::media
