// What the benchmarks of the real programs share: their clips (made once, kept in the build
// folder), the frame index every clip carries in its pixels, child processes whose peak memory
// is known when they end, answering a program's file dialog, and pinning to cores.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "desktop.h"

namespace e2e::bench {

using Clock = std::chrono::steady_clock;

inline constexpr int kFramesPerSecond = 30;

struct BenchClip {
    int width = 1920;
    int height = 1080;
    int seconds = 20;
    bool sound = false;

    int Frames() const { return seconds * kFramesPerSecond; }
    // "1920x1080, 20 s, with sound"
    std::string Describe() const;
};

// H.264 at a bit rate for its size (6 Mb/s at 1080p), a key frame every 250 frames, 3 B-frames,
// moving test pictures under a frame code; AAC sound when asked for. Made once in the build's
// bench folder and reused. The path, or nothing with `problem` saying why.
std::optional<std::string> MakeBenchClip(const BenchClip& clip, std::string* problem);
// A clip written aside (so that an interrupted run leaves no half clip to reuse) moved to its
// name; false with the reason in `problem`.
bool MoveClipIntoPlace(const std::string& partial, const std::string& path, std::string* problem);

// A bench clip's frame code covers the picture's top-left corner, this share of its width and
// height: two of the harness's coded pictures side by side, the low byte of the frame index on
// the left and the high byte on the right, so clips of up to 65536 frames.
inline constexpr int kCodeShare = 4;
// The code of the frame with this index, drawn at the given size.
Image DrawBenchCode(int index, int width, int height);

// The frame index of a bench clip's picture shown stretched over `video` (root coordinates);
// nothing when the screen there shows no frame of the clip. Reads a small part of the screen.
std::optional<int> ReadBenchFrame(Desktop& desktop, const Rect& video);
// The same read from a small share of those pixels, for reads every few milliseconds of a large
// picture: only a band through the middle of each row of the code's cells.
std::optional<int> ReadBenchFrameInBands(Desktop& desktop, const Rect& video);
// The part of `client` that a player keeping the picture's shape fills, centred.
Rect FitPicture(const Rect& client, int width, int height);

// Finds, call by call, a viewable managed window that was not on the desktop before; from then
// on, that window's client area.
class NewWindowFinder {
public:
    NewWindowFinder(Desktop& desktop, std::vector<WindowId> before) : desktop_(desktop), before_(std::move(before)) {}
    std::optional<Rect> ClientArea();
    std::optional<WindowId> Window() const { return window_; }

private:
    Desktop& desktop_;
    std::vector<WindowId> before_;
    std::optional<WindowId> window_;
};

// Reads the screen every few milliseconds until the part that `find_video` names shows a frame
// of the clip: the time of that read (the middle of its round trip); nothing on time-out.
std::optional<Clock::time_point> WaitForFirstPicture(Desktop& desktop,
                                                     const std::function<std::optional<Rect>()>& find_video,
                                                     std::chrono::milliseconds timeout);

// A player of another project, given the clip on its command line.
struct PeerPlayer {
    std::string name;
    std::vector<std::string> argv;
    std::string size;  // its window's, "640x360"
};
// ffplay, and mpv where it is installed, in a window of the same size, with sound when the clip
// has it.
std::vector<PeerPlayer> PeerPlayers(const std::string& path, const BenchClip& clip);
// Each in a window of `width` x `height`, without the clip's path, with sound when the clip has
// it; mpv through X11's own images (--vo=x11), as our players draw, the picture `stretched`
// over the window or kept in its shape.
PeerPlayer FfplayAtSize(const BenchClip& clip, int width, int height);
PeerPlayer MpvAtSize(const BenchClip& clip, int width, int height, bool stretched);

struct PlayerRun {
    std::optional<double> first_picture_seconds;  // from the start (peers) or the Return (ours)
    long peak_rss_kib = 0;
    std::string problem;
};
// Starts the peer, times from its start to the clip's first picture on the screen, lets it play
// `play_on` more, closes its window and waits for its end.
PlayerRun RunPeerPlayer(Desktop& desktop, const PeerPlayer& peer, const BenchClip& clip,
                        std::chrono::milliseconds play_on);

// A child process with its arguments, output to a log file, and its peak resident memory
// (the kernel's own high-water mark, from wait4) once it has ended.
using BenchProcess = pictorn_testing::ChildProcess;

// The CPU time a running process has had so far, all its threads, user and system; nothing
// when it is gone.
std::optional<double> ProcessCpuSeconds(pid_t pid);

// Runs a command to its end, its output into `output`; the exit code (-1 when it did not exit)
// and, in `peak_rss_kib`, its peak resident set.
int RunMeasured(const std::vector<std::string>& argv, std::string* output, long* peak_rss_kib);

// With the program's file dialog on the screen: waits for it, gives it the focus and types the
// path into its location field, all but the Return that opens the file. Empty on success,
// otherwise what went wrong.
std::string TypePathIntoDialog(Desktop& desktop, const std::string& path);
// Presses Return in the dialog; the time just before the key went out.
Clock::time_point PressReturn();

// Pins this process, and so every process it starts, to the cores of a list in taskset's form
// ("0-3", "0,2,4-5"). False when the list is malformed or the kernel refuses.
bool PinToCores(const std::string& list);

// Closes every managed window and waits until none is left, so that each run starts on an
// empty desktop.
void ClearDesktop(Desktop& desktop);

// The options of the programs' benchmarks: each offers some of them, --cores always.
enum BenchOption : unsigned { kBigOption = 1, kSoundOption = 2, kShortOption = 4, kRunsOption = 8 };
struct BenchOptions {
    bool big = false;          // --big: 3840x2160 clips too
    bool sound = false;        // --sound: clips with a sound track
    bool short_clips = false;  // --short: short clips and span
    int runs = 3;              // --runs N
    std::string cores;         // --cores LIST
};
// Reads the options `offered` (BenchOption bits) from the command line; prints the usage and
// returns false on anything else.
bool ParseBenchOptions(int argc, char** argv, unsigned offered, BenchOptions* options);

// The start every benchmark of the programs shares. 0 when the display and the tools it runs
// are there, else the exit code after saying what is missing.
int CheckBenchDesktop(Desktop& desktop);
// Makes (or finds) `clips` into `paths`, then pins the process to `cores` unless empty:
// making clips is no part of what is measured. 0, else the exit code after saying why.
int PrepareClips(const std::vector<BenchClip>& clips, const std::string& cores, std::vector<std::string>* paths);

inline constexpr double kMillisecondsPerSecond = 1000;
double Seconds(Clock::duration d);
double Median(std::vector<double> values);
std::string Mib(long kib);
// "0.19 [0.18-0.21]": the median and the range of `values`, each printed with `format`.
std::string MedianAndRange(const std::vector<double>& values, const char* format);
// The line every benchmark prints for a program's peak memory beside mpv's in the same sitting:
// "  peak RSS loopplayer / mpv 0.93 (140.2 MiB / 150.7 MiB)"; `mpv` names the peer's setting.
void PrintPeakRssRatio(const std::string& program, long program_kib, const std::string& mpv, long mpv_kib);

}  // namespace e2e::bench
