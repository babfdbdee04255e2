// The plain functions of the renderer interface.
#include "renderer.h"

#include <algorithm>
#include <cstdint>

namespace platform::media {

void DisplaySize(const VideoFormat& format, int* width, int* height) {
    std::int64_t w = format.width, h = format.height;
    if (format.pixel_aspect_num > 0 && format.pixel_aspect_den > 0 &&
        format.pixel_aspect_num != format.pixel_aspect_den) {
        // Players keep the coded height and widen or narrow the picture; a silly aspect
        // (more than 4:1 either way) is the file's mistake, not a shape to show.
        std::int64_t shaped = (w * format.pixel_aspect_num + format.pixel_aspect_den / 2) / format.pixel_aspect_den;
        if (shaped >= w / 4 && shaped <= w * 4) w = std::max<std::int64_t>(1, shaped);
    }
    if (format.rotation == 90 || format.rotation == 270) std::swap(w, h);
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
}

}  // namespace platform::media
