// A process that connects one renderer as its environment lets it and says what Connect
// returned: "audio", or "video" with the picture's turn in degrees. The log reads its level
// when a process first writes to it, so each case starts a process of its own.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "renderers/pulse/pulse_audio_renderer.h"
#include "renderers/window/window_video_renderer.h"

using namespace platform::media;

int main(int argc, char** argv) {
    HRESULT hr;
    if (argc == 2 && std::strcmp(argv[1], "audio") == 0) {
        hr = CreatePulseAudioRenderer()->Connect({48000, 2}, nullptr);
    } else if (argc == 3 && std::strcmp(argv[1], "video") == 0) {
        VideoFormat format;
        format.width = 64;
        format.height = 48;
        format.stride = format.width * 3;
        format.rotation = std::atoi(argv[2]);
        hr = CreateWindowVideoRenderer()->Connect(format, nullptr);
    } else {
        std::fprintf(stderr, "usage: renderer_open_probe audio | video DEGREES\n");
        return 2;
    }
    std::fprintf(stderr, "returned 0x%08x\n", static_cast<unsigned>(hr));
    return 0;
}
