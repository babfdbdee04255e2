/*
 * Prints a finished run's figures to stdout and its failures to stderr, and turns the outcome into
 * the program's exit code. The run's facts come first, then the offsets if any picture was
 * measured. Some counts are read straight from the observed renderers rather than from the
 * figures, so the graph that owns those must still exist.
 */
#include "renderer_sync_report.h"

#include <cstdio>

#include "file/media_time.h"
#include "renderer_sync_clip.h"

namespace sync_bench {
namespace {

using platform::media::kUnitsPerSecond;
constexpr double kGoalMs = 40.0;

// The number in the file is worked out, not counted: 300 s at 25 fps gives 7500. An event of 0
// means WaitEvent ran out of time.
void PrintRun(const RunFacts& run, const std::vector<PictureRecord>& pictures, const SyncFigures& f) {
    std::printf("clip: %d s, %dx%d at %d fps with a %d Hz tone; wall time %.1f s; first event %ld%s\n", run.seconds,
                kWidth, kHeight, kFramesPerSecond, kToneHz, run.wall, static_cast<long>(run.code),
                run.code == EC_COMPLETE ? " (EC_COMPLETE)" : " (not EC_COMPLETE)");
    std::printf(
        "pictures: %ld in the file, %ld handed to the renderer, %ld presented (on screen), "
        "%ld replaced in the window before shown, %ld discarded at stop\n",
        static_cast<long>(run.seconds) * kFramesPerSecond, static_cast<long>(pictures.size()), f.shown, f.replaced,
        f.discarded);
    std::printf("late pictures left out by the graph: %lld\n", run.late);
    if (f.unplaced || observed_video->Unmatched())
        std::printf(
            "not measured: %ld presented before their segment's first audio buffer, %ld shown-count rises "
            "without a picture\n",
            f.unplaced, observed_video->Unmatched());
    // Any spread matters to the offsets, since FiguresOf places pictures by each segment's first
    // buffer alone.
    if (observed_audio->BaseSpread())
        std::printf("note: the audio buffers' clock offset moved by %.1f ms within the segment\n",
                    Ms(observed_audio->BaseSpread()));
}

// Needs at least one measured picture: at_minutes.back() below is undefined on an empty vector.
// Report checks this.
void PrintOffsets(const SyncFigures& f) {
    std::printf(
        "offset on screen (audio clock when shown - due), ms: mean |.| %.2f, max |.| %.2f, "
        "p99 |.| %.2f, signed mean %+.2f\n",
        f.screen.mean, f.screen.max, f.screen.p99, f.signed_mean);
    std::printf("  of which at hand-off to the renderer, ms: mean |.| %.2f, max |.| %.2f, p99 |.| %.2f\n",
                f.handoff.mean, f.handoff.max, f.handoff.p99);
    std::printf("  and from hand-off to screen, ms: mean %.2f, max %.2f, p99 %.2f\n", f.delay.mean, f.delay.max,
                f.delay.p99);
    const PictureRecord& worst = f.worst;
    // Signed here, unlike the summaries, so + is late and - is early. The watcher's gap bounds how
    // much of the on-screen offset may come from noticing the picture late.
    std::printf(
        "worst picture: frame %lld at %.2f s of the clip, %+.2f ms on screen, %+.2f ms at hand-off; "
        "the watcher looked %.2f ms before noticing it (longest gap between looks %.2f ms)\n",
        static_cast<long long>(worst.frame_number), static_cast<double>(worst.media_time) / kUnitsPerSecond,
        Ms(worst.on_screen - f.worst_due), Ms(worst.handed_on - f.worst_due), Ms(worst.watch_gap),
        Ms(observed_video->LongestWatchGap()));
    std::printf(
        "audio clock against the system clock between pictures: largest step %+.2f ms, %+.2f ms "
        "at the worst picture\n",
        Ms(f.largest_step), Ms(f.worst_step));
    // The slope is per minute: +0.5 over 5 minutes means the offset grew by about 2.5 ms during
    // the run.
    std::printf("drift: %+.3f ms per minute over %.2f minutes\n", f.drift, f.at_minutes.back());
    // A single measured picture has the same first and last time, which would divide by zero.
    // Otherwise, 300.03 s of audio clock over 300 s of system clock prints 1.00010.
    if (f.last_system > f.first_system)
        std::printf("audio clock rate against the system clock: %.5f\n",
                    static_cast<double>(f.last_clock - f.first_clock) / (f.last_system - f.first_system));
    // Judged by the single worst picture, not the mean or p99: a maximum of 30 ms gives 0.750.
    std::printf("ratio max |offset| / %.0f ms goal: %.3f (ratio <= 1.0 meets it)\n", kGoalMs, f.screen.max / kGoalMs);
}

}  // namespace

int Report(const RunFacts& run, const std::vector<PictureRecord>& pictures, const SyncFigures& figures) {
    // Missing the goal leaves this at 0; only a run with nothing measured or without EC_COMPLETE
    // makes it 1.
    int rc = 0;
    PrintRun(run, pictures, figures);
    if (figures.offsets.empty()) {
        std::fprintf(stderr, "no picture measured\n");
        rc = 1;
    } else {
        PrintOffsets(figures);
    }
    // Checked after printing, so a run that timed out or ended with another event still shows the
    // figures it gathered.
    if (run.code != EC_COMPLETE) {
        std::fprintf(stderr, "playback did not complete (event %ld)\n", static_cast<long>(run.code));
        rc = 1;
    }
    return rc;
}

}  // namespace sync_bench
