// The real outputs' face for the rest of the platform: plugging them into the graphs.
#pragma once

namespace platform::media {

// Graphs made after the call show video in a window of their own (WindowVideoRenderer) and
// play sound on the desktop's sound server (PulseAudioRenderer). The platform calls it as
// the process starts (platform/register_modules.cpp); tests and benchmarks that want the
// real outputs call it in their set-up.
void RegisterRenderers();

}  // namespace platform::media
