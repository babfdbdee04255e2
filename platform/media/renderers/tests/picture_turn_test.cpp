// TurnPixels: a 3×2 picture turned each way, in both pixel sizes and with rows walked up as
// the graph's bottom-up RGB24 is read, and pictures across several tiles against a pixel by
// pixel reading of what a clockwise turn means.
#include "renderers/window/picture_turn.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace platform::media {
namespace {

// The picture   a b c   as letters, one a pixel.
//               d e f
constexpr int kWidth = 3, kHeight = 2;
const std::string kPicture = "abcdef";

struct TurnCase {
    int rotation;
    int width;           // of the result
    std::string turned;  // its rows, top first
};

const TurnCase kTurns[] = {
    {kQuarterTurn, 2, "daebfc"},
    {kHalfTurn, 3, "fedcba"},
    {kThreeQuarterTurn, 2, "cfbead"},
};

// `letters` as pixels of `pixel_bytes`, each byte of a pixel its letter, rows `stride` apart.
std::vector<std::uint8_t> Pixels(const std::string& letters, int width, int pixel_bytes, int stride) {
    const int height = static_cast<int>(letters.size()) / width;
    std::vector<std::uint8_t> bytes(static_cast<size_t>(stride) * height, 0);
    for (size_t i = 0; i < letters.size(); ++i) {
        const size_t at = (i / width) * stride + (i % width) * pixel_bytes;
        for (int b = 0; b < pixel_bytes; ++b) bytes[at + b] = static_cast<std::uint8_t>(letters[i] + b);
    }
    return bytes;
}

std::string Letters(const std::vector<std::uint8_t>& bytes, int width, int height, int pixel_bytes, int stride) {
    std::string letters;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const size_t at = static_cast<size_t>(y) * stride + x * pixel_bytes;
            // Every byte of the pixel moved along with the first.
            for (int b = 1; b < pixel_bytes; ++b)
                if (bytes[at + b] != bytes[at] + b)
                    return "torn pixel at " + std::to_string(x) + "," + std::to_string(y);
            letters += static_cast<char>(bytes[at]);
        }
    }
    return letters;
}

TEST(PictureTurnTest, TurnsEachWayInEitherPixelSize) {
    for (const TurnCase& c : kTurns) {
        for (int pixel_bytes : {3, 4}) {
            for (bool bottom_up : {false, true}) {
                SCOPED_TRACE(std::to_string(c.rotation) + " degrees, " + std::to_string(pixel_bytes) + " bytes" +
                             (bottom_up ? ", rows bottom-up" : ""));
                const int stride = kWidth * pixel_bytes + 4;  // rows padded, as the graph's are
                // Bottom-up: the rows lie last first in memory and are read from the last one up.
                std::string stored = bottom_up ? kPicture.substr(kWidth) + kPicture.substr(0, kWidth) : kPicture;
                std::vector<std::uint8_t> from = Pixels(stored, kWidth, pixel_bytes, stride);
                const std::uint8_t* top = bottom_up ? from.data() + stride : from.data();
                const int to_height = static_cast<int>(kPicture.size()) / c.width;
                const int to_stride = c.width * pixel_bytes;
                std::vector<std::uint8_t> to(static_cast<size_t>(to_stride) * to_height, 0);
                TurnPixels(top, bottom_up ? -stride : stride, kWidth, kHeight, pixel_bytes, c.rotation, to.data(),
                           to_stride);
                EXPECT_EQ(Letters(to, c.width, to_height, pixel_bytes, to_stride), c.turned);
            }
        }
    }
}

// Larger than a tile both ways and no multiple of it: every pixel lands where the turn takes it.
TEST(PictureTurnTest, PicturesOfManyTilesLandPixelForPixel) {
    constexpr int kW = 70, kH = 45, kBytes = 4;
    std::vector<std::uint8_t> from(static_cast<size_t>(kW) * kH * kBytes);
    for (size_t i = 0; i < from.size(); ++i) from[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    for (int rotation : {kQuarterTurn, kHalfTurn, kThreeQuarterTurn}) {
        SCOPED_TRACE(rotation);
        const int to_w = IsQuarterTurn(rotation) ? kH : kW, to_h = IsQuarterTurn(rotation) ? kW : kH;
        std::vector<std::uint8_t> to(from.size(), 0);
        TurnPixels(from.data(), kW * kBytes, kW, kH, kBytes, rotation, to.data(), to_w * kBytes);
        int wrong = 0;
        for (int y = 0; y < to_h; ++y) {
            for (int x = 0; x < to_w; ++x) {
                // Clockwise: the result's top row is the source's left column read upwards.
                const int sx = rotation == kQuarterTurn ? y : rotation == kHalfTurn ? kW - 1 - x : kW - 1 - y;
                const int sy = rotation == kQuarterTurn ? kH - 1 - x : rotation == kHalfTurn ? kH - 1 - y : x;
                for (int b = 0; b < kBytes; ++b)
                    wrong += to[(static_cast<size_t>(y) * to_w + x) * kBytes + b] !=
                             from[(static_cast<size_t>(sy) * kW + sx) * kBytes + b];
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

}  // namespace
}  // namespace platform::media
