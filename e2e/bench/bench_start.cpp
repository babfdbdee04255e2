// What every benchmark of the programs does before it measures: an empty desktop with its
// display and tools, and its clips made (not pinned) before it pins itself.
#include <cstdio>

#include "bench.h"
#include "process.h"

namespace e2e::bench {

namespace {

constexpr std::chrono::seconds kWindowsGo{5};

}  // namespace

void ClearDesktop(Desktop& desktop)
{
    for (WindowId w : desktop.ClientWindows()) desktop.Close(w);
    PollFor(kWindowsGo, [&] { return desktop.ClientWindows().empty(); });
}

int CheckBenchDesktop(Desktop& desktop)
{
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

int PrepareClips(const std::vector<BenchClip>& clips, const std::string& cores, std::vector<std::string>* paths)
{
    for (const BenchClip& clip : clips) {
        std::string problem;
        std::optional<std::string> path = MakeBenchClip(clip, &problem);
        if (!path) {
            std::fprintf(stderr, "%s\n", problem.c_str());
            return 1;
        }
        paths->push_back(*path);
    }
    if (!cores.empty() && !PinToCores(cores)) {
        std::fprintf(stderr, "cannot pin to cores \"%s\"\n", cores.c_str());
        return 2;
    }
    return 0;
}

}  // namespace e2e::bench
