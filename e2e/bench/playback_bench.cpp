// Playback of the real loopplayer in its own window at the clip's size, beside ffplay in a
// window of the same size on the same clip: how many pictures a second of the clip's 30 reach
// the screen, how many frames never showed, the CPU each player took a second over the span,
// and its peak resident memory. Medians of several runs and their ratios. Run by hand:
//   tools/with-desktop --wm --sound --size 4096x2304 -- build/e2e/bench/e2e_playback_bench [--big] [--sound] [--runs N] [--cores LIST]
// --big: a 3840x2160 clip too; --sound: the clips carry a tone (the players run on the sound's
// clock); --runs: runs of each player on each clip (3); --cores: this benchmark and all it
// starts on those cores (taskset's list form); `taskset -c LIST` before the command pins the X
// server, window manager and sound server as well. A screen smaller than the clip (with-desktop's
// default 1280 x 1024) scales the windows down: the benchmark prints their size.
//
// How pictures are counted from outside: every frame of the bench clips carries its index in
// its top-left corner (bench.h). The benchmark reads it every 3 ms, only bands through the
// code's cells so that the reads cost the X server little beside a 4K picture. A picture counts
// as shown when two reads in a row see it, so a read that met the screen half way through an
// update is never taken for a frame, and a picture that stayed less than two reads is counted
// as left out. The frames the clip's time went through are the advances of the index between
// reads, counted round the clip where it starts again; those beyond the pictures shown were
// left out.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench.h"
#include "clips.h"
#include "own_cpu.h"
#include "process.h"

namespace e2e::bench {
namespace {

constexpr int kClipSeconds = 20;
// Within one pass through the clip: the span ends before loopplayer starts it again.
constexpr std::chrono::seconds kWarmUp{1};
constexpr std::chrono::seconds kSpan{10};
constexpr std::chrono::milliseconds kReadEvery{3};
constexpr std::chrono::seconds kFirstPictureTimeout{20};
constexpr std::chrono::seconds kEndTimeout{15};

struct PlaybackRun {
    long shown = 0;         // pictures seen on the screen
    long went_through = 0;  // frames of the clip the time went through
    int most_left_out = 0;  // the longest run of frames left out between two pictures
    double seconds = 0;
    double cpu_seconds = 0;
    int reads = 0, unreadable = 0;
    Rect video;
    long peak_rss_kib = 0;
    std::string problem;

    double PicturesPerSecond() const { return seconds > 0 ? shown / seconds : 0; }
    double CpuPerSecond() const { return seconds > 0 ? cpu_seconds / seconds : 0; }
};

// The span's reads, folded into pictures shown and frames gone through round a clip of
// `frames` frames.
class PictureCounter {
public:
    explicit PictureCounter(int frames) : frames_(frames) {}

    void Add(std::optional<int> frame, Clock::time_point when, PlaybackRun& run) {
        ++run.reads;
        if (!frame || *frame >= frames_) {
            ++run.unreadable;
            candidate_ = -1;
            return;
        }
        // Seen once: shown only when the next read agrees.
        if (candidate_ != *frame) {
            candidate_ = *frame;
            return;
        }
        if (shown_ < 0) {
            shown_ = *frame;
            first_time_ = when;
            return;
        }
        if (*frame == shown_) return;
        const int advance = ((*frame - shown_) % frames_ + frames_) % frames_;
        ++run.shown;
        run.went_through += advance;
        run.most_left_out = std::max(run.most_left_out, advance - 1);
        shown_ = *frame;
        run.seconds = Seconds(when - first_time_);
    }

private:
    int frames_;
    int candidate_ = -1;  // the last read, not yet seen twice
    int shown_ = -1;      // none shown yet
    Clock::time_point first_time_;
};

// Reads the screen over the span where `video` shows the picture, and the player's CPU meanwhile.
void CountPictures(Desktop& desktop, const Rect& video, pid_t pid, int frames, PlaybackRun& run) {
    SleepFor(kWarmUp);
    PictureCounter counter(frames);
    const std::optional<double> cpu_before = ProcessCpuSeconds(pid);
    const auto end = Clock::now() + kSpan;
    while (Clock::now() < end) {
        const auto before = Clock::now();
        std::optional<int> frame = ReadBenchFrameInBands(desktop, video);
        const auto after = Clock::now();
        counter.Add(frame, before + (after - before) / 2, run);
        SleepFor(kReadEvery);
    }
    const std::optional<double> cpu_after = ProcessCpuSeconds(pid);
    if (cpu_before && cpu_after) run.cpu_seconds = *cpu_after - *cpu_before;
    if (run.seconds <= 0) run.problem = "no two pictures seen in the span";
}

PlaybackRun RunLoopplayer(Desktop& desktop, const std::string& path, int frames) {
    PlaybackRun run;
    TempFolder folder;
    BenchProcess program;
    if (!program.Start({PICTORN_LOOPPLAYER}, folder.Path(), folder.Path() + "/program.log")) {
        run.problem = "cannot start " PICTORN_LOOPPLAYER;
        return run;
    }
    run.problem = TypePathIntoDialog(desktop, path);
    NewWindowFinder renderer(desktop, desktop.ClientWindows());
    if (run.problem.empty()) {
        PressReturn();
        std::optional<Clock::time_point> shown = WaitForFirstPicture(
            desktop, [&] { return renderer.ClientArea(); }, kFirstPictureTimeout);
        std::optional<Rect> video = renderer.ClientArea();
        if (shown && video) {
            run.video = *video;
            CountPictures(desktop, *video, program.Pid(), frames, run);
        } else {
            run.problem = "no frame of the clip on the screen";
        }
    }
    // Closing loopplayer's renderer window ends the program.
    if (renderer.Window()) desktop.Close(*renderer.Window());
    program.End(kEndTimeout);
    run.peak_rss_kib = program.PeakRssKib();
    if (!run.problem.empty()) run.problem += "; the program's output: " + program.LogTail();
    ClearDesktop(desktop);
    return run;
}

PlaybackRun RunFfplay(Desktop& desktop, const std::string& path, const BenchClip& clip) {
    PlaybackRun run;
    TempFolder folder;
    BenchProcess player;
    NewWindowFinder finder(desktop, desktop.ClientWindows());
    std::vector<std::string> argv = {"ffplay", "-loglevel",
                                     "error",  "-nostats",
                                     "-x",     std::to_string(clip.width),
                                     "-y",     std::to_string(clip.height)};
    if (!clip.sound) argv.push_back("-an");
    argv.push_back(path);
    if (!player.Start(argv, folder.Path(), folder.Path() + "/player.log")) {
        run.problem = "cannot start ffplay";
        return run;
    }
    auto find_video = [&]() -> std::optional<Rect> {
        std::optional<Rect> client = finder.ClientArea();
        if (!client) return std::nullopt;
        return FitPicture(*client, clip.width, clip.height);
    };
    std::optional<Clock::time_point> shown = WaitForFirstPicture(desktop, find_video, kFirstPictureTimeout);
    std::optional<Rect> video = find_video();
    if (shown && video) {
        run.video = *video;
        CountPictures(desktop, *video, player.Pid(), clip.Frames(), run);
    } else {
        run.problem = "ffplay showed no frame of the clip: " + player.LogTail();
    }
    if (finder.Window()) desktop.Close(*finder.Window());
    player.End(kEndTimeout);
    run.peak_rss_kib = player.PeakRssKib();
    ClearDesktop(desktop);
    return run;
}

struct Figures {
    std::string name;
    std::vector<PlaybackRun> runs;

    double MedianOf(double (*figure)(const PlaybackRun&)) const {
        std::vector<double> values;
        for (const PlaybackRun& run : runs)
            if (run.problem.empty()) values.push_back(figure(run));
        return Median(values);
    }
    double Pictures() const {
        return MedianOf([](const PlaybackRun& r) { return r.PicturesPerSecond(); });
    }
    double Cpu() const {
        return MedianOf([](const PlaybackRun& r) { return r.CpuPerSecond(); });
    }
    double Rss() const {
        return MedianOf([](const PlaybackRun& r) { return static_cast<double>(r.peak_rss_kib); });
    }
};

void PrintFigures(const Figures& figures) {
    std::string runs;
    for (const PlaybackRun& run : figures.runs) {
        if (!run.problem.empty()) {
            std::printf("  %s: %s\n", figures.name.c_str(), run.problem.c_str());
            continue;
        }
        char one[160];
        std::snprintf(one, sizeof one,
                      "\n      %ld shown of %ld in %.2f s, %ld left out (at most %d in a row), "
                      "%d reads (%d unreadable), window %dx%d",
                      run.shown, run.went_through, run.seconds, run.went_through - run.shown, run.most_left_out,
                      run.reads, run.unreadable, run.video.width, run.video.height);
        runs += one;
    }
    std::printf("  %-11s %5.1f pictures/s of %d, CPU %.2f s/s, peak RSS %s%s\n", figures.name.c_str(),
                figures.Pictures(), kFramesPerSecond, figures.Cpu(), Mib(static_cast<long>(figures.Rss())).c_str(),
                runs.c_str());
}

void PrintRatio(const char* what, double ours, double theirs) {
    if (ours > 0 && theirs > 0) std::printf("  ratio loopplayer / ffplay, %-11s %.2f\n", what, ours / theirs);
}

int BenchClipPlayback(Desktop& desktop, const BenchClip& clip, const std::string& path, int runs) {
    std::printf("%s, %s\n", clip.Describe().c_str(), path.c_str());
    std::fflush(stdout);
    Figures ours{"loopplayer", {}}, ffplay{"ffplay", {}};
    // Run by run, each player in turn, so that a passing load on the machine falls on both.
    for (int run = 0; run < runs; ++run) {
        ours.runs.push_back(RunLoopplayer(desktop, path, clip.Frames()));
        ffplay.runs.push_back(RunFfplay(desktop, path, clip));
    }
    PrintFigures(ours);
    PrintFigures(ffplay);
    PrintRatio("pictures/s:", ours.Pictures(), ffplay.Pictures());
    PrintRatio("CPU:", ours.Cpu(), ffplay.Cpu());
    PrintRatio("peak RSS:", ours.Rss(), ffplay.Rss());
    std::fflush(stdout);
    int failures = 0;
    for (const Figures* f : {&ours, &ffplay})
        for (const PlaybackRun& run : f->runs) failures += run.problem.empty() ? 0 : 1;
    return failures;
}

}  // namespace
}  // namespace e2e::bench

int main(int argc, char** argv) {
    using namespace e2e::bench;
    BenchOptions options;
    if (!ParseBenchOptions(argc, argv, kBigOption | kSoundOption | kRunsOption, &options)) return 2;
    e2e::Desktop desktop;
    if (int problem = CheckBenchDesktop(desktop)) return problem;
    std::vector<BenchClip> clips = {{1920, 1080, kClipSeconds, options.sound}};
    if (options.big) clips.push_back({3840, 2160, kClipSeconds, options.sound});
    std::vector<std::string> paths;
    if (int problem = PrepareClips(clips, options.cores, &paths)) return problem;
    ClearDesktop(desktop);
    std::printf("pictures on the screen over %lld s, medians of %d runs%s\n", static_cast<long long>(kSpan.count()),
                options.runs, options.cores.empty() ? "" : (", on cores " + options.cores).c_str());
    const auto start = Clock::now();
    const double cpu_before = OwnCpuSeconds();
    int failures = 0;
    for (size_t i = 0; i < clips.size(); ++i) failures += BenchClipPlayback(desktop, clips[i], paths[i], options.runs);
    // What the reads cost this process, beside what they cost the X server.
    std::printf("the benchmark's own CPU: %.2f s/s\n", (OwnCpuSeconds() - cpu_before) / Seconds(Clock::now() - start));
    return failures == 0 ? 0 : 1;
}
