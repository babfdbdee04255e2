// Start-up of the real players: the time from the Return in the file dialog to the clip's
// first picture on the screen, for windowplayer and loopplayer, on a clip with a sound track,
// on the same without and on the first in AVI, beside the time ffplay (and mpv, where it is
// installed) takes from its start to its first picture of the same clip. Medians of several
// runs, their ratios, and the peak resident memory of every player. Run by hand:
//   tools/with-desktop --wm --sound -- build/e2e/bench/e2e_startup_bench [--big] [--runs N] [--cores LIST]
// --big: 3840x2160 clips too; --runs: runs of each player on each clip (3); --cores: this
// benchmark and all it starts on those cores (taskset's list form); `taskset -c LIST` before
// the command pins the X server, window manager and sound server as well.
//
// The first picture is seen from outside in the same way for every player: the screen is read
// every 2 ms where the player shows its picture (windowplayer's client area, loopplayer's
// renderer window, the peer's window within its bars) until it holds a bench clip's frame
// code (bench.h). The peers' time includes their own process start, which ours leave out: ours
// start before their dialog, and the clock starts at the Return.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bench.h"
#include "clips.h"
#include "process.h"

namespace e2e::bench {
namespace {

constexpr int kClipSeconds = 20;
constexpr std::chrono::seconds kFirstPictureTimeout{20};
// Playing on after the first picture, so that the memory figure is that of a player at work.
constexpr std::chrono::seconds kPlaysOn{2};
constexpr std::chrono::seconds kEndTimeout{15};

struct OurPlayer {
    std::string name;
    std::string program;
    // Where the picture shows: in this window's client area, or in the renderer's own window.
    std::string main_title;
};

PlayerRun RunOurPlayer(Desktop& desktop, const OurPlayer& player, const std::string& path) {
    PlayerRun run;
    TempFolder folder;
    BenchProcess program;
    if (!program.Start({player.program}, folder.Path(), folder.Path() + "/program.log")) {
        run.problem = "cannot start " + player.program;
        return run;
    }
    run.problem = TypePathIntoDialog(desktop, path);
    std::optional<WindowId> main;
    if (run.problem.empty() && !player.main_title.empty()) {
        main = desktop.FindByTitle(player.main_title);
        if (!main) run.problem = "no window \"" + player.main_title + "\"";
    }
    NewWindowFinder renderer(desktop, desktop.ClientWindows());
    if (run.problem.empty()) {
        const Clock::time_point pressed = PressReturn();
        std::optional<Clock::time_point> shown = WaitForFirstPicture(
            desktop, [&]() -> std::optional<Rect> { return main ? desktop.ClientRect(*main) : renderer.ClientArea(); },
            kFirstPictureTimeout);
        if (shown) {
            run.first_picture_seconds = Seconds(*shown - pressed);
            SleepFor(kPlaysOn);
        } else {
            run.problem = "no frame of the clip on the screen; the program's output: " + program.LogTail();
        }
    }
    // Closing the main window, or loopplayer's renderer window, ends the program.
    if (main) {
        desktop.Close(*main);
    } else if (renderer.Window()) {
        desktop.Close(*renderer.Window());
    }
    program.End(kEndTimeout);
    run.peak_rss_kib = program.PeakRssKib();
    ClearDesktop(desktop);
    return run;
}

struct Figures {
    std::string name;
    std::string since;
    std::vector<double> times;
    std::vector<double> rss;
    std::vector<std::string> problems;

    void Add(const PlayerRun& run) {
        if (run.first_picture_seconds) times.push_back(*run.first_picture_seconds);
        if (run.peak_rss_kib > 0) rss.push_back(static_cast<double>(run.peak_rss_kib));
        if (!run.problem.empty()) problems.push_back(run.problem);
    }
    double MedianTime() const { return Median(times); }
    double MedianRss() const { return Median(rss); }
};

void PrintFigures(const Figures& figures) {
    for (const std::string& problem : figures.problems)
        std::printf("  %s: %s\n", figures.name.c_str(), problem.c_str());
    std::string runs;
    for (double t : figures.times) {
        char one[32];
        std::snprintf(one, sizeof one, " %.1f", kMillisecondsPerSecond * t);
        runs += one;
    }
    std::printf("  %-13s first picture %7.1f ms after %-6s (runs:%s)  peak RSS %s\n", figures.name.c_str(),
                kMillisecondsPerSecond * figures.MedianTime(), figures.since.c_str(), runs.c_str(),
                Mib(static_cast<long>(figures.MedianRss())).c_str());
}

int BenchClipStartup(Desktop& desktop, const BenchClip& clip, const std::string& path, int runs) {
    std::printf("%s, %s\n", clip.Describe().c_str(), path.c_str());
    std::fflush(stdout);
    const std::vector<OurPlayer> ours = {{"windowplayer", PICTORN_WINDOWPLAYER, "Pictorn 2"},
                                         {"loopplayer", PICTORN_LOOPPLAYER, ""}};
    const std::vector<PeerPlayer> peers = PeerPlayers(path, clip);
    std::vector<Figures> our_figures, peer_figures;
    for (const OurPlayer& player : ours) our_figures.push_back({player.name, "Return", {}, {}, {}});
    for (const PeerPlayer& peer : peers) peer_figures.push_back({peer.name, "start", {}, {}, {}});
    // Run by run, each player in turn, so that a passing load on the machine falls on all.
    for (int run = 0; run < runs; ++run) {
        for (size_t i = 0; i < ours.size(); ++i) our_figures[i].Add(RunOurPlayer(desktop, ours[i], path));
        for (size_t i = 0; i < peers.size(); ++i) {
            peer_figures[i].Add(RunPeerPlayer(desktop, peers[i], clip, kPlaysOn));
        }
    }
    int failures = 0;
    for (const Figures& f : our_figures) {
        PrintFigures(f);
        failures += static_cast<int>(f.problems.size());
    }
    for (const Figures& f : peer_figures) {
        PrintFigures(f);
        failures += static_cast<int>(f.problems.size());
    }
    for (const Figures& o : our_figures) {
        for (const Figures& p : peer_figures) {
            if (o.MedianTime() <= 0 || p.MedianTime() <= 0 || p.MedianRss() <= 0) continue;
            std::printf("  ratio %s / %s: first picture %.2f, peak RSS %.2f\n", o.name.c_str(), p.name.c_str(),
                        o.MedianTime() / p.MedianTime(), o.MedianRss() / p.MedianRss());
        }
    }
    // The peers play in a window about windowplayer's size; e2e_playback_bench has mpv at the clip's too.
    for (const Figures& o : our_figures)
        for (size_t i = 0; i < peers.size(); ++i)
            if (peers[i].name == "mpv")
                PrintPeakRssRatio(o.name, static_cast<long>(o.MedianRss()), "mpv " + peers[i].size,
                                  static_cast<long>(peer_figures[i].MedianRss()));
    std::fflush(stdout);
    return failures;
}

// The same clip in AVI, as H.264 with B-frames is often found: the chunks in decoding order,
// stamped by their slot with no presentation times. Made once beside it; its path, or nothing
// with `problem` saying why.
std::optional<std::string> RemuxedToAvi(const std::string& path, std::string* problem) {
    const std::string avi = path.substr(0, path.find_last_of('.')) + ".avi";
    std::error_code error;
    if (std::filesystem::exists(avi, error)) return avi;
    const std::string partial = avi + ".partial.avi";
    std::string output;
    if (RunTool({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", path, "-c", "copy", "-bsf:v",
                 "h264_mp4toannexb", "-r", std::to_string(kFramesPerSecond), partial},
                &output) != 0) {
        std::filesystem::remove(partial, error);
        *problem = "ffmpeg could not remux " + path + " to AVI: " + output;
        return std::nullopt;
    }
    std::filesystem::rename(partial, avi, error);
    if (error) {
        *problem = "cannot rename " + partial + ": " + error.message();
        return std::nullopt;
    }
    return avi;
}

}  // namespace
}  // namespace e2e::bench

int main(int argc, char** argv) {
    using namespace e2e::bench;
    BenchOptions options;
    if (!ParseBenchOptions(argc, argv, kBigOption | kRunsOption, &options)) return 2;
    e2e::Desktop desktop;
    if (int problem = CheckBenchDesktop(desktop)) return problem;
    std::vector<BenchClip> clips = {{1920, 1080, kClipSeconds, true}, {1920, 1080, kClipSeconds, false}};
    if (options.big) {
        clips.push_back({3840, 2160, kClipSeconds, true});
        clips.push_back({3840, 2160, kClipSeconds, false});
    }
    std::vector<std::string> paths;
    if (int problem = PrepareClips(clips, options.cores, &paths)) return problem;
    // The first clip once more in AVI, where B-frames leave the frames without their times.
    std::string problem;
    std::optional<std::string> avi = RemuxedToAvi(paths.front(), &problem);
    if (!avi) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 1;
    }
    clips.push_back(clips.front());
    paths.push_back(*avi);
    ClearDesktop(desktop);
    std::printf("start-up to the first picture, medians of %d runs%s\n", options.runs,
                options.cores.empty() ? "" : (", on cores " + options.cores).c_str());
    int failures = 0;
    for (size_t i = 0; i < clips.size(); ++i) failures += BenchClipStartup(desktop, clips[i], paths[i], options.runs);
    return failures == 0 ? 0 : 1;
}
