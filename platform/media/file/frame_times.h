// How the frames of a video stream are found and timed: from the container's index where it
// lists every frame, else from a scan of the packets that decodes nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "file/frame_table.h"
#include "file/media_file.h"

namespace platform::media {

// How the frames of video stream `index` of `file` are told apart, from its first packets.
FrameTiming ProbeFrameTiming(const MediaFile& file, int index);
// Presentation times of every frame of video stream `index`, in its time base, as the
// decoder stamps them (best effort): from the container's index where it lists every frame
// (AVI, MP4 and MOV), else from reading every packet of the stream without decoding.
// `timing` comes from ProbeFrameTiming and is corrected when the whole stream says
// otherwise. False when the file cannot be read that way, or was aborted. `use_index` false:
// always the scan (the tests hold the two against each other). Where files joined end to end
// start their times again (guessed times only), `joins` gets their parts, laid one after the
// other.
bool VideoFrameTimes(const MediaFile& file, int index, FrameTiming* timing, std::vector<std::int64_t>* times,
                     bool use_index = true, FrameTable::Joins* joins = nullptr);

}  // namespace platform::media
