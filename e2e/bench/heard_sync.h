// The heard-and-seen sync benchmark's parts: a clip that flashes white and beeps at 1 kHz at
// the start of every second, an ear on the null sink's monitor that times each beep, an eye
// on the screen that times each flash, both on the one steady clock, and the pairing of the
// two into offsets. heard_sync_bench.cpp runs the players and reports.
#pragma once

#include <pulse/pulseaudio.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench.h"

namespace e2e::bench {

// The clip's sound and picture: every second a picture of white among black ones, and a beep
// starting `beep_delay_ms` after it (0: at the same instant; another clip shifts it, so that
// the benchmark can check it reads a shift it knows).
struct SyncClip {
    int seconds = 75;
    int beep_delay_ms = 0;
};
inline constexpr int kSyncClipWidth = 640;
inline constexpr int kSyncClipHeight = 360;
inline constexpr int kSyncRate = 48000;  // the clip's sound, as the null sink plays it
// H.264 and PCM in a QuickTime file, made once in the build's bench folder.
std::optional<std::string> MakeSyncClip(const SyncClip& clip, std::string* problem);

// How a set of figures lies: mean, extremes and standard deviation.
struct Spread {
    size_t count = 0;
    double mean = 0, min = 0, max = 0, sd = 0;
};
Spread SpreadOf(const std::vector<double>& values);
// "-5.21 (-5.40 .. -5.02, sd 0.11, 58)"
std::string Describe(const Spread& spread);

// Records the default sink's monitor from Start to Stop, and times the beginning of every
// beep in it on the steady clock: a sample's time is where the server's timing, taken as the
// samples arrive, says the sink plays it.
class Ear {
public:
    Ear() = default;
    ~Ear();
    Ear(const Ear&) = delete;
    Ear& operator=(const Ear&) = delete;

    // Empty when recording; otherwise why not.
    std::string Start();
    void Stop();
    // The beeps' starts, in order.
    std::vector<Clock::time_point> Beeps() const;
    // The ear's own precision: how far the time of the recording's first sample, worked out
    // anew at every arrival, lies from the sink's clock fitted to them all (ms).
    Spread MappingSpread() const;

private:
    static void OnRead(pa_stream* stream, size_t bytes, void* self);
    static void OnState(pa_context* context, void* self);
    static void OnStreamState(pa_stream* stream, void* self);
    static void OnServerInfo(pa_context* context, const pa_server_info* info, void* self);
    static void OnSinkInfo(pa_context* context, const pa_sink_info* info, int eol, void* self);
    std::string ConnectLocked();
    // Fits the sink's clock to the arrivals, once the recording has stopped.
    void FitLine();
    // Where the recording's first sample lies on the steady clock, by the sink's clock at `frame`.
    double FirstSampleSeconds(std::int64_t frame) const;

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    std::string monitor_;
    pa_sample_spec spec_{};
    bool sink_known_ = false;

    // On the loop's thread while recording; read once it has stopped.
    std::vector<float> samples_;  // the first channel
    struct Arrival {
        std::int64_t frames;  // recorded up to here
        double first_sample;  // the time of frame 0 these tell, seconds on the steady clock
        double arrived;       // when they came, seconds on the steady clock
    };
    std::vector<Arrival> arrivals_;
    // The sink's clock: the time of frame 0 by the line through the arrivals, and how far each
    // arrival kept for it lay from it (ms).
    double line_at_zero_ = 0, line_slope_ = 0;
    std::vector<double> fitted_;
};

// Reads a few pixels of the screen as often as it can on a thread of its own and times every
// change from dark to bright.
class Eye {
public:
    Eye() = default;
    ~Eye();
    Eye(const Eye&) = delete;
    Eye& operator=(const Eye&) = delete;

    // Watches the pixels at (x, y) (root coordinates) from now until Stop.
    std::string Start(int x, int y);
    void Stop();
    // The flashes' starts: halfway between the last dark read and the first bright one.
    std::vector<Clock::time_point> Flashes() const { return flashes_; }
    // The eye's own precision: the time from one read to the next (ms).
    Spread ReadIntervals() const;
    // Why it saw nothing, once stopped; empty when it watched.
    std::string Problem() const { return problem_; }

private:
    void Watch(int x, int y);

    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::string problem_;
    std::vector<Clock::time_point> flashes_;
    std::vector<double> intervals_;
};

// Every flash after `from` with the beep nearest it (within half a second): flash minus beep,
// in ms. `unpaired` counts the flashes without one.
std::vector<double> PairOffsets(const std::vector<Clock::time_point>& flashes,
                                const std::vector<Clock::time_point>& beeps, Clock::time_point from, int* unpaired);

// A player as the benchmark runs it: ours answer their file dialog and show the picture in
// "Pictorn 2" (windowplayer) or in the renderer's own window (loopplayer); a peer is given the
// clip on its command line.
struct HeardPlayer {
    std::string name;
    std::vector<std::string> argv;
    bool ours = false;
    std::string main_title;  // ours: the window the picture fills, or empty for its own
};

// One run of a player on a clip: the offsets of `seconds` of its flashes after the first
// second, and the probes' own precision meanwhile.
struct HeardRun {
    std::vector<double> offsets;
    int unpaired = 0;
    Spread reads;    // the eye's read-to-read interval
    Spread mapping;  // the ear's mapping of its samples to the steady clock
    std::string problem;
};
HeardRun RunHeard(Desktop& desktop, const HeardPlayer& player, const std::string& path, int seconds);

}  // namespace e2e::bench
