#include <algorithm>

#include "bench.h"
#include "frame_code.h"

namespace e2e::bench {

namespace {

constexpr int kByteBits = 8;
constexpr int kByteMask = 0xFF;
// Rows of the screen read through each row of the code's cells: enough for the reader's patch
// in the middle of a cell, a small share of a 4K picture's code block.
constexpr int kBandRows = 16;

std::optional<int> ReadCodeHalves(const Image& shot) {
    const int half = shot.width / 2;
    std::optional<int> low = ReadCodedFrame(shot, 0, 0, half, shot.height);
    std::optional<int> high = ReadCodedFrame(shot, half, 0, shot.width - half, shot.height);
    if (!low || !high) return std::nullopt;
    return *low | (*high << kByteBits);
}

}  // namespace

Image DrawBenchCode(int index, int width, int height) {
    const int half = width / 2;
    Image low = DrawCodedFrame(index & kByteMask, half, height);
    Image high = DrawCodedFrame((index >> kByteBits) & kByteMask, width - half, height);
    Image code;
    code.width = width;
    code.height = height;
    code.rgb.resize(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = &code.rgb[static_cast<size_t>(y) * width * 3];
        std::copy_n(&low.rgb[static_cast<size_t>(y) * half * 3], half * 3, row);
        std::copy_n(&high.rgb[static_cast<size_t>(y) * (width - half) * 3], (width - half) * 3, row + half * 3);
    }
    return code;
}

std::optional<int> ReadBenchFrame(Desktop& desktop, const Rect& video) {
    const Rect block{video.x, video.y, video.width / kCodeShare, video.height / kCodeShare};
    Image shot = desktop.Capture(block);
    if (shot.width != block.width || shot.height != block.height) return std::nullopt;  // partly off the screen
    return ReadCodeHalves(shot);
}

std::optional<int> ReadBenchFrameInBands(Desktop& desktop, const Rect& video) {
    const Rect block{video.x, video.y, video.width / kCodeShare, video.height / kCodeShare};
    const int band = std::min(kBandRows, block.height / kFrameCodeRows);
    if (band <= 0) return std::nullopt;
    // The bands stacked, one a cell row: the cells' middles stay in the middle of each band.
    Image stacked;
    stacked.width = block.width;
    stacked.height = band * kFrameCodeRows;
    stacked.rgb.resize(static_cast<size_t>(stacked.width) * stacked.height * 3);
    for (int row = 0; row < kFrameCodeRows; ++row) {
        const int middle = block.y + (2 * row + 1) * block.height / (2 * kFrameCodeRows);
        Image shot = desktop.Capture(Rect{block.x, middle - band / 2, block.width, band});
        if (shot.width != block.width || shot.height != band) return std::nullopt;  // partly off the screen
        std::copy(shot.rgb.begin(), shot.rgb.end(),
                  stacked.rgb.begin() + static_cast<std::ptrdiff_t>(row) * band * stacked.width * 3);
    }
    return ReadCodeHalves(stacked);
}

Rect FitPicture(const Rect& client, int width, int height) {
    if (width <= 0 || height <= 0) return client;
    // Whichever side fills first: the other gets bars on both sides.
    if (static_cast<long long>(client.width) * height <= static_cast<long long>(client.height) * width) {
        const int fitted = static_cast<int>(static_cast<long long>(client.width) * height / width);
        return Rect{client.x, client.y + (client.height - fitted) / 2, client.width, fitted};
    }
    const int fitted = static_cast<int>(static_cast<long long>(client.height) * width / height);
    return Rect{client.x + (client.width - fitted) / 2, client.y, fitted, client.height};
}

}  // namespace e2e::bench
