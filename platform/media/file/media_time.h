// Media time: REFERENCE_TIME, 100 ns units, counted from the start of the earliest stream (see
// Playback::ToMediaTime for a stream's timestamps, Playback::FrameAt / TimeOfFrame for frame
// numbers). The unit and every conversion to and from it live here, so that no file spells
// out the unit or a rescale of its own.
#pragma once

#include <cstdint>

extern "C" {
#include <libavutil/mathematics.h>
#include <libavutil/rational.h>
}

#include "platform_api.h"

namespace platform::media {

constexpr REFERENCE_TIME kUnitsPerSecond = 10000000;
// The unit as a time base, for FFmpeg's rescaling.
constexpr AVRational kMediaTimeBase = {1, static_cast<int>(kUnitsPerSecond)};

// Between a span of media time and a count of timestamps in `time_base`, both from the same
// origin (rounded to the nearest, as FFmpeg's rescale does).
inline REFERENCE_TIME UnitsFromTicks(std::int64_t ticks, AVRational time_base) {
    return av_rescale_q(ticks, time_base, kMediaTimeBase);
}
inline std::int64_t TicksFromUnits(REFERENCE_TIME units, AVRational time_base) {
    return av_rescale_q(units, kMediaTimeBase, time_base);
}

// Between a span of media time and a count of audio sample frames at `rate` a second
// (rounded down: a part of a sample is not played).
inline REFERENCE_TIME UnitsFromSamples(std::int64_t samples, int rate) { return samples * kUnitsPerSecond / rate; }
inline std::int64_t SamplesFromUnits(REFERENCE_TIME units, int rate) { return units * rate / kUnitsPerSecond; }

}  // namespace platform::media
