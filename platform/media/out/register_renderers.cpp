// Plugs the real renderers into every graph made after start-up.
#include "media.h"
#include "pulse_audio_renderer.h"
#include "window_video_renderer.h"

namespace platform::media {
namespace {

std::unique_ptr<VideoRenderer> MakeVideoRenderer() { return CreateWindowVideoRenderer(); }
std::unique_ptr<AudioRenderer> MakeAudioRenderer() { return CreatePulseAudioRenderer(); }

const RendererFactoryRegistration registration({&MakeVideoRenderer, &MakeAudioRenderer});

}  // namespace
}  // namespace platform::media
