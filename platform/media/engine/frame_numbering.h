// The number and the media time of each decoded picture, counted afresh after every seek:
// by the frame table where the frames are counted, else in decoding order; a picture without
// a time of its own is placed after the last one that had one. Source thread only.
#pragma once

#include <cstdint>
#include <optional>

#include "file/frame_table.h"
#include "file/media_file.h"
#include "platform_api.h"

namespace platform::media {

// What a decoded picture says of itself, in the video's time base (AV_NOPTS_VALUE: nothing).
struct PictureStamp {
    std::int64_t pts;          // as its packet gave it
    std::int64_t best_effort;  // FFmpeg's guess, else the packet's
    std::int64_t part = 0;     // of files joined end to end, the part its packet was read from
};

class FrameNumbering {
public:
    // After a seek: nothing numbered or timed since.
    void Restart();
    // The frame number of a decoded picture; -1 when it cannot be told yet. `frames` null:
    // the frames are not counted, and pictures are numbered as they come.
    LONGLONG Number(const FrameTable* frames, FrameTiming timing, const PictureStamp& stamp);
    // The media time of the picture numbered last: `known` where the frame table or its own
    // stamp tells it, else a frame (`frame_time`) after the last picture timed, else
    // `segment_start`.
    REFERENCE_TIME Time(std::optional<REFERENCE_TIME> known, REFERENCE_TIME frame_time, REFERENCE_TIME segment_start);

private:
    // Pictures without a timestamp of their own (MPEG-PS leaves them off reference frames)
    // are numbered on from the last one that had one.
    bool anchored_ = false;
    LONGLONG last_number_ = -1;
    // Until the frame table is made, such pictures are timed a frame after the last one.
    bool timed_ = false;
    REFERENCE_TIME last_time_ = 0;
};

}  // namespace platform::media
