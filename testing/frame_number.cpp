#include "frame_number.h"

#include <algorithm>
#include <cstddef>

namespace pictorn_testing {

namespace {

constexpr int kBytesPerPixel = 3;
// Black and white through any codec: the mean of a pixel's three colours above the middle.
constexpr int kWhiteAbove = 128;

}  // namespace

int FrameBitsOf(const BYTE* pixels, int width, int height, int stride, int* mask) {
    int bits = 0;
    *mask = 0;
    for (int bit = 0; bit < kFrameNumberBits; ++bit) {
        // The middle of what the picture shows of the bit's block.
        int left = (bit % kBlocksAcross) * kBlockWidth, top = (bit / kBlocksAcross) * kBlockHeight;
        if (left >= width || top >= height) continue;
        int x = (left + std::min(left + kBlockWidth, width)) / 2;
        int y = (top + std::min(top + kBlockHeight, height)) / 2;
        const BYTE* pixel = pixels + static_cast<std::size_t>(height - 1 - y) * stride + x * kBytesPerPixel;
        int luma = (pixel[0] + pixel[1] + pixel[2]) / 3;
        *mask |= 1 << bit;
        if (luma > kWhiteAbove) bits |= 1 << bit;
    }
    return bits;
}

int FrameIndexOf(const BYTE* pixels, int width, int height, int stride) {
    int mask = 0;
    int bits = FrameBitsOf(pixels, width, height, stride, &mask);
    return mask == (1 << kFrameNumberBits) - 1 ? bits : -1;
}

}  // namespace pictorn_testing
