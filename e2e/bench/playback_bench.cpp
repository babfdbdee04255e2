// Playback of the real players beside mpv (through X11's own images, --vo=x11) at the same
// window size, and ffplay: loopplayer in its renderer's window at the clip's size against mpv
// in a window of the clip's size, windowplayer in "Pictorn 2" against mpv stretched over a
// window of its client area's size. How many pictures a second of the clip's 30 reach the
// screen, how many frames never showed, the CPU each player's own process took a second over
// the span, the X server's CPU over the same span (which this benchmark's reads of the screen
// share alike for every player of a size), and the peak resident memory. Medians of several
// runs, their ranges and their ratios. Run by hand:
//   tools/with-desktop --wm --sound --size 4096x2304 -- build/e2e/bench/e2e_playback_bench [--big] [--sound] [--runs N] [--cores LIST] [--before BUILD]...
// --big: a 3840x2160 clip too; --sound: the clips carry a tone (the players run on the sound's
// clock); --runs: runs of each player on each clip (3); --cores: this benchmark and all it
// starts on those cores (taskset's list form); `taskset -c LIST` before the command pins the X
// server, window manager and sound server as well; --before: the players of another build
// folder too, in the same rounds (a change's before and after; given again, of more folders).
// A screen smaller than the clip (with-desktop's default 1280 x 1024) scales loopplayer's window
// down: the benchmark prints the windows' sizes.
#include <cstdio>
#include <string>
#include <vector>

#include "bench.h"
#include "clips.h"
#include "own_cpu.h"
#include "playback.h"
#include "process.h"

namespace e2e::bench {
namespace {

constexpr int kClipSeconds = 20;
// windowplayer's client area where no run of it said otherwise.
constexpr int kWindowplayerWidth = 640, kWindowplayerHeight = 480;

struct Figures {
    PlaybackPlayer player;
    std::vector<PlaybackRun> runs;

    std::vector<double> Of(double (*figure)(const PlaybackRun&)) const {
        std::vector<double> values;
        for (const PlaybackRun& run : runs)
            if (run.problem.empty()) values.push_back(figure(run));
        return values;
    }
    double Pictures() const {
        return Median(Of([](const PlaybackRun& r) { return r.PicturesPerSecond(); }));
    }
    double Cpu() const {
        return Median(Of([](const PlaybackRun& r) { return r.CpuPerSecond(); }));
    }
    double CpuWithX() const {
        return Median(Of([](const PlaybackRun& r) { return r.CpuPerSecond() + r.XCpuPerSecond(); }));
    }
    std::vector<double> RssKib() const {
        return Of([](const PlaybackRun& r) { return static_cast<double>(r.peak_rss_kib); });
    }
    long Rss() const { return static_cast<long>(Median(RssKib())); }
};

void PrintRuns(const Figures& figures) {
    for (const PlaybackRun& run : figures.runs) {
        if (!run.problem.empty()) {
            std::printf("    %s: %s\n", figures.player.name.c_str(), run.problem.c_str());
            continue;
        }
        std::printf(
            "    %ld shown of %ld in %.2f s, %ld left out (at most %d in a row), %d reads (%d unreadable), "
            "window %dx%d, CPU %.3f + X %.3f s/s, peak %s; at the end anon %s, shm %s, file %s\n",
            run.shown, run.went_through, run.seconds, run.went_through - run.shown, run.most_left_out, run.reads,
            run.unreadable, run.video.width, run.video.height, run.CpuPerSecond(), run.XCpuPerSecond(),
            Mib(run.peak_rss_kib).c_str(), Mib(run.memory.anonymous).c_str(), Mib(run.memory.shared_memory).c_str(),
            Mib(run.memory.file).c_str());
    }
}

void PrintFigures(const Figures& figures) {
    std::vector<double> rss_mib;
    for (double kib : figures.RssKib()) rss_mib.push_back(kib / 1024);
    std::printf("  %-26s %5.1f pictures/s of %d, CPU %s s/s, X server %s s/s, peak RSS %s MiB\n",
                figures.player.name.c_str(), figures.Pictures(), kFramesPerSecond,
                MedianAndRange(figures.Of([](const PlaybackRun& r) { return r.CpuPerSecond(); }), "%.3f").c_str(),
                MedianAndRange(figures.Of([](const PlaybackRun& r) { return r.XCpuPerSecond(); }), "%.3f").c_str(),
                MedianAndRange(rss_mib, "%.1f").c_str());
    PrintRuns(figures);
}

void PrintRatios(const Figures& ours, const Figures& theirs) {
    if (ours.Cpu() <= 0 || theirs.Cpu() <= 0 || theirs.Pictures() <= 0) return;
    std::printf("  ratio %s / %s: CPU %.2f, CPU with the X server's %.2f, pictures/s %.2f\n", ours.player.name.c_str(),
                theirs.player.name.c_str(), ours.Cpu() / theirs.Cpu(), ours.CpuWithX() / theirs.CpuWithX(),
                ours.Pictures() / theirs.Pictures());
    PrintPeakRssRatio(ours.player.name, ours.Rss(), theirs.player.name, theirs.Rss());
}

// "mpv 1920x1080": the peer and its window's size.
PlaybackPlayer Peer(const PeerPlayer& peer, PlaybackPlayer::Picture picture) {
    return {peer.name + " " + peer.size, peer.argv, picture, ""};
}

// The players of one clip, in the order of a round; the peer at windowplayer's size is made
// after a run of windowplayer has given that size (ours first).
struct Round {
    Figures loopplayer, windowplayer;
    std::vector<Figures> before;  // the other builds' loopplayer and windowplayer, in turn
    Figures mpv_clip_size, ffplay;
    std::optional<Figures> mpv_window_size;
};

// "loopplayer (b2-before)": the program of another build, by its folder's name.
Figures OtherBuilds(const std::string& build, const char* program, PlaybackPlayer::Picture picture,
                    const std::string& main_title) {
    const std::string folder = build.substr(build.find_last_of('/') + 1);
    return {{std::string(program) + " (" + folder + ")", {build + "/" + program + "/" + program}, picture, main_title},
            {}};
}

Round PlayersFor(const BenchClip& clip, const std::vector<std::string>& before) {
    Round round;
    round.loopplayer.player = {"loopplayer", {PICTORN_LOOPPLAYER}, PlaybackPlayer::Picture::kRendererWindow, ""};
    round.windowplayer.player = {
        "windowplayer", {PICTORN_WINDOWPLAYER}, PlaybackPlayer::Picture::kMainWindow, "Pictorn 2"};
    for (const std::string& build : before) {
        round.before.push_back(OtherBuilds(build, "loopplayer", PlaybackPlayer::Picture::kRendererWindow, ""));
        round.before.push_back(OtherBuilds(build, "windowplayer", PlaybackPlayer::Picture::kMainWindow, "Pictorn 2"));
    }
    round.mpv_clip_size.player =
        Peer(MpvAtSize(clip, clip.width, clip.height, false), PlaybackPlayer::Picture::kPeerFitted);
    round.ffplay.player = Peer(FfplayAtSize(clip, clip.width, clip.height), PlaybackPlayer::Picture::kPeerFitted);
    return round;
}

// windowplayer's client area as its runs found it.
void WindowplayerSize(const Figures& windowplayer, int* width, int* height) {
    *width = kWindowplayerWidth;
    *height = kWindowplayerHeight;
    for (const PlaybackRun& run : windowplayer.runs) {
        if (!run.problem.empty()) continue;
        *width = run.video.width;
        *height = run.video.height;
    }
}

int BenchClipPlayback(Desktop& desktop, const BenchClip& clip, const std::string& path, int runs,
                      const std::vector<std::string>& before, std::optional<pid_t> x_server) {
    std::printf("%s, %s\n", clip.Describe().c_str(), path.c_str());
    std::fflush(stdout);
    Round round = PlayersFor(clip, before);
    auto run_one = [&](Figures& figures) {
        figures.runs.push_back(RunPlayback(desktop, figures.player, path, clip, x_server));
    };
    // Run by run, each player in turn, so that a passing load on the machine falls on all.
    for (int run = 0; run < runs; ++run) {
        run_one(round.loopplayer);
        run_one(round.mpv_clip_size);
        run_one(round.windowplayer);
        if (!round.mpv_window_size) {
            int width = 0, height = 0;
            WindowplayerSize(round.windowplayer, &width, &height);
            round.mpv_window_size =
                Figures{Peer(MpvAtSize(clip, width, height, true), PlaybackPlayer::Picture::kPeerStretched), {}};
        }
        run_one(*round.mpv_window_size);
        for (Figures& f : round.before) run_one(f);
        run_one(round.ffplay);
    }
    std::vector<const Figures*> all = {&round.loopplayer, &round.mpv_clip_size, &round.windowplayer,
                                       &*round.mpv_window_size};
    for (const Figures& f : round.before) all.push_back(&f);
    all.push_back(&round.ffplay);
    for (const Figures* f : all) PrintFigures(*f);
    PrintRatios(round.loopplayer, round.mpv_clip_size);
    PrintRatios(round.windowplayer, *round.mpv_window_size);
    for (size_t i = 0; i + 1 < round.before.size(); i += 2) {
        PrintRatios(round.loopplayer, round.before[i]);
        PrintRatios(round.windowplayer, round.before[i + 1]);
        PrintRatios(round.before[i], round.mpv_clip_size);
        PrintRatios(round.before[i + 1], *round.mpv_window_size);
    }
    PrintRatios(round.loopplayer, round.ffplay);
    std::fflush(stdout);
    int failures = 0;
    for (const Figures* f : all)
        for (const PlaybackRun& run : f->runs) failures += run.problem.empty() ? 0 : 1;
    return failures;
}

// Takes --before BUILD (any number) off the command line; the rest is the benchmarks' common
// options.
bool ParseOptions(int argc, char** argv, BenchOptions* options, std::vector<std::string>* before) {
    std::vector<char*> rest = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--before" && i + 1 < argc) {
            before->push_back(argv[++i]);
        } else {
            rest.push_back(argv[i]);
        }
    }
    if (ParseBenchOptions(static_cast<int>(rest.size()), rest.data(), kBigOption | kSoundOption | kRunsOption, options))
        return true;
    std::fprintf(stderr, "  and [--before BUILD]...: the players of those build folders too\n");
    return false;
}

}  // namespace
}  // namespace e2e::bench

int main(int argc, char** argv) {
    using namespace e2e::bench;
    BenchOptions options;
    std::vector<std::string> before;
    if (!ParseOptions(argc, argv, &options, &before)) return 2;
    e2e::Desktop desktop;
    if (int problem = CheckBenchDesktop(desktop)) return problem;
    if (!e2e::HaveCommand("mpv")) {
        std::fprintf(stderr, "mpv is missing: install the Debian package mpv\n");
        return 1;
    }
    std::vector<BenchClip> clips = {{1920, 1080, kClipSeconds, options.sound}};
    if (options.big) clips.push_back({3840, 2160, kClipSeconds, options.sound});
    std::vector<std::string> paths;
    if (int problem = PrepareClips(clips, options.cores, &paths)) return problem;
    ClearDesktop(desktop);
    const std::optional<pid_t> x_server = DesktopXServer();
    std::printf("pictures on the screen over 10 s, medians of %d runs [ranges]%s; CPU of each player's own process%s\n",
                options.runs, options.cores.empty() ? "" : (", on cores " + options.cores).c_str(),
                x_server ? ", and of the X server beside it" : " (the X server's not found: with-desktop runs it)");
    const auto start = Clock::now();
    const double cpu_before = OwnCpuSeconds();
    int failures = 0;
    for (size_t i = 0; i < clips.size(); ++i)
        failures += BenchClipPlayback(desktop, clips[i], paths[i], options.runs, before, x_server);
    // What the reads cost this process, beside what they cost the X server.
    std::printf("the benchmark's own CPU: %.2f s/s\n", (OwnCpuSeconds() - cpu_before) / Seconds(Clock::now() - start));
    return failures == 0 ? 0 : 1;
}
