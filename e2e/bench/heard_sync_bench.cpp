// A/V sync as heard and seen from outside the players: the null sink's monitor is recorded
// and the screen read, on one steady clock, while windowplayer, loopplayer and mpv in turn
// play a clip that flashes white and beeps at the start of every second. For each player:
// the offset of every flash from its beep (flash minus beep: positive when the sound comes
// first), their mean, spread and standard deviation within each run, and ours minus mpv's run
// by run. Then the probes' own precision: the eye's read-to-read interval, the scatter of the
// ear's mapping, and the shift they read on a clip whose beeps come a known time late.
// Run by hand:
//   tools/with-desktop --wm --sound -- build/e2e/bench/e2e_heard_sync_bench [--runs N] [--seconds S]
//       [--players windowplayer,loopplayer,mpv] [--cores LIST]
// --runs: alternations of all players (7); --seconds: what each run measures (60); --players:
// which, in turn, where "label=path/to/windowplayer" adds another build of one of ours (a
// before and after); `taskset -c LIST` before the command pins the X server, window manager
// and sound server as well.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "heard_sync.h"
#include "process.h"

namespace e2e::bench {
namespace {

constexpr int kDefaultRuns = 7;
constexpr int kDefaultSeconds = 60;
// The clip is longer than a run by the start-up and settling: no player reaches its end.
constexpr int kClipSpareSeconds = 15;
// The check of the probes: a clip whose beeps come this late, played for this long.
constexpr int kKnownShiftMs = 40;
constexpr int kCheckSeconds = 10;

struct Options {
    int runs = kDefaultRuns;
    int seconds = kDefaultSeconds;
    std::string cores;
    std::vector<std::string> players = {"windowplayer", "loopplayer", "mpv"};
};

bool ParseOptions(int argc, char** argv, Options* options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--runs" && has_value && std::atoi(argv[i + 1]) >= 1) {
            options->runs = std::atoi(argv[++i]);
        } else if (arg == "--seconds" && has_value && std::atoi(argv[i + 1]) >= 1) {
            options->seconds = std::atoi(argv[++i]);
        } else if (arg == "--cores" && has_value) {
            options->cores = argv[++i];
        } else if (arg == "--players" && has_value) {
            options->players.clear();
            std::stringstream list(argv[++i]);
            for (std::string name; std::getline(list, name, ',');) options->players.push_back(name);
        } else {
            std::fprintf(stderr, "usage: %s [--runs N] [--seconds S] [--players a,b] [--cores LIST]\n", argv[0]);
            return false;
        }
    }
    return true;
}

std::optional<HeardPlayer> PlayerNamed(const std::string& name) {
    // "label=program": another build of one of ours, known by its file's name.
    if (const size_t equals = name.find('='); equals != std::string::npos) {
        const std::string program = name.substr(equals + 1);
        std::optional<HeardPlayer> player = PlayerNamed(std::filesystem::path(program).filename().string());
        if (!player || !player->ours) return std::nullopt;
        player->name = name.substr(0, equals);
        player->argv = {program};
        return player;
    }
    if (name == "windowplayer") return HeardPlayer{name, {PICTORN_WINDOWPLAYER}, true, "Pictorn 2"};
    if (name == "loopplayer") return HeardPlayer{name, {PICTORN_LOOPPLAYER}, true, ""};
    if (name == "mpv") {
        // Started as the other benchmarks start it, with its sound.
        BenchClip clip{kSyncClipWidth, kSyncClipHeight, 0, true};
        for (const PeerPlayer& peer : PeerPlayers("", clip)) {
            if (peer.name != name) continue;
            std::vector<std::string> argv = peer.argv;
            argv.pop_back();  // the clip, given per run
            return HeardPlayer{name, argv, false, ""};
        }
    }
    return std::nullopt;
}

struct PlayerFigures {
    HeardPlayer player;
    std::vector<HeardRun> runs;
};

void PrintPlayer(const PlayerFigures& figures) {
    std::printf("%s\n", figures.player.name.c_str());
    std::vector<double> all, means, sds, ranges;
    for (size_t i = 0; i < figures.runs.size(); ++i) {
        const HeardRun& run = figures.runs[i];
        if (!run.problem.empty()) std::printf("  run %zu: %s\n", i + 1, run.problem.c_str());
        if (run.offsets.empty()) continue;
        const Spread s = SpreadOf(run.offsets);
        std::printf("  run %zu: offset ms %s, unpaired %d; eye reads %.3f ms (max %.2f), ear mapping sd %.3f ms\n",
                    i + 1, Describe(s).c_str(), run.unpaired, run.reads.mean, run.reads.max, run.mapping.sd);
        all.insert(all.end(), run.offsets.begin(), run.offsets.end());
        means.push_back(s.mean);
        sds.push_back(s.sd);
        ranges.push_back(s.max - s.min);
    }
    if (means.empty()) return;
    const Spread m = SpreadOf(means);
    std::printf(
        "  mean offset %.2f ms (median of %zu runs; runs %.2f .. %.2f); within a run: sd median %.2f "
        "(max %.2f), range median %.2f (max %.2f); all pairs %s\n",
        Median(means), means.size(), m.min, m.max, Median(sds), *std::max_element(sds.begin(), sds.end()),
        Median(ranges), *std::max_element(ranges.begin(), ranges.end()), Describe(SpreadOf(all)).c_str());
}

void PrintAgainst(const PlayerFigures& ours, const PlayerFigures& peer) {
    std::vector<double> differences;
    for (size_t i = 0; i < ours.runs.size() && i < peer.runs.size(); ++i) {
        if (ours.runs[i].offsets.empty() || peer.runs[i].offsets.empty()) continue;
        differences.push_back(SpreadOf(ours.runs[i].offsets).mean - SpreadOf(peer.runs[i].offsets).mean);
    }
    if (differences.empty()) return;
    const Spread d = SpreadOf(differences);
    std::printf("%s - %s: %.2f ms (median of %zu alternations; %.2f .. %.2f)\n", ours.player.name.c_str(),
                peer.player.name.c_str(), Median(differences), differences.size(), d.min, d.max);
}

// The probes read a shift they know: the clip whose beeps come kKnownShiftMs late, against the
// plain one, for each player once more.
void CheckProbes(Desktop& desktop, const std::vector<PlayerFigures>& figures, const std::string& shifted) {
    std::printf("check: beeps %d ms late\n", kKnownShiftMs);
    for (const PlayerFigures& f : figures) {
        std::vector<double> plain;
        for (const HeardRun& run : f.runs)
            if (!run.offsets.empty()) plain.push_back(SpreadOf(run.offsets).mean);
        const HeardRun run = RunHeard(desktop, f.player, shifted, kCheckSeconds);
        if (run.offsets.empty() || plain.empty()) {
            std::printf("  %s: %s\n", f.player.name.c_str(), run.problem.c_str());
            continue;
        }
        const Spread s = SpreadOf(run.offsets);
        std::printf("  %s: offset ms %s, the shift read %.2f ms (of %d)\n", f.player.name.c_str(), Describe(s).c_str(),
                    Median(plain) - s.mean, kKnownShiftMs);
    }
}

int Bench(const Options& options) {
    Desktop desktop;
    if (int problem = CheckBenchDesktop(desktop)) return problem;
    std::vector<PlayerFigures> figures;
    for (const std::string& name : options.players) {
        std::optional<HeardPlayer> player = PlayerNamed(name);
        if (!player) {
            std::fprintf(stderr,
                         "no player \"%s\" (windowplayer, loopplayer, mpv, or label=path of windowplayer or "
                         "loopplayer; mpv needs the package 'mpv')\n",
                         name.c_str());
            return 2;
        }
        figures.push_back({*player, {}});
    }
    std::string problem;
    const std::optional<std::string> clip = MakeSyncClip({options.seconds + kClipSpareSeconds, 0}, &problem);
    const std::optional<std::string> shifted =
        clip ? MakeSyncClip({kCheckSeconds + kClipSpareSeconds, kKnownShiftMs}, &problem) : std::nullopt;
    if (!clip || !shifted) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 1;
    }
    if (!options.cores.empty() && !PinToCores(options.cores)) {
        std::fprintf(stderr, "cannot pin to cores \"%s\"\n", options.cores.c_str());
        return 2;
    }
    ClearDesktop(desktop);
    std::printf("flash minus beep, ms, %d s a run, %d alternations%s\n", options.seconds, options.runs,
                options.cores.empty() ? "" : (", on cores " + options.cores).c_str());
    std::fflush(stdout);
    for (int run = 0; run < options.runs; ++run)
        for (PlayerFigures& f : figures) f.runs.push_back(RunHeard(desktop, f.player, *clip, options.seconds));
    for (const PlayerFigures& f : figures) PrintPlayer(f);
    for (const PlayerFigures& o : figures)
        for (const PlayerFigures& p : figures)
            if (o.player.ours && !p.player.ours) PrintAgainst(o, p);
    CheckProbes(desktop, figures, *shifted);
    int failures = 0;
    for (const PlayerFigures& f : figures)
        for (const HeardRun& run : f.runs) failures += run.offsets.empty() ? 1 : 0;
    return failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace e2e::bench

int main(int argc, char** argv) {
    e2e::bench::Options options;
    if (!e2e::bench::ParseOptions(argc, argv, &options)) return 2;
    return e2e::bench::Bench(options);
}
