/*
 * Turns a frame index into a grid of coloured cells and reads it back from a screenshot. The
 * drawing and the reading share one cell layout and one palette, so a change to either has to suit
 * both. Reading averages a patch in each cell and gives up on the first colour it can't place, so
 * a partly covered frame yields nothing instead of a wrong index. The corner check judges only the
 * extent of the picture, not its index.
 */
#include "frame_code.h"

#include <algorithm>

namespace e2e {

namespace {

constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kGreen{0, 200, 0};
constexpr Rgb kYellow{255, 255, 0};
constexpr Rgb kBlue{0, 0, 255};
// Compression and colour conversion move a colour by a few tens at most; the palette's
// colours lie over 250 apart, and so do white, black and grey from all of them.
constexpr int kTolerance = 100;

// Index 5 has bits 0 and 2 set, so the first and third cells of row 1 are yellow. Only bits 0 to 7
// have a cell: 256 would look like 0.
Rgb CellColour(int index, int column, int row) {
    if (row == 0) return column == 0 ? kRed : kGreen;
    int bit = (row - 1) * kFrameCodeColumns + column;
    return ((index >> bit) & 1) ? kYellow : kBlue;
}

bool Near(Rgb seen, Rgb wanted) { return Distance(seen, wanted) <= kTolerance; }

}  // namespace

Image DrawCodedFrame(int index, int width, int height) {
    Image image;
    image.width = width;
    image.height = height;
    image.rgb.resize(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        int row = y * kFrameCodeRows / height;
        for (int x = 0; x < width; ++x) {
            Rgb c = CellColour(index, x * kFrameCodeColumns / width, row);
            std::uint8_t* p = &image.rgb[(static_cast<size_t>(y) * width + x) * 3];
            p[0] = static_cast<std::uint8_t>(c.r);
            p[1] = static_cast<std::uint8_t>(c.g);
            p[2] = static_cast<std::uint8_t>(c.b);
        }
    }
    return image;
}

std::optional<int> ReadCodedFrame(const Image& picture, int x, int y, int width, int height) {
    // Each cell needs at least 4 by 4 pixels on average, so 16 by 12 is the smallest readable
    // area.
    if (width < kFrameCodeColumns * 4 || height < kFrameCodeRows * 4) return std::nullopt;
    if (x < 0 || y < 0 || x + width > picture.width || y + height > picture.height) return std::nullopt;
    // A small patch in the middle of each cell, away from the blur at cell borders.
    int radius = std::max(1, std::min(width / kFrameCodeColumns, height / kFrameCodeRows) / 8);
    int index = 0;
    for (int row = 0; row < kFrameCodeRows; ++row) {
        for (int column = 0; column < kFrameCodeColumns; ++column) {
            // Centre of the cell: at width 320, column 1 gives 3 * 320 / 8 = 120, the middle of 80
            // to 159.
            int cx = x + (2 * column + 1) * width / (2 * kFrameCodeColumns);
            int cy = y + (2 * row + 1) * height / (2 * kFrameCodeRows);
            Rgb seen = picture.MeanAround(cx, cy, radius);
            if (row == 0) {
                // The top row doesn't depend on the index, so 0 serves here. A mirrored picture
                // has green where red belongs and fails at once.
                if (!Near(seen, CellColour(0, column, 0))) return std::nullopt;
                continue;
            }
            int bit = (row - 1) * kFrameCodeColumns + column;
            if (Near(seen, kYellow)) {
                index |= 1 << bit;
            } else if (!Near(seen, kBlue)) {
                return std::nullopt;
            }
        }
    }
    return index;
}

bool CodedFrameReachesCorners(const Image& picture, int x, int y, int width, int height) {
    if (width < 16 || height < 16) return false;
    const int inset = 3;
    const int left = x + inset, right = x + width - 1 - inset;
    const int top = y + inset, bottom = y + height - 1 - inset;
    if (left < 0 || top < 0 || right >= picture.width || bottom >= picture.height) return false;
    auto bitColour = [&](Rgb c) { return Near(c, kYellow) || Near(c, kBlue); };
    // The bottom corners hold index bits 4 and 7, so either bit colour is right there.
    return Near(picture.MeanAround(left, top, 1), kRed) && Near(picture.MeanAround(right, top, 1), kGreen) &&
           bitColour(picture.MeanAround(left, bottom, 1)) && bitColour(picture.MeanAround(right, bottom, 1));
}

}  // namespace e2e
