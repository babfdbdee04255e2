/*
 * Builds the benchmark's input by running ffmpeg on two generated sources, a test picture and a
 * sine tone, so no media file has to be supplied. Sizes and rates come from the header's
 * constants, which the report prints as well.
 */
#include "renderer_sync_clip.h"

#include <cstdio>

#include "child_process.h"

namespace sync_bench {

bool MakeClip(const std::string& path, int seconds) {
    std::printf("making %d s of %dx%d MPEG-4 at %d fps with a %d Hz MP3 tone ...\n", seconds, kWidth, kHeight,
                kFramesPerSecond, kToneHz);
    // Flushed so the message is out before ffmpeg starts, even when stdout is a pipe.
    std::fflush(stdout);
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    // Neither source has an end of its own; -t sets the length.
    if (pictorn_testing::RunCommand(
            {"ffmpeg",
             "-nostdin",
             "-loglevel",
             "error",
             "-y",
             "-f",
             "lavfi",
             "-i",
             "testsrc2=size=" + size + ":rate=" + std::to_string(kFramesPerSecond),
             "-f",
             "lavfi",
             "-i",
             "sine=frequency=" + std::to_string(kToneHz) + ":sample_rate=" + std::to_string(kSampleRate),
             "-t",
             std::to_string(seconds),
             "-c:v",
             "mpeg4",
             "-q:v",
             "5",
             "-c:a",
             "libmp3lame",
             "-b:a",
             "128k",
             path}) != 0) {
        std::fprintf(stderr, "cannot make the clip: install the Debian package 'ffmpeg'\n");
        return false;
    }
    return true;
}

}  // namespace sync_bench
