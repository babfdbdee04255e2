// Turning a picture upright: the copy that makes the turns a video may ask for (renderer.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "renderer.h"

namespace platform::media {

// Copies `width` x `height` pixels of `pixel_bytes` (3 or 4) at `from` (top row first; a
// negative stride walks up) to `to`, turned clockwise by `rotation` (a turn, not 0); after a
// quarter turn `to` is `height` wide.
void TurnPixels(const std::uint8_t* from, std::ptrdiff_t from_stride, int width, int height, int pixel_bytes,
                int rotation, std::uint8_t* to, std::ptrdiff_t to_stride);

}  // namespace platform::media
