// Turning a picture upright: the clockwise turns a video may ask for, and the copy that makes
// them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::media {

constexpr int kQuarterTurn = 90;
constexpr int kHalfTurn = 180;
constexpr int kThreeQuarterTurn = 270;

inline bool IsQuarterTurn(int rotation) { return rotation == kQuarterTurn || rotation == kThreeQuarterTurn; }
// None, or one of the three turns above.
inline bool IsTurn(int rotation) {
    return rotation == 0 || rotation == kQuarterTurn || rotation == kHalfTurn || rotation == kThreeQuarterTurn;
}

// Copies `width` x `height` pixels of `pixel_bytes` (3 or 4) at `from` (top row first; a
// negative stride walks up) to `to`, turned clockwise by `rotation` (a turn, not 0); after a
// quarter turn `to` is `height` wide.
void TurnPixels(const std::uint8_t* from, std::ptrdiff_t from_stride, int width, int height, int pixel_bytes,
                int rotation, std::uint8_t* to, std::ptrdiff_t to_stride);

}  // namespace platform::media
