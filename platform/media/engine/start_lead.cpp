/*
 * Works out how far ahead a segment starts, from the sound device's delay and the picture's frame
 * time.
 */
#include "engine/start_lead.h"

#include <algorithm>

namespace platform::media {

REFERENCE_TIME StartLead(bool sound, REFERENCE_TIME sound_delay, REFERENCE_TIME frame_time) {
    if (!sound) return kStartLead;
    // A delay of 500000 with a frame time of 400000 gives 100000 + 400000.
    return kStartLead + (frame_time > 0 ? std::min(sound_delay, frame_time) : sound_delay);
}

REFERENCE_TIME StartLead(const Playback& playback, bool sound, bool pictures) {
    if (!sound || !playback.HasAudio()) return StartLead(false, 0, 0);
    const REFERENCE_TIME frame_time = pictures && playback.HasVideo() ? playback.video_format.average_frame_time : 0;
    return StartLead(true, playback.audio_renderer->StartDelay(), frame_time);
}

}  // namespace platform::media
