// The ear: the default sink's monitor, recorded at the sink's own format (no resampling in
// the server, which would smear the beeps' starts), through libpulse's threaded loop.
#include <algorithm>
#include <cmath>

#include "heard_sync.h"

namespace e2e::bench {

namespace {

// The recording asks for fragments this short, and its monitor asks the sink to render no
// further ahead: a null sink renders in blocks of its latency, and the "played" time of a
// sample in a block of 20 or 40 ms is a matter of interpretation that players differ on (by
// up to three quarters of a block), where a sound card plays on sample by sample.
constexpr pa_usec_t kFragmentUsec = 2 * PA_USEC_PER_MSEC;
constexpr auto kConnectTimeout = std::chrono::seconds(5);
// A beep starts where the sound rises above this after at least kQuietBefore of less.
constexpr float kBeepLevel = 0.05f;
constexpr double kQuietBeforeSeconds = 0.3;
// The first arrivals come before the server's timing of the stream is known.
constexpr double kTimingSettlesSeconds = 2.0;
// The line through the arrivals' times is fitted again without those further from it than this.
constexpr int kFitPasses = 3;
constexpr double kFitKeepSeconds = 0.002;

double SteadySeconds(Clock::time_point t) { return std::chrono::duration<double>(t.time_since_epoch()).count(); }

Clock::time_point FromSteadySeconds(double seconds) {
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)));
}

}  // namespace

Ear::~Ear() {
    Stop();
    if (loop_) {
        pa_threaded_mainloop_lock(loop_);
        if (context_) {
            pa_context_disconnect(context_);
            pa_context_unref(context_);
            context_ = nullptr;
        }
        pa_threaded_mainloop_unlock(loop_);
        pa_threaded_mainloop_stop(loop_);
        pa_threaded_mainloop_free(loop_);
    }
}

void Ear::OnState(pa_context*, void* self) { pa_threaded_mainloop_signal(static_cast<Ear*>(self)->loop_, 0); }

void Ear::OnStreamState(pa_stream*, void* self) { pa_threaded_mainloop_signal(static_cast<Ear*>(self)->loop_, 0); }

void Ear::OnServerInfo(pa_context* context, const pa_server_info* info, void* self) {
    auto* ear = static_cast<Ear*>(self);
    pa_operation* op = nullptr;
    if (info && info->default_sink_name)
        op = pa_context_get_sink_info_by_name(context, info->default_sink_name, OnSinkInfo, self);
    if (op) {
        pa_operation_unref(op);
    } else {
        ear->sink_known_ = true;  // with no monitor named: Start says so
        pa_threaded_mainloop_signal(ear->loop_, 0);
    }
}

void Ear::OnSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* self) {
    auto* ear = static_cast<Ear*>(self);
    if (info && !eol) {
        ear->monitor_ = info->monitor_source_name ? info->monitor_source_name : "";
        ear->spec_ = info->sample_spec;
        return;
    }
    ear->sink_known_ = true;
    pa_threaded_mainloop_signal(ear->loop_, 0);
}

void Ear::OnRead(pa_stream* stream, size_t, void* self) {
    auto* ear = static_cast<Ear*>(self);
    const Clock::time_point arrived = Clock::now();
    const size_t frame_bytes = pa_frame_size(&ear->spec_);
    for (;;) {
        const void* data = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) break;
        const size_t frames = bytes / frame_bytes;
        const auto* samples = static_cast<const float*>(data);
        for (size_t i = 0; i < frames; ++i)
            ear->samples_.push_back(samples ? samples[i * ear->spec_.channels] : 0.0f);  // a hole is silence
        pa_stream_drop(stream);
    }
    // The newest sample recorded is played `latency` before now; a monitor's is played after
    // it has been recorded (a negative latency).
    pa_usec_t latency = 0;
    int negative = 0;
    if (pa_stream_get_latency(stream, &latency, &negative) < 0) return;
    const double signed_latency = (negative ? -1.0 : 1.0) * static_cast<double>(latency) / PA_USEC_PER_SEC;
    const auto frames = static_cast<std::int64_t>(ear->samples_.size());
    ear->arrivals_.push_back({frames,
                              SteadySeconds(arrived) - signed_latency - static_cast<double>(frames) / ear->spec_.rate,
                              SteadySeconds(arrived)});
}

std::string Ear::ConnectLocked() {
    const auto deadline = Clock::now() + kConnectTimeout;
    auto wait = [&](auto ready) {
        while (!ready()) {
            if (Clock::now() > deadline) return false;
            pa_threaded_mainloop_wait(loop_);
        }
        return true;
    };
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "heard-sync ear");
    pa_context_set_state_callback(context_, OnState, this);
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return "no sound server: run under tools/with-desktop --sound";
    if (!wait([&] {
            return !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)) ||
                   pa_context_get_state(context_) == PA_CONTEXT_READY;
        }) ||
        pa_context_get_state(context_) != PA_CONTEXT_READY)
        return "the sound server does not answer";
    pa_operation* op = pa_context_get_server_info(context_, OnServerInfo, this);
    if (op) pa_operation_unref(op);
    if (!op || !wait([&] { return sink_known_; }) || monitor_.empty()) return "the sound server has no sink to monitor";
    spec_.format = PA_SAMPLE_FLOAT32LE;
    stream_ = pa_stream_new(context_, "heard-sync ear", &spec_, nullptr);
    if (!stream_) return "cannot make a recording stream";
    pa_stream_set_state_callback(stream_, OnStreamState, this);
    pa_stream_set_read_callback(stream_, OnRead, this);
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(kFragmentUsec, &spec_));
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                                      PA_STREAM_AUTO_TIMING_UPDATE);
    if (pa_stream_connect_record(stream_, monitor_.c_str(), &attr, flags) < 0) return "cannot record " + monitor_;
    if (!wait([&] { return pa_stream_get_state(stream_) != PA_STREAM_CREATING; }) ||
        pa_stream_get_state(stream_) != PA_STREAM_READY)
        return "the recording of " + monitor_ + " does not start";
    return "";
}

std::string Ear::Start() {
    loop_ = pa_threaded_mainloop_new();
    if (!loop_ || pa_threaded_mainloop_start(loop_) < 0) return "cannot start libpulse's loop";
    pa_threaded_mainloop_lock(loop_);
    std::string problem = ConnectLocked();
    pa_threaded_mainloop_unlock(loop_);
    return problem;
}

void Ear::Stop() {
    if (!loop_) return;
    pa_threaded_mainloop_lock(loop_);
    const bool recording = stream_ != nullptr;
    if (stream_) {
        pa_stream_set_read_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }
    pa_threaded_mainloop_unlock(loop_);
    if (recording) FitLine();
}

void Ear::FitLine() {
    // The sink plays its samples at a steady rate, its own (a null sink's runs a little fast
    // when it renders many short pieces): the time of the first sample, as each arrival tells
    // it, lies on a line over the frames, scattered by the timing's interpolation. A line fitted
    // to them, then again without those far from it, stands for the sink's clock.
    fitted_.clear();
    if (arrivals_.empty()) return;
    const double settled = arrivals_.front().arrived + kTimingSettlesSeconds;
    std::vector<const Arrival*> points;
    for (const Arrival& a : arrivals_)
        if (a.arrived >= settled) points.push_back(&a);
    for (int pass = 0; pass < kFitPasses && points.size() > 1; ++pass) {
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        const double n = static_cast<double>(points.size());
        const double x0 = static_cast<double>(points.front()->frames), y0 = points.front()->first_sample;
        for (const Arrival* a : points) {
            const double x = static_cast<double>(a->frames) - x0, y = a->first_sample - y0;
            sx += x;
            sy += y;
            sxx += x * x;
            sxy += x * y;
        }
        const double slope = (n * sxy - sx * sy) / std::max(1e-12, n * sxx - sx * sx);
        line_slope_ = slope;
        line_at_zero_ = y0 + (sy - slope * sx) / n - slope * x0;
        std::vector<const Arrival*> near;
        for (const Arrival* a : points)
            if (std::fabs(FirstSampleSeconds(a->frames) - a->first_sample) < kFitKeepSeconds) near.push_back(a);
        points.swap(near);
    }
    for (const Arrival* a : points)
        fitted_.push_back(kMillisecondsPerSecond * (a->first_sample - FirstSampleSeconds(a->frames)));
}

double Ear::FirstSampleSeconds(std::int64_t frame) const {
    return line_at_zero_ + line_slope_ * static_cast<double>(frame);
}

std::vector<Clock::time_point> Ear::Beeps() const {
    std::vector<Clock::time_point> beeps;
    if (arrivals_.empty() || spec_.rate == 0) return beeps;
    const auto quiet_needed = static_cast<std::int64_t>(kQuietBeforeSeconds * spec_.rate);
    std::int64_t quiet = 0;
    for (size_t i = 0; i < samples_.size(); ++i) {
        if (std::fabs(samples_[i]) < kBeepLevel) {
            ++quiet;
            continue;
        }
        if (quiet >= quiet_needed) {
            const auto frame = static_cast<std::int64_t>(i);
            beeps.push_back(FromSteadySeconds(FirstSampleSeconds(frame) + static_cast<double>(frame) / spec_.rate));
        }
        quiet = 0;
    }
    return beeps;
}

Spread Ear::MappingSpread() const { return SpreadOf(fitted_); }

}  // namespace e2e::bench
