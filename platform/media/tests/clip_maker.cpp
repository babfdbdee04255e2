#include "clip_maker.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>

namespace media_test {

namespace {

constexpr int kBlockWidth = 32;
constexpr int kBlockHeight = 60;
constexpr int kBlocksAcross = 5;
constexpr int kBits = 10;

bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

bool FfmpegInstalled() {
    static int installed = -1;
    if (installed < 0) installed = std::system("ffmpeg -hide_banner -version >/dev/null 2>&1") == 0;
    return installed == 1;
}

std::string PictureSource(const Clip& clip) {
    std::string source = "color=black:s=" + std::to_string(clip.width) + "x" + std::to_string(clip.height) +
                         ":r=25:d=" + std::to_string(clip.frames / 25.0) +
                         ",format=gray,geq=lum='255*mod(floor(N/pow(2\\,floor(X/" + std::to_string(kBlockWidth) +
                         ")+" + std::to_string(kBlocksAcross) + "*floor(Y/" + std::to_string(kBlockHeight) +
                         ")))\\,2)',format=yuv420p";
    if (clip.variable_rate) source += ",setpts='if(lt(N\\,20)\\,N*40\\,800+(N-20)*80)/1000/TB'";
    return source;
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
    static const std::vector<Clip> clips = {
        {"mpeg4.avi", "-c:v mpeg4 -g 12 -q:v 4", "-c:a mp2 -b:a 64k", 75, 160, 120, false},
        // 162 pixels make 486 bytes a row: padded to 488.
        {"mjpeg.avi", "-c:v mjpeg -q:v 4", "-c:a pcm_s16le", 50, 162, 120, false},
        {"wmv2.asf", "-c:v wmv2 -g 12 -b:v 600k", "-c:a wmav2 -b:a 64k", 75, 160, 120, false},
        {"wmv2.wmv", "-c:v wmv2 -g 25 -b:v 600k", "-c:a wmav2 -b:a 64k", 75, 160, 120, false},
        {"mpeg2.mpg", "-c:v mpeg2video -bf 2 -g 12 -b:v 800k", "-c:a mp2 -b:a 64k -f vob", 75, 160, 120, false},
        {"mpeg2.mpeg", "-c:v mpeg2video -bf 2 -g 15 -b:v 800k", "-c:a mp2 -b:a 64k -f mpeg", 75, 160, 120, false},
        {"h264.mov", "-c:v libx264 -preset veryfast -bf 3 -g 25", "-c:a aac -b:a 64k", 75, 160, 120, false},
    };
    return clips;
}

Clip VariableRateClip() {
    return {"vfr.mov", "-c:v libx264 -preset veryfast -bf 3 -g 25 -fps_mode passthrough", "", 75, 160, 120, true};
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
    std::string seconds = std::to_string(clip.frames / 25.0);
    std::string command = "ffmpeg -v error -y";
    if (!clip.video.empty()) command += " -f lavfi -i \"" + PictureSource(clip) + "\"";
    if (!clip.audio.empty()) command += " -f lavfi -i \"sine=f=440:r=44100:d=" + seconds + "\"";
    if (!clip.video.empty()) command += " " + clip.video;
    if (!clip.audio.empty()) command += " " + clip.audio;
    command += " '" + path + "' 2>&1";
    if (std::system(command.c_str()) != 0 || !Exists(path)) {
        ADD_FAILURE() << "could not make " << clip.name << " with: " << command
                      << " (Debian's ffmpeg package has every encoder used here)";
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

int FrameIndexOf(const BYTE* pixels, int width, int height, int stride) {
    int index = 0;
    for (int bit = 0; bit < kBits; ++bit) {
        int x = (bit % kBlocksAcross) * kBlockWidth + kBlockWidth / 2;
        int y = (bit / kBlocksAcross) * kBlockHeight + kBlockHeight / 2;
        if (x >= width || y >= height) return -1;
        const BYTE* pixel = pixels + static_cast<size_t>(height - 1 - y) * stride + x * 3;
        int luma = (pixel[0] + pixel[1] + pixel[2]) / 3;
        if (luma > 128) index |= 1 << bit;
    }
    return index;
}

std::u16string Utf16(const std::string& text) {
    std::u16string out;
    for (unsigned char c : text) out += static_cast<char16_t>(c);  // the test paths are ASCII
    return out;
}

}  // namespace media_test
