// Drawing a picture over a window's client area: scaled to it (picture_scaler.h), turned
// upright, and handed to the window layer. On the window's thread; keeps its work buffers
// from one picture to the next.
#pragma once

#include <cstdint>
#include <vector>

#include "convert/picture_scaler.h"
#include "platform_api.h"
#include "renderer.h"

namespace platform::media {

constexpr int kSourcePixelBytes = 3;  // the graph's RGB24
constexpr int kShownPixelBytes = 4;   // the window layer's BGRX

// Pixels to draw, owned by someone else for the while.
struct PixelsView {
    const std::uint8_t* data;
    int width, height, stride;
    PixelLayout layout;
};

class PictureDrawer {
public:
    // `rotation`: the clockwise turn that shows the pictures upright.
    explicit PictureDrawer(int rotation) : rotation_(rotation) {}

    // Scales `picture` to the client area of `hwnd` and pushes it. False when nothing was
    // drawn (no client area yet); `drawn`, when given, is the client area it had.
    bool Draw(HWND hwnd, const PixelsView& picture, RECT* drawn = nullptr);
    void DrawBlack(HWND hwnd);

private:
    const int rotation_;
    PictureScaler scaler_;
    std::vector<std::uint8_t> scaled_;
    std::vector<std::uint8_t> turned_;  // the picture or the scaled one, turned upright
};

}  // namespace platform::media
