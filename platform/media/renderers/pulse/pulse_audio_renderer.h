// The audio renderer on the desktop's sound server (through PulseOutput): plays the graph's
// samples at their due times and offers the sound actually heard as the graph's reference clock.
#pragma once

#include <memory>

#include "renderer.h"

namespace platform::media {

std::unique_ptr<AudioRenderer> CreatePulseAudioRenderer();

}  // namespace platform::media
