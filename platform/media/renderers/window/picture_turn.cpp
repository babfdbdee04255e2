// Quarter turns go tile by tile, so that the source rows a tile reads stay in the cache (half
// the time of whole rows at 1080p); a half turn reads along rows anyway.
#include "renderers/window/picture_turn.h"

#include <algorithm>
#include <cstring>

namespace platform::media {
namespace {

constexpr int kTurnTile = 32;  // pixels a side
constexpr int kRgbBytes = 3;
constexpr int kRgbxBytes = 4;

// The pixel size fixed at compile time: the copy of each pixel is then a plain move.
template <int kPixelBytes>
void Turn(const std::uint8_t* from, std::ptrdiff_t from_stride, int width, int height, int rotation, std::uint8_t* to,
          std::ptrdiff_t to_stride) {
    const int to_width = IsQuarterTurn(rotation) ? height : width;
    const int to_height = IsQuarterTurn(rotation) ? width : height;
    const int tile_width = IsQuarterTurn(rotation) ? kTurnTile : to_width;
    for (int tile_y = 0; tile_y < to_height; tile_y += kTurnTile) {
        const int y_end = std::min(to_height, tile_y + kTurnTile);
        for (int tile_x = 0; tile_x < to_width; tile_x += tile_width) {
            const int x_end = std::min(to_width, tile_x + tile_width);
            for (int y = tile_y; y < y_end; ++y) {
                // Where row y of the result starts in the source, and how a step along it
                // moves there.
                const std::uint8_t* source;
                std::ptrdiff_t step;
                if (rotation == kQuarterTurn) {  // the source's column y, from its bottom up
                    source = from + (height - 1) * from_stride + y * kPixelBytes;
                    step = -from_stride;
                } else if (rotation == kThreeQuarterTurn) {  // its column width-1-y, top down
                    source = from + (width - 1 - y) * kPixelBytes;
                    step = from_stride;
                } else {  // its row height-1-y, right to left
                    source = from + (height - 1 - y) * from_stride + (width - 1) * kPixelBytes;
                    step = -kPixelBytes;
                }
                source += tile_x * step;
                std::uint8_t* target = to + y * to_stride + tile_x * kPixelBytes;
                for (int x = tile_x; x < x_end; ++x, source += step, target += kPixelBytes)
                    std::memcpy(target, source, kPixelBytes);
            }
        }
    }
}

}  // namespace

void TurnPixels(const std::uint8_t* from, std::ptrdiff_t from_stride, int width, int height, int pixel_bytes,
                int rotation, std::uint8_t* to, std::ptrdiff_t to_stride) {
    if (pixel_bytes == kRgbBytes) {
        Turn<kRgbBytes>(from, from_stride, width, height, rotation, to, to_stride);
    } else if (pixel_bytes == kRgbxBytes) {
        Turn<kRgbxBytes>(from, from_stride, width, height, rotation, to, to_stride);
    }
}

}  // namespace platform::media
