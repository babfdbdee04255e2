// loopplayer's graph over one file, without a grabber: played once in media time through
// headless renderers that read each shown picture's drawn number and count the sound.
#pragma once

#include <string>

#include "graph_events.h"
#include "platform_api.h"

namespace media_check {

struct PlayResult {
    std::string failure;    // a stage that failed before playing ("RenderFile 0x..."), or empty
    HRESULT render = S_OK;  // RenderFile's success code (partial when a stream was left out)
    LONG end = 0;           // what WaitForCompletion gave; 0 when nothing within the bound
    double seconds = 0;     // from Run to that
    double duration = 0;    // GetDuration, seconds
    LONG bound_ms = 0;
    long shown = 0;         // pictures presented
    long out_of_order = 0;  // pictures whose number was not above the one before
    int first = -1;         // numbers of the first and last picture shown
    int last = -1;
    long long late_dropped = 0;
    bool sound = false;  // an audio renderer was connected
    long long sound_samples = 0;
    EventTally events;
};

PlayResult PlayThrough(const std::string& path);

}  // namespace media_check
