// The open benchmark's clips: a 10 s clip per container and picture size, encoded once, and
// its 10 min and 60 min repeats, kept in a folder and checked by their length on later runs.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace open_bench {

namespace fs = std::filesystem;

constexpr int kFrameRate = 25;
constexpr int kBaseSeconds = 10;  // the clip that is encoded; the long ones repeat it

struct Container {
    const char* name;
    const char* extension;
    std::vector<std::string> video;  // encoder options; the bitrate follows them
    std::vector<std::string> audio;  // encoder options, the sample rate included
    std::vector<std::string> muxer;  // output format options, for the copies too
};

// Each with its usual codecs.
const std::vector<Container>& Containers();

struct Picture {
    const char* name;
    int width;
    int height;
    // Video bitrates, in the order of Containers().
    std::vector<const char*> bitrates;
};

extern const Picture kSmall;  // 320x240
extern const Picture kBig;    // 1080p

struct Length {
    const char* name;
    int seconds;
};

// 10 s, 10 min and 60 min, shortest first.
const std::vector<Length>& Lengths();

struct Clip {
    std::string container;
    std::string picture;
    std::string length;
    int seconds = 0;
    fs::path path;
};

// Every clip of the pictures' sizes in `dir`, made where missing or wrong; false, told why,
// when one cannot be made.
bool ProvideAll(const fs::path& dir, const std::vector<const Picture*>& pictures, std::vector<Clip>* clips);

// Reads the file through once, so every run finds it in the page cache.
void WarmCache(const fs::path& path);

}  // namespace open_bench
