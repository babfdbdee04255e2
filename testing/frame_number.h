// The frame number the test clips draw into every picture: ten black or white blocks, five
// across and two down, 32 x 60 pixels each, bit 0 top left; it survives lossy codecs. The clip
// makers draw it with these sizes; the media tests, the checker and the seeds read it back.
#pragma once

#include "platform_api.h"

namespace pictorn_testing {

constexpr int kBlockWidth = 32;
constexpr int kBlockHeight = 60;
constexpr int kBlocksAcross = 5;
constexpr int kFrameNumberBits = 10;

// The frame number in a bottom-up RGB24 picture; -1 when the picture is too small for a part
// of every block.
int FrameIndexOf(const BYTE* pixels, int width, int height, int stride);
// What a picture too small for all ten blocks still shows of its number: the bits of the
// blocks it holds part of, `*mask` saying which (bit 0 alone at 2 x 2).
int FrameBitsOf(const BYTE* pixels, int width, int height, int stride, int* mask);

}  // namespace pictorn_testing
