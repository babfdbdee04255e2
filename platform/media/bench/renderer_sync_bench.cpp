// How closely the video follows the audio clock over a long file. Makes a small clip with a
// tone (5 minutes unless --seconds says otherwise), plays it once through the real graph
// with the real renderers, and for every picture that reaches the screen takes the audio
// clock at that moment minus the clock time the picture was due at. Prints the mean, maximum
// and 99th percentile of that offset, its drift over the run, and the maximum against the
// 40 ms goal. Run under tools/with-desktop --wm --sound.
//
// The renderers are the registered ones, each wrapped in a thin layer that forwards every
// call (renderer_sync_observers.h); renderer_sync_figures.h makes the figures of what they
// noted and renderer_sync_report.h prints them.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "graph_handles.h"
#include "media.h"
#include "platform_api.h"
#include "renderer_sync_clip.h"
#include "renderer_sync_figures.h"
#include "renderer_sync_observers.h"
#include "renderer_sync_report.h"
#include "renderers.h"
#include "window.h"

namespace sync_bench {
namespace {

constexpr int kDefaultSeconds = 300;
// Beyond the clip's own length, how long the run may take before it counts as stuck.
constexpr int kSlackSeconds = 60;
constexpr int kProgressSeconds = 60;

// Waits for the graph's next event; 0 when none came in time.
LONG WaitEvent(IMediaEventEx* events, int seconds) {
    const auto start = std::chrono::steady_clock::now();
    auto progress = start;
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (now - start > std::chrono::seconds(seconds)) return 0;
        if (now - progress >= std::chrono::seconds(kProgressSeconds)) {
            progress = now;
            std::printf("  %lld s: %ld pictures handed to the renderer\n",
                        static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(now - start).count()),
                        observed_video->Handed());
            std::fflush(stdout);
        }
        platform::window::PumpPendingMessages();
        LONG code;
        LONG_PTR p1, p2;
        if (events->GetEvent(&code, &p1, &p2, 10) == S_OK) {
            events->FreeEventParams(code, p1, p2);
            return code;
        }
    }
}

// The audio clock the graph schedules by, once RenderFile gave both renderers and the video
// one can be watched; null, told why, otherwise.
media::ReferenceClock* ReadyClock(HRESULT rendered) {
    media::ReferenceClock* clock = observed_audio && observed_audio->Connected() ? observed_audio->Clock() : nullptr;
    if (FAILED(rendered) || !observed_video) {
        std::fprintf(stderr, "RenderFile failed: 0x%08x\n", static_cast<unsigned>(rendered));
        return nullptr;
    }
    if (!observed_video->Observable()) {
        std::fprintf(stderr, "the registered video renderer is not the window renderer: cannot see what it shows\n");
        return nullptr;
    }
    if (!clock) {
        std::fprintf(stderr,
                     "no audio clock (RenderFile 0x%08x): no sound server answered; run under "
                     "tools/with-desktop --wm --sound (needs the Debian package 'pulseaudio')\n",
                     static_cast<unsigned>(rendered));
    }
    return clock;
}

// Plays the clip once, from Run to its end or the time-out, watching what reaches the screen.
RunFacts Play(pictorn_testing::GraphHandles& graph, media::ReferenceClock* clock, int seconds) {
    RunFacts run;
    run.seconds = seconds;
    const long long late_before = media::LatePicturesDropped();
    const REFERENCE_TIME system_start = media::SystemClock().Now();
    observed_video->Watch(clock);
    std::printf("playing %d s ...\n", seconds);
    std::fflush(stdout);
    graph.control->Run();
    run.code = WaitEvent(graph.events, seconds + kSlackSeconds);
    graph.control->Stop();
    observed_video->StopWatching();
    run.wall = Ms(media::SystemClock().Now() - system_start) / 1000;
    run.late = media::LatePicturesDropped() - late_before;
    return run;
}

int Measure(const std::string& clip, int seconds) {
    pictorn_testing::GraphHandles graph;
    if (FAILED(graph.Create(false))) {
        std::fprintf(stderr, "%s failed\n", graph.failed_call);
        return 1;
    }
    HRESULT hr = graph.Render(clip);
    media::ReferenceClock* clock = ReadyClock(hr);
    if (!clock) return 1;
    const RunFacts run = Play(graph, clock, seconds);
    const auto pictures = observed_video->Pictures();
    return Report(run, pictures, FiguresOf(pictures, *observed_audio));
}

int Usage(const char* program) {
    std::fprintf(stderr, "usage: %s [--seconds N]   (N > 0, default %d)\n", program, kDefaultSeconds);
    return 2;
}

// The run's length from the command line; false on anything else.
bool ParseArguments(int argc, char** argv, int* seconds) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg != "--seconds" || i + 1 >= argc) return false;
        char* end = nullptr;
        long value = std::strtol(argv[++i], &end, 10);
        if (!end || *end || value <= 0 || value > 24 * 3600) return false;
        *seconds = static_cast<int>(value);
    }
    return true;
}

}  // namespace
}  // namespace sync_bench

int main(int argc, char** argv) {
    using namespace sync_bench;
    int seconds = kDefaultSeconds;
    if (!ParseArguments(argc, argv, &seconds)) return Usage(argv[0]);
    if (!platform::window::DisplayAvailable()) {
        std::fprintf(stderr, "no X display: run under tools/with-desktop --wm --sound\n");
        return 1;
    }
    media::RegisterClasses();
    media::RegisterRenderers();
    ObserveRenderers();

    char dir_template[] = "/tmp/sync-bench.XXXXXX";
    if (!mkdtemp(dir_template)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string dir = dir_template;
    const std::string clip = dir + "/clip.avi";
    if (!MakeClip(clip, seconds)) {
        std::filesystem::remove_all(dir);
        return 1;
    }

    CoInitialize(nullptr);
    int rc = Measure(clip, seconds);
    CoUninitialize();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return rc;
}
