// The PulseAudio playback stream behind PulseOutput, shared by its two halves:
// pulse_connection.cpp finds the server and makes the stream (and both again once the server
// is lost); pulse_output.cpp plays through it. All libpulse calls run under the threaded main
// loop's lock; waits use the loop's condition, which every callback signals.
#pragma once

#include <pulse/pulseaudio.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include <libswresample/swresample.h>
}

#include "renderers/pulse/pulse_output.h"
#include "thread_annotations.h"

namespace platform::media {

class PulseStream final : public PulseOutput {
public:
    ~PulseStream() override;

    bool Start(const PcmFormat& input, const std::string& stream_name, int connect_timeout_ms, std::string* error);

    Epoch CurrentEpoch() override;
    bool Write(const void* samples, int frames) override { return Write(samples, frames, CurrentEpoch()); }
    bool Write(const void* samples, int frames, Epoch epoch) override;
    bool WriteSilence(REFERENCE_TIME duration, Epoch epoch) override;
    void FlushResampler() override;
    void Flush() override;
    void Cancel() override;
    void SetPaused(bool paused) override;
    bool Paused() const override;
    void Drain(void (*done)(void* context), void* context) override;
    bool Latency(REFERENCE_TIME* latency) override;
    void RefreshTiming() override;
    bool Position(REFERENCE_TIME* position) override;
    bool Written(REFERENCE_TIME* written) override;
    bool Playing() override;
    bool Failed() override;
    int OutputRate() const override { return static_cast<int>(spec_.rate); }
    int OutputChannels() const override { return spec_.channels; }

private:
    class SCOPED_CAPABILITY Lock {
    public:
        explicit Lock(const PulseStream& stream) ACQUIRE(stream.loop_lock_) : loop_(stream.loop_) {
            pa_threaded_mainloop_lock(loop_);
        }
        ~Lock() RELEASE() { pa_threaded_mainloop_unlock(loop_); }

    private:
        pa_threaded_mainloop* loop_;
    };

    bool ConnectContext(int connect_timeout_ms, std::string* error) REQUIRES(loop_lock_);
    bool ReadServerFormat(std::string* error) REQUIRES(loop_lock_);
    bool ConnectStream(std::string* error) REQUIRES(loop_lock_);
    // Make the context or the stream and start its connection.
    bool NewContextLocked() REQUIRES(loop_lock_);
    bool NewStreamLocked() REQUIRES(loop_lock_);
    // Lets go of the stream and the context, with whatever was asked of them.
    void DropConnectionLocked() REQUIRES(loop_lock_);
    // The next attempt to find the server, or the end of one that is taking too long.
    void RetryLaterLocked(int delay_ms) REQUIRES(loop_lock_);
    bool OpenResampler(const PcmFormat& input, std::string* error);
    // Hands converted bytes to the server.
    bool WriteBytesLocked(const std::uint8_t* bytes, size_t size, Epoch epoch) REQUIRES(loop_lock_);
    // Where the device is in the stream, and where the end of what was written is, by the
    // server's last timing report.
    bool TimelineLocked(std::int64_t* heard_usec, std::int64_t* written_usec) REQUIRES(loop_lock_);
    void WaitOperationLocked(pa_operation* op) REQUIRES(loop_lock_);
    std::string ContextError() const;

    static void OnContextState(pa_context* context, void* self);
    static void OnStreamState(pa_stream* stream, void* self);
    static void OnStreamRequest(pa_stream* stream, size_t bytes, void* self);
    static void OnStarted(pa_stream* stream, void* self);
    static void OnUnderflow(pa_stream* stream, void* self);
    static void OnServerInfo(pa_context* context, const pa_server_info* info, void* self);
    static void OnSinkInfo(pa_context* context, const pa_sink_info* info, int eol, void* self);
    static void OnDrained(pa_stream* stream, int success, void* self);
    static void OnOperationDone(pa_stream* stream, int success, void* self);
    static void OnConnectTimeout(pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv, void* self);
    static void OnTimingWaitOver(pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv, void* self);
    static void OnRetry(pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv, void* self);

    pa_threaded_mainloop* loop_ = nullptr;
    // The threaded main loop's lock, as the analysis knows it: taken by Lock, and held by the
    // loop's thread in every callback (which says so through AssertHeld).
    mutable threads::ForeignLock loop_lock_;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    pa_sample_spec spec_{};
    pa_channel_map map_{};
    bool server_info_ready_ = false;
    std::string default_sink_;  // as the server tells it
    bool connect_timed_out_ = false;
    bool timing_wait_over_ = false;  // RefreshTiming's time is up; under the loop's lock
    std::string stream_name_;
    int connect_timeout_ms_ = 0;

    // The way back to a lost server; under the loop's lock.
    bool rejoin_ = false;             // opened: a lost server is looked for again
    pa_time_event* retry_ = nullptr;  // the next attempt, or the end of the one under way
    bool attempt_under_way_ = false;  // a new context or stream is connecting

    Epoch epoch_ GUARDED_BY(loop_lock_) = 0;  // moved on by Flush, Cancel and a new stream: a waiting Write gives up
    bool paused_ GUARDED_BY(loop_lock_) = true;
    struct timeval paused_at_ GUARDED_BY(loop_lock_) {};  // when it was last corked, by the timing reports' clock
    bool flowing_ GUARDED_BY(loop_lock_) = false;         // between the server's "started" and "underflow"
    pa_operation* drain_ GUARDED_BY(loop_lock_) = nullptr;
    void (*drain_done_)(void*) GUARDED_BY(loop_lock_) = nullptr;
    void* drain_context_ GUARDED_BY(loop_lock_) = nullptr;

    std::mutex convert_mutex_;  // the resampler, used by Write and reset by Flush
    SwrContext* resampler_ = nullptr;
    int input_bytes_per_frame_ = 0;
    std::vector<std::uint8_t> converted_;
};

}  // namespace platform::media
