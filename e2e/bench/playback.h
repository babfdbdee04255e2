// The playback benchmark's players and one run of each: a player shows the clip, the screen is
// read where its picture is while the span lasts, and the CPU it took meanwhile (and the X
// server's) and its memory are kept.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "bench.h"

namespace e2e::bench {

// One player as the benchmark runs it.
struct PlaybackPlayer {
    enum class Picture {
        kRendererWindow,  // ours: the video renderer's own window (loopplayer)
        kMainWindow,      // ours: the client area of the window titled `main_title` (windowplayer)
        kPeerFitted,      // a peer's window, the picture in its shape within it (bars beside)
        kPeerStretched,   // a peer's window, the picture stretched over all of it
    };
    std::string name;
    std::vector<std::string> argv;  // ours: the program alone (the clip goes through its dialog)
    Picture picture = Picture::kRendererWindow;
    std::string main_title;
    bool Ours() const { return picture == Picture::kRendererWindow || picture == Picture::kMainWindow; }
};

// What a process held at the span's end, by kind (/proc/PID/status), in KiB.
struct MemoryShares {
    long anonymous = 0, shared_memory = 0, file = 0;
};

struct PlaybackRun {
    long shown = 0;         // pictures seen on the screen
    long went_through = 0;  // frames of the clip the time went through
    int most_left_out = 0;  // the longest run of frames left out between two pictures
    double seconds = 0;     // from the first picture seen to the last
    double cpu_span_seconds = 0;
    double cpu_seconds = 0;    // the player's own process, all its threads
    double x_cpu_seconds = 0;  // the X server over the same span (its reads by this benchmark too)
    int reads = 0, unreadable = 0;
    Rect video;
    long peak_rss_kib = 0;
    MemoryShares memory;
    std::string problem;

    double PicturesPerSecond() const { return seconds > 0 ? shown / seconds : 0; }
    double CpuPerSecond() const { return cpu_span_seconds > 0 ? cpu_seconds / cpu_span_seconds : 0; }
    double XCpuPerSecond() const { return cpu_span_seconds > 0 ? x_cpu_seconds / cpu_span_seconds : 0; }
};

// The X server this benchmark's desktop runs (with-desktop's Xvfb, a child of the same
// shell); nothing when it cannot be told.
std::optional<pid_t> DesktopXServer();

// Plays `path` (a clip of `frames` frames, `clip` its size) in `player` and counts.
PlaybackRun RunPlayback(Desktop& desktop, const PlaybackPlayer& player, const std::string& path, const BenchClip& clip,
                        std::optional<pid_t> x_server);

}  // namespace e2e::bench
