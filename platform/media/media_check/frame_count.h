// How many video frames FFmpeg's own tool counts in a file, decoding every one.
#pragma once

#include <string>

namespace media_check {

// ffprobe -count_frames on the first video stream; -1 when ffprobe is missing or says nothing.
long long ProbeFrameCount(const std::string& path);
bool FfprobeInstalled();

}  // namespace media_check
