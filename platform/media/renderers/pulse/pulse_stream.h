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
    bool WriteBytesLocked(const std::uint8_t* bytes, size_t size, Epoch epoch);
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
    static void OnConnectTimeout(pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv, void* self);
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
    bool rejoin_ = false;             // opened: a lost server is looked for again
    pa_time_event* retry_ = nullptr;  // the next attempt, or the end of the one under way
    bool attempt_under_way_ = false;  // a new context or stream is connecting

    // Guarded by the loop's lock.
    Epoch epoch_ = 0;  // moved on by Flush, Cancel and a new stream: a waiting Write gives up
    bool paused_ = true;
    struct timeval paused_at_ {};  // when it was last corked, by the timing reports' clock
    bool flowing_ = false;         // between the server's "started" and "underflow"
    pa_operation* drain_ = nullptr;
    void (*drain_done_)(void*) = nullptr;
    void* drain_context_ = nullptr;

    std::mutex convert_mutex_;  // the resampler, used by Write and reset by Flush
    SwrContext* resampler_ = nullptr;
    int input_bytes_per_frame_ = 0;
    std::vector<std::uint8_t> converted_;
};

}  // namespace platform::media
