#include "clip_maker.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>

namespace media_test {

namespace {

using pictorn_testing::kBlockHeight;
using pictorn_testing::kBlocksAcross;
using pictorn_testing::kBlockWidth;
using pictorn_testing::kFrameNumberBits;
constexpr int kFramesPerSecond = 25;

std::string Seconds(int frames) { return std::to_string(static_cast<double>(frames) / kFramesPerSecond); }

bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

bool FfmpegInstalled() {
    static int installed = -1;
    if (installed < 0) installed = std::system("ffmpeg -hide_banner -version >/dev/null 2>&1") == 0;
    return installed == 1;
}

// Pictures numbered `first` on, `count` of them, at the clip's size and scaled to `width` x
// `height` (neighbours, so the blocks stay sharp). Only the blocks' corner is drawn: ffmpeg's
// per-pixel expression is slow at large sizes.
std::string PictureSource(const Clip& clip, int first, int count, int width, int height) {
    const int drawn_width = std::min(clip.width, kBlocksAcross * kBlockWidth);
    const int drawn_height = std::min(clip.height, kFrameNumberBits / kBlocksAcross * kBlockHeight);
    std::string source = "color=black:s=" + std::to_string(drawn_width) + "x" + std::to_string(drawn_height) +
                         ":r=" + std::to_string(kFramesPerSecond) + ":d=" + Seconds(count) +
                         ",format=gray,geq=lum='255*mod(floor((N+" + std::to_string(first) + ")/pow(2\\,floor(X/" +
                         std::to_string(kBlockWidth) + ")+" + std::to_string(kBlocksAcross) + "*floor(Y/" +
                         std::to_string(kBlockHeight) + ")))\\,2)'";
    if (drawn_width != clip.width || drawn_height != clip.height)
        source += ",pad=" + std::to_string(clip.width) + ":" + std::to_string(clip.height);
    source += ",format=yuv420p";
    if (width != clip.width || height != clip.height)
        source += ",scale=" + std::to_string(width) + ":" + std::to_string(height) + ":flags=neighbor";
    if (clip.variable_rate) source += ",setpts='if(lt(N\\,20)\\,N*40\\,800+(N-20)*80)/1000/TB'";
    return source;
}

bool Run(const std::string& command) { return std::system((command + " 2>&1").c_str()) == 0; }

// One ffmpeg run: `count` pictures from `first` on at `width` x `height`, with their sound.
std::string EncodeCommand(const Clip& clip, int first, int count, int width, int height, const std::string& path) {
    std::string command = "ffmpeg -v error -y";
    if (!clip.video.empty()) {
        if (clip.video_offset != 0) command += " -itsoffset " + std::to_string(clip.video_offset);
        command += " -f lavfi -i \"" + PictureSource(clip, first, count, width, height) + "\"";
    }
    if (!clip.audio.empty()) command += " -f lavfi -i \"sine=f=440:r=44100:d=" + Seconds(count) + "\"";
    if (!clip.video.empty()) command += " " + clip.video;
    // Without passthrough ffmpeg fills the time before an offset picture with copies of it.
    if (clip.video_offset != 0) command += " -fps_mode passthrough";
    if (!clip.audio.empty()) command += " " + clip.audio;
    return command + " '" + path + "'";
}

// The ffmpeg runs that make the clip at `path`, one after the other.
std::vector<std::string> MakeCommands(const Clip& clip, const std::string& path) {
    std::string directory = ClipDirectory() + "/";
    if (clip.later_width > 0) {
        std::string first = directory + "first-" + clip.name, second = directory + "second-" + clip.name;
        // The concat demuxer moves the second part's timestamps on by the first's duration: that
        // of its pictures, or the sound's priming would open a gap between them.
        int half = clip.frames / 2;
        std::string list = directory + clip.name + ".txt";
        std::ofstream(list) << "file '" << first << "'\nduration " << Seconds(half) << "\nfile '" << second << "'\n";
        return {EncodeCommand(clip, 0, half, clip.width, clip.height, first),
                EncodeCommand(clip, half, clip.frames - half, clip.later_width, clip.later_height, second),
                "ffmpeg -v error -y -f concat -safe 0 -i '" + list + "' -c copy '" + path + "'"};
    }
    if (!clip.remux.empty()) {
        std::string plain = directory + "plain-" + clip.name;
        return {EncodeCommand(clip, 0, clip.frames, clip.width, clip.height, plain),
                "ffmpeg -v error -y -i '" + plain + "' -map 0 -c copy " + clip.remux + " '" + path + "'"};
    }
    return {EncodeCommand(clip, 0, clip.frames, clip.width, clip.height, path)};
}

// The clips go when the test program ends.
class ClipCleanup : public ::testing::Environment {
public:
    void TearDown() override;
};
::testing::Environment* const clip_cleanup = ::testing::AddGlobalTestEnvironment(new ClipCleanup);

}  // namespace

std::string ClipDirectory() {
    static std::string directory;
    static std::once_flag once;
    std::call_once(once, [] {
        char pattern[] = "/tmp/pictorn-media-XXXXXX";
        if (mkdtemp(pattern)) directory = pattern;
    });
    return directory;
}

void ClipCleanup::TearDown() {
    std::string directory = ClipDirectory();
    if (directory.rfind("/tmp/pictorn-media-", 0) == 0) std::system(("rm -rf '" + directory + "'").c_str());
}

const std::vector<Clip>& ContainerClips() {
    static const std::vector<Clip> kClips = {
        {"mpeg4.avi", "-c:v mpeg4 -g 12 -q:v 4", "-c:a mp2 -b:a 64k", 75, 160, 120, false},
        // 162 pixels make 486 bytes a row: padded to 488.
        {"mjpeg.avi", "-c:v mjpeg -q:v 4", "-c:a pcm_s16le", 50, 162, 120, false},
        {"wmv2.asf", "-c:v wmv2 -g 12 -b:v 600k", "-c:a wmav2 -b:a 64k", 75, 160, 120, false},
        {"wmv2.wmv", "-c:v wmv2 -g 25 -b:v 600k", "-c:a wmav2 -b:a 64k", 75, 160, 120, false},
        {"mpeg2.mpg", "-c:v mpeg2video -bf 2 -g 12 -b:v 800k", "-c:a mp2 -b:a 64k -f vob", 75, 160, 120, false},
        {"mpeg2.mpeg", "-c:v mpeg2video -bf 2 -g 15 -b:v 800k", "-c:a mp2 -b:a 64k -f mpeg", 75, 160, 120, false},
        {"h264.mov", "-c:v libx264 -preset veryfast -bf 3 -g 25", "-c:a aac -b:a 64k", 75, 160, 120, false},
    };
    return kClips;
}

Clip VariableRateClip() {
    return {"vfr.mov", "-c:v libx264 -preset veryfast -bf 3 -g 25 -fps_mode passthrough", "", 75, 160, 120, true};
}

namespace {

Clip WithVideoOffset(Clip clip, long long seconds) {
    clip.video_offset = seconds;
    return clip;
}

Clip Remuxed(Clip clip, const std::string& options) {
    clip.remux = options;
    return clip;
}

Clip ResizedMidway(Clip clip, int width, int height) {
    clip.later_width = width;
    clip.later_height = height;
    return clip;
}

}  // namespace

const std::vector<Clip>& RealLayoutClips() {
    constexpr int kFrames = 30;
    static const std::string kH264 = "-c:v libx264 -preset veryfast -bf 3 -g 25", kAac = "-c:a aac -b:a 64k";
    static const std::vector<Clip> kClips = {
        {"mpeg4_bframes.avi", "-c:v mpeg4 -bf 1 -g 12 -q:v 4", "-c:a mp2 -b:a 64k", kFrames, 160, 120, false},
        // YouTube's 240p sizes: 1278 bytes a row padded to 1280; 424 is no multiple of 16.
        {"h264_426x240.mp4", kH264, kAac, kFrames, 426, 240, false},
        {"h264_424x240.mp4", kH264, kAac, kFrames, 424, 240, false},
        {"h264_1000x120.mp4", kH264, kAac, kFrames, 1000, 120, false},
        // Video from 1000 hours on, its sound from 0, as some recordings of live streams have it.
        WithVideoOffset({"wmv2_far.asf", "-c:v wmv2 -g 12 -b:v 600k", "-c:a wmav2 -b:a 64k", kFrames, 160, 120, false},
                        3600000),
        // A DVD's 16:9: 720 x 480 with pixels of 32:27.
        {"mpeg2_anamorphic.mpg", "-c:v mpeg2video -bf 2 -g 12 -b:v 2000k -aspect 16:9", "-c:a mp2 -b:a 64k -f vob",
         kFrames, 720, 480, false},
        // A phone's portrait clip: its display matrix turns the picture 90 degrees clockwise. Only
        // a stream copy writes it, and ffmpeg 5.1 takes rotate=N counter-clockwise (ffprobe: -90).
        Remuxed({"h264_rotated.mp4", kH264, kAac, kFrames, 160, 120, false}, "-metadata:s:v:0 rotate=270"),
        // An MPEG program stream as mplex writes it: most pictures carry no timestamp of their own.
        Remuxed({"mpeg2_few_timestamps.mpg", "-c:v mpeg2video -bf 2 -g 12 -q:v 4", "-c:a mp2 -b:a 64k", kFrames, 160,
                 120, false},
                "-bsf:v 'setts=pts=if(eq(mod(N\\,4)\\,0)\\,PTS\\,NOPTS)'"),
        // A recording of HLS that moved up a rendition: H.264 in MPEG-TS, 160 x 120 then 320 x 240.
        ResizedMidway({"h264_resized.ts", "-c:v libx264 -preset veryfast -bf 3 -g 12", kAac, kFrames, 160, 120, false},
                      320, 240),
    };
    return kClips;
}

const std::vector<Clip>& TinyClips() {
    static const std::vector<Clip> kClips = {
        {"mjpeg_40x30.avi", "-c:v mjpeg -q:v 4", "", 10, 40, 30, false},
        {"mjpeg_2x2.avi", "-c:v mjpeg -q:v 4", "", 10, 2, 2, false},
    };
    return kClips;
}

const std::vector<Clip>& XvidClips() {
    // As most DivX and Xvid files are made: packed B-frames, two or one in a row.
    static const std::vector<Clip> kClips = {
        {"xvid_2bframes.avi", "-c:v libxvid -bf 2", "", 50, 160, 120, false},
        {"xvid_1bframe.avi", "-c:v libxvid -bf 1 -g 12 -q:v 4", "", 50, 160, 120, false},
    };
    return kClips;
}

const std::vector<std::vector<Clip>>& JoinedProgramStreams() {
    // GOPs of 12 then 15, as two recordings; the mpeg muxer starts at 0.5 s unless offset.
    static const std::string kFirst = "-c:v mpeg2video -bf 2 -g 12 -q:v 4", kAudio = "-c:a mp2 -b:a 64k";
    static const std::string kSecond = "-c:v mpeg2video -bf 2 -g 15 -q:v 4 -vf negate -output_ts_offset ";
    auto part = [](const std::string& name, const std::string& video, const std::string& audio) {
        return Clip{name, video, audio, 25, 160, 120, false};
    };
    static const std::vector<std::vector<Clip>> kJoins = {
        // The second starts where the first's last picture is, off the frame grid.
        {part("join_meets_1.mpg", kFirst, ""), part("join_meets_2.mpg", kSecond + "1.5", "")},
        // The second starts before the first ends.
        {part("join_overlaps_1.mpg", kFirst, kAudio), part("join_overlaps_2.mpg", kSecond + "0.99", kAudio)},
        // The second starts seconds before the first.
        {part("join_goes_back_1.mpg", kFirst + " -output_ts_offset 3.0137", ""),
         part("join_goes_back_2.mpg", kSecond + "0", "")},
        // The second starts a little later than a frame after the first: exact before too.
        {part("join_goes_on_1.mpg", kFirst, ""), part("join_goes_on_2.mpg", kSecond + "1.5537", "")},
    };
    return kJoins;
}

Clip LongProgramStreamClip() {
    return {"mpeg2_long.mpg", "-c:v mpeg2video -bf 2 -g 12 -q:v 4", "", 260, 160, 120, false};
}

std::string JoinedPath(const std::vector<Clip>& parts, const std::string& name) {
    std::string path = ClipDirectory() + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const Clip& clip : parts) {
        std::string part = ClipPath(clip);
        if (part.empty()) return "";
        std::ifstream in(part, std::ios::binary);
        out << in.rdbuf();
    }
    return out ? path : "";
}

bool EncoderInstalled(const std::string& name, const std::string& package) {
    if (!FfmpegInstalled()) {
        ADD_FAILURE() << "the ffmpeg command is needed to make test clips: apt-get install ffmpeg";
        return false;
    }
    if (std::system(
            ("ffmpeg -hide_banner -h encoder=" + name + " 2>/dev/null | grep -q '^Encoder " + name + " '").c_str()) ==
        0)
        return true;
    ADD_FAILURE() << "ffmpeg has no " << name << " encoder: install " << package << " (Debian's ffmpeg package has it)";
    return false;
}

std::vector<int> DecodedFrameNumbers(const std::string& path, int width, int height) {
    // Bottom-up BGR rows, as the grabber holds them, each frame as decoded: none dropped or
    // repeated for a rate.
    std::string command =
        "ffmpeg -v error -i '" + path + "' -map 0:v:0 -fps_mode passthrough -vf vflip -pix_fmt bgr24 -f rawvideo -";
    std::vector<int> numbers;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "could not run: " << command;
        return numbers;
    }
    const size_t stride = static_cast<size_t>(width) * 3;
    std::vector<BYTE> picture(stride * static_cast<size_t>(height));
    while (std::fread(picture.data(), 1, picture.size(), pipe) == picture.size())
        numbers.push_back(FrameIndexOf(picture.data(), width, height, static_cast<int>(stride)));
    if (pclose(pipe) != 0 || numbers.empty()) {
        ADD_FAILURE() << "ffmpeg could not decode " << path << " with: " << command;
        numbers.clear();
    }
    return numbers;
}

Clip AudioOnlyClip() { return {"audio.wav", "", "-c:a pcm_s16le", 75, 160, 120, false}; }

std::string ClipPath(const Clip& clip) {
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    if (!FfmpegInstalled()) {
        ADD_FAILURE() << "the ffmpeg command is needed to make test clips: apt-get install ffmpeg";
        return "";
    }
    std::string path = ClipDirectory() + "/" + clip.name;
    if (Exists(path)) return path;
    for (const std::string& command : MakeCommands(clip, path)) {
        if (!Run(command)) {
            ADD_FAILURE() << "could not make " << clip.name << " with: " << command
                          << " (Debian's ffmpeg package has every encoder used here)";
            return "";
        }
    }
    if (!Exists(path)) {
        ADD_FAILURE() << "ffmpeg made no " << clip.name;
        return "";
    }
    return path;
}

std::string TruncatedCopy(const Clip& clip, double fraction) {
    std::string source = ClipPath(clip);
    if (source.empty()) return "";
    std::ifstream in(source, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string path = ClipDirectory() + "/cut-" + std::to_string(static_cast<int>(fraction * 100)) + "-" + clip.name;
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size() * fraction));
    return path;
}

std::string PatchedCopy(const Clip& clip, const std::string& name,
                        const std::vector<std::pair<long, std::string>>& edits) {
    std::string source = ClipPath(clip);
    if (source.empty()) return "";
    std::ifstream in(source, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const auto& [offset, patch] : edits) {
        if (offset >= 0 && offset + patch.size() <= bytes.size()) bytes.replace(offset, patch.size(), patch);
    }
    std::string path = ClipDirectory() + "/" + name;
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

std::u16string Utf16(const std::string& text) {
    std::u16string out;
    for (unsigned char c : text) out += static_cast<char16_t>(c);  // the test paths are ASCII
    return out;
}

}  // namespace media_test
