#include "engine/frame_numbering.h"

#include <algorithm>

extern "C" {
#include <libavutil/avutil.h>
}

namespace platform::media {

void FrameNumbering::Restart() {
    anchored_ = false;
    last_number_ = -1;
    timed_ = false;
}

LONGLONG FrameNumbering::Number(const FrameTable* frames, FrameTiming timing, const PictureStamp& stamp) {
    if (!frames) return ++last_number_;
    // A picture's own timestamp; where pictures may lack one, only that (the guesses from
    // decoding times are off after a seek), else the next number after the last picture's.
    // Where they may lack one, the parser hands some a neighbour's too (MPEG-PS): once one
    // picture is numbered, those that follow are counted on, as they are decoded.
    const bool guessed = timing == FrameTiming::kGuessed;
    const std::int64_t ts = guessed ? stamp.pts : stamp.best_effort;
    if (ts != AV_NOPTS_VALUE && !(guessed && anchored_)) {
        anchored_ = true;
        // Of joined files, on the line of the part its own packet was read from.
        last_number_ = frames->Nearest(frames->OnLine(ts, stamp.part));
    } else if (anchored_) {
        ++last_number_;
    } else {
        return -1;
    }
    return last_number_;
}

REFERENCE_TIME FrameNumbering::Time(std::optional<REFERENCE_TIME> known, REFERENCE_TIME frame_time,
                                    REFERENCE_TIME segment_start) {
    // Not at the segment's start, which would make it and all like it late at once.
    const REFERENCE_TIME at = known    ? *known
                              : timed_ ? last_time_ + std::max<REFERENCE_TIME>(1, frame_time)
                                       : segment_start;
    timed_ = true;
    last_time_ = at;
    return at;
}

}  // namespace platform::media
