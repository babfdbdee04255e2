// The start policy: how far ahead of now a segment's start is put on the clock when its
// first sound or picture asks. Enough for the sound device to start the first sample on
// time; but the first picture waits no longer than a frame for it: what a slower device has
// no time for is left out of the sound instead.
#pragma once

#include "graph/playback.h"

namespace platform::media {

// Time between the first data of a segment and its start on the clock.
constexpr REFERENCE_TIME kStartLead = 100000;  // 10 ms

// `sound`: the segment plays sound, on a device that takes `sound_delay` to start it;
// `frame_time`: a picture's time where it shows pictures (0: none, or not known).
REFERENCE_TIME StartLead(bool sound, REFERENCE_TIME sound_delay, REFERENCE_TIME frame_time);
// The lead of a segment of `playback` that plays sound and pictures as asked.
REFERENCE_TIME StartLead(const Playback& playback, bool sound, bool pictures);

}  // namespace platform::media
