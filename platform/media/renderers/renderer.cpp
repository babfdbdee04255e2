// The plain functions of the renderer interface.
#include "renderer.h"

#include <algorithm>
#include <cstdint>

namespace platform::media {

namespace {

class NotConnectedWindow final : public VideoWindow {
public:
    HRESULT PutWindowStyle(LONG) override { return VFW_E_NOT_CONNECTED; }
    HRESULT GetWindowStyle(LONG*) override { return VFW_E_NOT_CONNECTED; }
    HRESULT PutVisible(LONG) override { return VFW_E_NOT_CONNECTED; }
    HRESULT GetVisible(LONG*) override { return VFW_E_NOT_CONNECTED; }
    HRESULT PutOwner(OAHWND) override { return VFW_E_NOT_CONNECTED; }
    HRESULT GetOwner(OAHWND*) override { return VFW_E_NOT_CONNECTED; }
    HRESULT SetWindowPosition(LONG, LONG, LONG, LONG) override { return VFW_E_NOT_CONNECTED; }
    HRESULT GetWindowPosition(LONG*, LONG*, LONG*, LONG*) override { return VFW_E_NOT_CONNECTED; }
};

}  // namespace

VideoWindow& WindowOf(VideoRenderer* renderer) {
    static NotConnectedWindow not_connected;
    VideoWindow* window = renderer ? renderer->ConnectedWindow() : nullptr;
    return window ? *window : not_connected;
}

void DisplaySize(const VideoFormat& format, int* width, int* height) {
    std::int64_t w = format.width, h = format.height;
    if (format.pixel_aspect_num > 0 && format.pixel_aspect_den > 0 &&
        format.pixel_aspect_num != format.pixel_aspect_den) {
        // Players keep the coded height and widen or narrow the picture; a silly aspect
        // (more than 4:1 either way) is the file's mistake, not a shape to show.
        std::int64_t shaped = (w * format.pixel_aspect_num + format.pixel_aspect_den / 2) / format.pixel_aspect_den;
        if (shaped >= w / 4 && shaped <= w * 4) w = std::max<std::int64_t>(1, shaped);
    }
    if (IsQuarterTurn(format.rotation)) std::swap(w, h);
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
}

}  // namespace platform::media
