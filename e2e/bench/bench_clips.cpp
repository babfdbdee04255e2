/*
 * Makes the benchmarks' test videos with ffmpeg and keeps them in PICTORN_BENCH_DIR, so that a
 * later run finds a clip by its name and skips the encoding. The index of each frame is drawn as a
 * tiny raw picture into a temporary file, which ffmpeg enlarges and lays over the top-left corner
 * of a generated test pattern. The encode goes to a partial name and takes the name the lookup
 * checks only once ffmpeg has succeeded.
 */
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "bench.h"
#include "frame_code.h"
#include "process.h"

namespace e2e::bench {

namespace {

// The frame code is drawn this small and scaled up without smoothing: a few kilobytes a frame
// to hand to ffmpeg, whatever the clip's size.
constexpr int kCodeDrawWidth = 32;
constexpr int kCodeDrawHeight = 12;

// H.264 as cameras and encoders at their defaults make it: key frames far apart, B-frames.
constexpr int kKeyFrameDistance = 250;
constexpr int kBFrames = 3;
// Bits a second in proportion to the pixels: 6 Mb/s at 1920 x 1080, never below the floor.
constexpr double kBitsPerPixel = 6e6 / (1920.0 * 1080.0);
constexpr long kLowestBitRate = 500000;

// 320 x 240 works out at about 222,000 bits a second, so the floor of 500,000 applies; 3840 x 2160
// gets about 24 Mb/s.
long BitRate(const BenchClip& clip) {
    long rate = static_cast<long>(kBitsPerPixel * clip.width * clip.height);
    return rate < kLowestBitRate ? kLowestBitRate : rate;
}

// This name is all that decides whether an old clip is reused. It holds size, length and sound,
// but not the bit rate, key frame distance or code drawing: after changing those, delete the clips
// already made.
std::string ClipName(const BenchClip& clip) {
    return "clip-" + std::to_string(clip.width) + "x" + std::to_string(clip.height) + "-" +
           std::to_string(clip.seconds) + "s" + (clip.sound ? "-sound" : "") + ".mov";
}

}  // namespace

std::string BenchClip::Describe() const {
    return std::to_string(width) + "x" + std::to_string(height) + ", " + std::to_string(seconds) + " s (" +
           std::to_string(Frames()) + " frames), " + (sound ? "with sound" : "no sound");
}

// The partial file lies in the same folder as the final one, so the rename stays within one file
// system and copies no data. *problem is written only on failure.
bool MoveClipIntoPlace(const std::string& partial, const std::string& path, std::string* problem) {
    std::error_code error;
    std::filesystem::rename(partial, path, error);
    if (!error) return true;
    *problem = "cannot rename " + partial + ": " + error.message();
    return false;
}

std::optional<std::string> MakeBenchClip(const BenchClip& clip, std::string* problem) {
    const std::filesystem::path folder = PICTORN_BENCH_DIR;
    const std::string path = (folder / ClipName(clip)).string();
    std::error_code error;
    // Checked before looking for ffmpeg, so clips already made can be used on a machine without
    // it.
    if (std::filesystem::exists(path, error)) return path;
    if (!HaveCommand("ffmpeg")) {
        *problem = "ffmpeg is missing: install the Debian package 'ffmpeg'";
        return std::nullopt;
    }
    // The error is not looked at here: a folder that could not be made shows up below, when the
    // code file cannot be written.
    std::filesystem::create_directories(folder, error);
    std::printf("making %s (%s) ...\n", path.c_str(), clip.Describe().c_str());
    std::fflush(stdout);

    const std::string code = path + ".code.rgb";
    {
        // The inner scope closes the stream, and so writes out its buffer, before ffmpeg opens the
        // file.
        std::ofstream out(code, std::ios::binary);
        for (int i = 0; i < clip.Frames(); ++i) {
            Image frame = DrawBenchCode(i, kCodeDrawWidth, kCodeDrawHeight);
            out.write(reinterpret_cast<const char*>(frame.rgb.data()), static_cast<std::streamsize>(frame.rgb.size()));
        }
        if (!out) {
            *problem = "cannot write " + code;
            return std::nullopt;
        }
    }
    const std::string size = std::to_string(clip.width) + "x" + std::to_string(clip.height);
    const std::string rate = std::to_string(kFramesPerSecond);
    const std::string code_size =
        std::to_string(clip.width / kCodeShare) + ":" + std::to_string(clip.height / kCodeShare);
    // Written aside and renamed, so that an interrupted run leaves no half clip to reuse.
    const std::string partial = path + ".partial.mov";
    // The order of the inputs matters: the filter and the maps below name them by position, 0 for
    // the raw code pictures, 1 for the test pattern and 2 for the tone, which exists only with
    // sound.
    std::vector<std::string> make = {"ffmpeg",
                                     "-nostdin",
                                     "-loglevel",
                                     "error",
                                     "-y",
                                     "-f",
                                     "rawvideo",
                                     "-pix_fmt",
                                     "rgb24",
                                     "-s",
                                     std::to_string(kCodeDrawWidth) + "x" + std::to_string(kCodeDrawHeight),
                                     "-r",
                                     rate,
                                     "-i",
                                     code,
                                     "-f",
                                     "lavfi",
                                     "-i",
                                     "testsrc2=size=" + size + ":rate=" + rate};
    if (clip.sound) {
        make.insert(make.end(), {"-f", "lavfi", "-i",
                                 "sine=frequency=440:sample_rate=48000:duration=" + std::to_string(clip.seconds)});
    }
    // testsrc2 is given no duration and would run on without end; shortest=1 ends the overlay when
    // the code pictures run out. The code keeps hard cell edges through the neighbor scaling.
    make.insert(make.end(), {"-filter_complex",
                             "[0:v]scale=" + code_size +
                                 ":flags=neighbor[code];[1:v][code]overlay=0:0:shortest=1,"
                                 "format=yuv420p[v]",
                             "-map", "[v]"});
    if (clip.sound) make.insert(make.end(), {"-map", "2:a", "-c:a", "aac", "-b:a", "128k"});
    make.insert(make.end(), {"-frames:v", std::to_string(clip.Frames()), "-c:v", "libx264", "-preset", "veryfast",
                             "-b:v", std::to_string(BitRate(clip)), "-g", std::to_string(kKeyFrameDistance), "-bf",
                             std::to_string(kBFrames), partial});
    std::string output;
    const int status = RunTool(make, &output);
    // Removed whether or not ffmpeg succeeded, as the raw pictures serve only this one encode.
    std::filesystem::remove(code, error);
    if (status != 0) {
        std::filesystem::remove(partial, error);
        *problem = "ffmpeg could not make " + path + ": " + output;
        return std::nullopt;
    }
    if (!MoveClipIntoPlace(partial, path, problem)) return std::nullopt;
    return path;
}

}  // namespace e2e::bench
