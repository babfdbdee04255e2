// The sync benchmark's clip: a small test picture with a tone, as long as the run asks.
#pragma once

#include <string>

namespace sync_bench {

constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr int kFramesPerSecond = 25;
constexpr int kToneHz = 440;
constexpr int kSampleRate = 48000;

// Makes `seconds` of MPEG-4 video with an MP3 tone at `path`; false, told why, when ffmpeg
// cannot.
bool MakeClip(const std::string& path, int seconds);

}  // namespace sync_bench
