// Where CoCreateInstance's classes and the graphs' renderers come from: each module's own
// list, called in turn by the process entry before WinMain. The one file of the platform
// that knows every module.
#include "media.h"
#include "process_start.h"
#include "renderers.h"

namespace platform {

void RegisterModules() {
    media::RegisterClasses();    // CLSID_FilterGraph, CLSID_SampleGrabber
    media::RegisterRenderers();  // the video window and the sound server's stream
}

}  // namespace platform
