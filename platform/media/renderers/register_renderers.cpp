// The real outputs as the renderers of every graph.
#include "media.h"
#include "renderers.h"
#include "renderers/pulse/pulse_audio_renderer.h"
#include "renderers/window/window_video_renderer.h"

namespace platform::media {
namespace {

std::unique_ptr<VideoRenderer> MakeVideoRenderer() { return CreateWindowVideoRenderer(); }
std::unique_ptr<AudioRenderer> MakeAudioRenderer() { return CreatePulseAudioRenderer(); }

}  // namespace

void RegisterRenderers() { SetRendererFactory({&MakeVideoRenderer, &MakeAudioRenderer}); }

}  // namespace platform::media
