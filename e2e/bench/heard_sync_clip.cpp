/*
 * Builds the test clip with ffmpeg's generated sources, so no media file is needed as input.
 * MakeSyncClip returns a clip already in the bench folder at once; otherwise it composes one
 * filter for the picture and one for the sound, encodes both to a side file and moves that into
 * place. On failure it returns nullopt with the reason in `problem`.
 */
#include <cstdio>
#include <filesystem>

#include "heard_sync.h"
#include "process.h"

namespace e2e::bench {

namespace {

constexpr int kFlashEveryFrames = kFramesPerSecond;
constexpr int kBeepHz = 1000;
constexpr double kBeepSeconds = 0.05;
constexpr double kBeepAmplitude = 0.5;

// The name is the cache key and holds only length and delay: 75 s and 40 ms give
// "sync-75s-beep40ms.mov". After changing the size, rates or beep constants, delete old clips, or
// they are reused.
std::string ClipName(const SyncClip& clip) {
    return "sync-" + std::to_string(clip.seconds) + "s-beep" + std::to_string(clip.beep_delay_ms) + "ms.mov";
}

}  // namespace

std::optional<std::string> MakeSyncClip(const SyncClip& clip, std::string* problem) {
    const std::filesystem::path folder = PICTORN_BENCH_DIR;
    const std::string path = (folder / ClipName(clip)).string();
    std::error_code error;
    if (std::filesystem::exists(path, error)) return path;
    if (!HaveCommand("ffmpeg")) {
        *problem = "ffmpeg is missing: install the Debian package 'ffmpeg'";
        return std::nullopt;
    }
    std::filesystem::create_directories(folder, error);
    std::printf("making %s ...\n", path.c_str());
    std::fflush(stdout);
    const std::string seconds = std::to_string(clip.seconds);
    // Frames count from 0, so the first is white. The single quotes keep the expression's commas
    // from splitting the filter chain.
    const std::string picture = "color=c=black:s=" + std::to_string(kSyncClipWidth) + "x" +
                                std::to_string(kSyncClipHeight) + ":r=" + std::to_string(kFramesPerSecond) +
                                ":d=" + seconds + ",drawbox=x=0:y=0:w=iw:h=ih:c=white:t=fill:enable='eq(mod(n," +
                                std::to_string(kFlashEveryFrames) + "),0)'";
    // Evaluated sample by sample, so that each beep starts on its very sample, at phase 0.
    char delay[32];
    std::snprintf(delay, sizeof delay, "%.6f", clip.beep_delay_ms / 1000.0);
    char beep[256];
    // With a 40 ms delay, gte keeps silence until t=0.04; the tone then sounds for 0.05 s from
    // 0.04, 1.04, 2.04. A whole number of hertz brings the sine back to phase 0 each second.
    std::snprintf(beep, sizeof beep, "if(gte(t,%s)*lt(mod(t-%s,1),%g),%g*sin(2*PI*%d*(t-%s)),0)", delay, delay,
                  kBeepSeconds, kBeepAmplitude, kBeepHz, delay);
    const std::string sound = std::string("aevalsrc='") + beep + "':s=" + std::to_string(kSyncRate) + ":d=" + seconds;
    // Written aside and renamed, so that an interrupted run leaves no half clip to reuse.
    const std::string partial = path + ".partial.mov";
    // The partial name ends in .mov because ffmpeg picks the container by suffix; -y overwrites a
    // leftover.
    const std::vector<std::string> make = {
        "ffmpeg",   "-nostdin", "-loglevel", "error",     "-y",   "-f",  "lavfi",
        "-i",       picture,    "-f",        "lavfi",     "-i",   sound, "-c:v",
        "libx264",  "-preset",  "veryfast",  "-bf",       "0",    "-g",  std::to_string(kFramesPerSecond),
        "-pix_fmt", "yuv420p",  "-c:a",      "pcm_s16le", partial};
    std::string output;
    if (RunTool(make, &output) != 0) {
        *problem = "ffmpeg could not make the sync clip: " + output;
        return std::nullopt;
    }
    if (!MoveClipIntoPlace(partial, path, problem)) return std::nullopt;
    return path;
}

}  // namespace e2e::bench
