// Making and checking the open benchmark's clips with the ffmpeg and ffprobe commands.
#include "open_bench_clips.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "child_process.h"

namespace open_bench {
namespace {

using pictorn_testing::RunCommand;

constexpr double kDurationTolerance = 0.5;  // seconds an ffprobe duration may be off
constexpr std::size_t kReadChunk = 1 << 20;

// Whether ffprobe finds the file, and every duration it gives (the file's and each stream's)
// is `seconds`.
bool HasDuration(const fs::path& path, int seconds, std::string* why) {
    std::string out;
    if (RunCommand({"ffprobe", "-v", "error", "-show_entries", "format=duration:stream=duration", "-of", "csv=p=0",
                    path.string()},
                   &out) != 0) {
        *why = "ffprobe cannot read it (apt-get install ffmpeg)";
        return false;
    }
    int found = 0;
    std::size_t at = 0;
    while (at < out.size()) {
        std::size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        std::string line = out.substr(at, end - at);
        at = end + 1;
        char* rest = nullptr;
        double value = std::strtod(line.c_str(), &rest);
        if (rest == line.c_str()) continue;  // N/A: a stream that does not say
        ++found;
        if (std::fabs(value - seconds) > kDurationTolerance) {
            *why = "a duration of " + line + " s instead of " + std::to_string(seconds);
            return false;
        }
    }
    if (found == 0) *why = "no duration";
    return found > 0;
}

std::vector<std::string> Ffmpeg() { return {"ffmpeg", "-nostdin", "-v", "error", "-y"}; }

void Append(std::vector<std::string>* to, const std::vector<std::string>& more) {
    to->insert(to->end(), more.begin(), more.end());
}

// Encodes the 10 s clip: a test picture and a tone.
bool Encode(const Container& container, const Picture& picture, const char* bitrate, const fs::path& out) {
    std::vector<std::string> argv = Ffmpeg();
    char size[64];
    std::snprintf(size, sizeof size, "testsrc2=s=%dx%d:r=%d", picture.width, picture.height, kFrameRate);
    Append(&argv, {"-f", "lavfi", "-i", size, "-f", "lavfi", "-i", "sine=f=440", "-t", std::to_string(kBaseSeconds)});
    Append(&argv, container.video);
    Append(&argv, {"-b:v", bitrate});
    Append(&argv, container.audio);
    Append(&argv, container.muxer);
    argv.push_back(out.string());
    return RunCommand(argv) == 0;
}

// Repeats the 10 s clip by copying its packets. Each entry's duration is given, so a file
// whose own duration is a little short (MPEG-PS without its last frame's) does not make
// the copies overlap.
bool Repeat(const Container& container, const fs::path& base, int seconds, const fs::path& out) {
    fs::path list = out;
    list.replace_extension(".concat");
    {
        // The base clip is named relative to the list, so nothing of the folder's name is parsed.
        std::ofstream file(list);
        for (int i = 0; i < seconds / kBaseSeconds; ++i)
            file << "file '" << base.filename().string() << "'\nduration " << kBaseSeconds << "\n";
        if (!file) return false;
    }
    std::vector<std::string> argv = Ffmpeg();
    Append(&argv, {"-f", "concat", "-i", list.string(), "-c", "copy"});
    Append(&argv, container.muxer);
    argv.push_back(out.string());
    bool made = RunCommand(argv) == 0;
    fs::remove(list);
    return made;
}

// The clip at `path`, from the cache when ffprobe agrees with its length, else made under a
// temporary name first, so that a run cut short leaves nothing that looks made.
bool Provide(const Clip& clip, const Container& container, const Picture& picture, const char* bitrate,
             const fs::path& base) {
    std::string why;
    if (fs::exists(clip.path) && HasDuration(clip.path, clip.seconds, &why)) return true;
    std::fprintf(stderr, "making %s\n", clip.path.c_str());
    fs::path part = clip.path;
    part.replace_extension(std::string(".part.") + container.extension);
    bool made = clip.seconds == kBaseSeconds ? Encode(container, picture, bitrate, part)
                                             : Repeat(container, base, clip.seconds, part);
    if (!made) {
        std::fprintf(stderr, "ffmpeg could not make %s (apt-get install ffmpeg)\n", clip.path.c_str());
        return false;
    }
    if (!HasDuration(part, clip.seconds, &why)) {
        std::fprintf(stderr, "%s came out wrong: %s\n", part.c_str(), why.c_str());
        return false;
    }
    fs::rename(part, clip.path);
    return true;
}

}  // namespace

// Each with its usual codecs. AVI carries PCM: its sound has no timestamps, and a compressed
// codec's padding at each seam would add up to seconds over an hour.
const std::vector<Container>& Containers() {
    static const std::vector<Container> kContainers = {
        {"MP4",
         "mp4",
         {"-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p"},
         {"-c:a", "aac", "-b:a", "64k", "-ar", "44100"},
         {}},
        {"AVI", "avi", {"-c:v", "mpeg4"}, {"-c:a", "pcm_s16le", "-ar", "16000"}, {}},
        {"MPEG-PS",
         "mpg",
         {"-c:v", "mpeg2video", "-bf", "2", "-g", "15"},
         {"-c:a", "mp2", "-b:a", "64k", "-ar", "48000"},
         {"-f", "vob"}},
    };
    return kContainers;
}

const Picture kSmall = {"320x240", 320, 240, {"300k", "400k", "500k"}};
const Picture kBig = {"1080p", 1920, 1080, {"2M", "3M", "4M"}};

const std::vector<Length>& Lengths() {
    static const std::vector<Length> kLengths = {{"10 s", kBaseSeconds}, {"10 min", 600}, {"60 min", 3600}};
    return kLengths;
}

bool ProvideAll(const fs::path& dir, const std::vector<const Picture*>& pictures, std::vector<Clip>* clips) {
    for (const Picture* picture : pictures) {
        for (std::size_t c = 0; c < Containers().size(); ++c) {
            const Container& container = Containers()[c];
            fs::path base;
            for (const Length& length : Lengths()) {
                Clip clip{container.name, picture->name, length.name, length.seconds, {}};
                std::string file = std::string(container.extension) + "-" + picture->name + "-" +
                                   std::to_string(length.seconds) + "s." + container.extension;
                clip.path = dir / file;
                if (!Provide(clip, container, *picture, picture->bitrates[c], base)) return false;
                if (length.seconds == kBaseSeconds) base = clip.path;
                clips->push_back(clip);
            }
        }
    }
    return true;
}

void WarmCache(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<char> chunk(kReadChunk);
    while (file.read(chunk.data(), static_cast<std::streamsize>(chunk.size()))) {
    }
}

}  // namespace open_bench
