// The frame number a corpus or test clip draws into its pictures: ten black or white blocks,
// five across and two down, 32 x 60 pixels each, bit 0 top left. The same reading as the
// media tests' FrameIndexOf (tests/clip_maker.cpp), kept here so the checker needs no gtest.
#pragma once

#include "platform_api.h"

namespace media_check {

constexpr int kBlockWidth = 32;
constexpr int kBlockHeight = 60;
constexpr int kBlocksAcross = 5;
constexpr int kFrameNumberBits = 10;
constexpr int kWhiteAbove = 128;
constexpr int kBytesPerPixel = 3;

// The number in a bottom-up RGB24 picture; -1 when the picture is too small to hold it.
inline int DrawnFrameNumber(const BYTE* pixels, int width, int height, int stride) {
    int number = 0;
    for (int bit = 0; bit < kFrameNumberBits; ++bit) {
        int x = (bit % kBlocksAcross) * kBlockWidth + kBlockWidth / 2;
        int y = (bit / kBlocksAcross) * kBlockHeight + kBlockHeight / 2;
        if (x >= width || y >= height) return -1;
        const BYTE* pixel = pixels + static_cast<size_t>(height - 1 - y) * stride + x * kBytesPerPixel;
        int luma = (pixel[0] + pixel[1] + pixel[2]) / 3;
        if (luma > kWhiteAbove) number |= 1 << bit;
    }
    return number;
}

}  // namespace media_check
