/*
 * Makes the tests' media at run time: frames drawn here are piled into a raw file and encoded by
 * ffmpeg, or ffmpeg's own sine source is coded alone. Both clip makers answer with an empty string
 * for success and a message otherwise. Neither creates the directory in the path it is given, so
 * that has to exist first; TempFolder provides one and deletes it with everything inside when the
 * object goes.
 */
#include "clips.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "frame_code.h"
#include "process.h"

namespace e2e {

std::string MakeCodedClip(const std::string& path, const ClipLayout& layout) {
    if (!HaveCommand("ffmpeg")) return "ffmpeg is missing: install the Debian package 'ffmpeg' (scripts/setup.sh does)";
    // Indices start at 0, so 256 frames use codes 0 to 255.
    if (layout.frames > kFrameCodeMaxFrames) return "a coded clip holds at most 256 frames";
    // Uncompressed and beside the clip: 20 frames of 320x240 take 320 * 240 * 3 * 20 = 4,608,000
    // bytes.
    std::string raw = path + ".rgb";
    {
        // The block closes the stream before ffmpeg opens the file; otherwise the last frames
        // could still be in the buffer.
        std::ofstream out(raw, std::ios::binary);
        for (int i = 0; i < layout.frames; ++i) {
            Image frame = DrawCodedFrame(i, layout.width, layout.height);
            out.write(reinterpret_cast<const char*>(frame.rgb.data()), static_cast<std::streamsize>(frame.rgb.size()));
        }
        // A stream's error state sticks, so one test after the loop covers the open and the writes
        // before it.
        if (!out) return "cannot write " + raw;
    }
    // The tone gets the pictures' length. Without the cast, 25 frames at 10 a second would give 2
    // and not 2.5.
    double seconds = static_cast<double>(layout.frames) / layout.framesPerSecond;
    std::string output;
    // MPEG-4 part 2 with MP2 sound in AVI: what the dialog's first filter offers, and a key
    // frame every ten frames so that seeking has to decode forward from one.
    int code = RunTool({"ffmpeg",    "-loglevel",
                        "error",     "-y",
                        "-f",        "rawvideo",
                        "-pix_fmt",  "rgb24",
                        "-s",        std::to_string(layout.width) + "x" + std::to_string(layout.height),
                        "-r",        std::to_string(layout.framesPerSecond),
                        "-i",        raw,
                        "-f",        "lavfi",
                        "-i",        "sine=frequency=440:sample_rate=44100:duration=" + std::to_string(seconds),
                        "-c:v",      "mpeg4",
                        "-q:v",      "2",
                        "-g",        "10",
                        "-pix_fmt",  "yuv420p",
                        "-c:a",      "mp2",
                        "-b:a",      "128k",
                        "-shortest", path},
                       &output);
    // Done before the result is looked at, so a failed encoding leaves no raw file either.
    std::remove(raw.c_str());
    if (code != 0) return "ffmpeg could not make " + path + ": " + output;
    return "";
}

std::string MakeSoundOnlyClip(const std::string& path, int seconds) {
    if (!HaveCommand("ffmpeg")) return "ffmpeg is missing: install the Debian package 'ffmpeg' (scripts/setup.sh does)";
    std::string output;
    int code = RunTool({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "sine=frequency=440:sample_rate=44100:duration=" + std::to_string(seconds), path},
                       &output);
    if (code != 0) return "ffmpeg could not make " + path + ": " + output;
    return "";
}

TempFolder::TempFolder() {
    // mkdtemp writes the final name over the X's, so this must be a writable array. When it fails
    // path_ stays empty, and the destructor has nothing to remove.
    char pattern[] = "/tmp/pictorn-e2e.XXXXXX";
    if (mkdtemp(pattern) != nullptr) path_ = pattern;
}

TempFolder::~TempFolder() {
    if (path_.empty()) return;
    // With an error code, remove_all reports a file it cannot delete here; an exception leaving a
    // destructor would end the test program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

bool TempFolder::WriteFile(const std::string& name, const std::string& contents) const {
    std::ofstream out(path_ + "/" + name, std::ios::binary);
    out << contents;
    return static_cast<bool>(out);
}

}  // namespace e2e
