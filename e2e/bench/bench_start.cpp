// What every benchmark of the programs does before it measures: an empty desktop with its
// display and tools, and its clips made (not pinned) before it pins itself.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench.h"
#include "process.h"

namespace e2e::bench {

namespace {

constexpr std::chrono::seconds kWindowsGo{5};

}  // namespace

// The outcome of the wait is dropped: after five seconds the caller goes on even if a window is
// still open.
void ClearDesktop(Desktop& desktop) {
    for (WindowId w : desktop.ClientWindows()) desktop.Close(w);
    PollFor(kWindowsGo, [&] { return desktop.ClientWindows().empty(); });
}

// An option the benchmark does not offer ends in the usage text just as an unknown one does, while
// --cores is accepted by every caller. On false, options read before the bad argument stay set in
// *options.
bool ParseBenchOptions(int argc, char** argv, unsigned offered, BenchOptions* options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--big" && (offered & kBigOption)) {
            options->big = true;
        } else if (arg == "--sound" && (offered & kSoundOption)) {
            options->sound = true;
        } else if (arg == "--short" && (offered & kShortOption)) {
            options->short_clips = true;
        } else if (arg == "--runs" && (offered & kRunsOption) && i + 1 < argc && std::atoi(argv[i + 1]) >= 1) {
            // The condition has already checked the value, so a missing one, 0 or a word (atoi
            // gives 0) prints the usage instead.
            options->runs = std::atoi(argv[++i]);
        } else if (arg == "--cores" && i + 1 < argc) {
            options->cores = argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s%s%s%s%s [--cores LIST]\n", argv[0],
                         (offered & kShortOption) ? " [--short]" : "", (offered & kBigOption) ? " [--big]" : "",
                         (offered & kSoundOption) ? " [--sound]" : "", (offered & kRunsOption) ? " [--runs N]" : "");
            return false;
        }
    }
    return true;
}

// The result is meant as the process's exit status: 0 lets the benchmark go on.
int CheckBenchDesktop(Desktop& desktop) {
    if (!desktop.Connected()) {
        std::fprintf(stderr, "no X display: run under tools/with-desktop --wm --sound\n");
        return 1;
    }
    for (const char* tool : {"ffmpeg", "ffplay", "xdotool"}) {
        if (!e2e::HaveCommand(tool)) {
            std::fprintf(stderr, "%s is missing: scripts/setup.sh --test installs it\n", tool);
            return 1;
        }
    }
    return 0;
}

int PrepareClips(const std::vector<BenchClip>& clips, const std::string& cores, std::vector<std::string>* paths) {
    for (const BenchClip& clip : clips) {
        std::string problem;
        std::optional<std::string> path = MakeBenchClip(clip, &problem);
        if (!path) {
            std::fprintf(stderr, "%s\n", problem.c_str());
            return 1;
        }
        // Appended in the order of the clips, so callers can pair paths[i] with clips[i].
        paths->push_back(*path);
    }
    // Child processes inherit the affinity. Pinning after the loop leaves the encodes free to use
    // more cores, while programs started later keep to the list.
    if (!cores.empty() && !PinToCores(cores)) {
        std::fprintf(stderr, "cannot pin to cores \"%s\"\n", cores.c_str());
        return 2;
    }
    return 0;
}

}  // namespace e2e::bench
