#include "renderers/window/picture_drawer.h"

#include <cstddef>

#include "renderers/window/picture_turn.h"
#include "window.h"

namespace platform::media {
namespace {

// Sizes a work buffer of Draw's, giving back what a much larger window left in it (a
// window shown first at a 4K clip's size and then fitted to the screen).
void SizeWorkBuffer(std::vector<std::uint8_t>* buffer, size_t bytes) {
    if (buffer->capacity() > 2 * bytes) std::vector<std::uint8_t>().swap(*buffer);
    buffer->resize(bytes);
}

// The client area in the window's own X pixels: drawn at those, the picture stays sharp when
// the desktop's scale makes them more than the program's logical ones.
bool ClientPixels(HWND hwnd, RECT* client) {
    int width = 0, height = 0;
    if (!hwnd || !platform::window::ClientPixelSize(hwnd, &width, &height) || width <= 0 || height <= 0) return false;
    *client = RECT{0, 0, width, height};
    return true;
}

}  // namespace

bool PictureDrawer::Draw(HWND hwnd, const PixelsView& picture, RECT* drawn) {
    RECT client{};
    if (!ClientPixels(hwnd, &client)) return false;
    if (drawn) *drawn = client;
    const int width = client.right, height = client.bottom;
    const int rotation = rotation_;
    const bool shown = picture.layout == PixelLayout::kWindowReady;
    if (shown && rotation != 0) return false;  // never made so: such pictures are turned here
    if (shown && picture.width == width && picture.height == height) {
        // Made for this very window: nothing left to do but show it.
        return platform::window::PresentPixels(hwnd, picture.data, width, height, picture.stride);
    }
    // RGB24 rows come bottom-up: start at the last row in memory and walk backwards. Pictures
    // made for the window at another size (it was resized meanwhile) come top-down.
    std::ptrdiff_t source_stride = shown ? picture.stride : -picture.stride;
    const std::uint8_t* source =
        shown ? picture.data : picture.data - static_cast<std::ptrdiff_t>(picture.height - 1) * source_stride;
    int source_w = picture.width, source_h = picture.height;
    // The turn is one plain pass over the smaller of the picture and the client area: before
    // scaling up, after scaling down. At the same size first: the scaler then only converts.
    const bool turn_first =
        rotation != 0 && static_cast<std::int64_t>(source_w) * source_h <= static_cast<std::int64_t>(width) * height;
    if (turn_first) {
        const int turned_w = IsQuarterTurn(rotation) ? source_h : source_w;
        const int turned_h = IsQuarterTurn(rotation) ? source_w : source_h;
        const int turned_stride = turned_w * kSourcePixelBytes;
        SizeWorkBuffer(&turned_, static_cast<size_t>(turned_stride) * turned_h);
        TurnPixels(source, source_stride, source_w, source_h, kSourcePixelBytes, rotation, turned_.data(),
                   turned_stride);
        source = turned_.data();
        source_stride = turned_stride;
        source_w = turned_w;
        source_h = turned_h;
    }
    // What the scaler makes: the client area, or what turns into it.
    const bool turn_after = rotation != 0 && !turn_first;
    const int scaled_w = turn_after && IsQuarterTurn(rotation) ? height : width;
    const int scaled_h = turn_after && IsQuarterTurn(rotation) ? width : height;
    const int shown_stride = width * kShownPixelBytes;
    SizeWorkBuffer(&scaled_, static_cast<size_t>(shown_stride) * height);
    const int target_stride = scaled_w * kShownPixelBytes;
    scaler_.Scale(source, source_stride, source_w, source_h, shown ? kShownPixelBytes : kSourcePixelBytes,
                  scaled_.data(), target_stride, scaled_w, scaled_h);
    if (!turn_after) return platform::window::PresentPixels(hwnd, scaled_.data(), width, height, shown_stride);
    SizeWorkBuffer(&turned_, static_cast<size_t>(shown_stride) * height);
    TurnPixels(scaled_.data(), target_stride, scaled_w, scaled_h, kShownPixelBytes, rotation, turned_.data(),
               shown_stride);
    return platform::window::PresentPixels(hwnd, turned_.data(), width, height, shown_stride);
}

void PictureDrawer::DrawBlack(HWND hwnd) {
    RECT client{};
    if (!ClientPixels(hwnd, &client)) return;
    // One black row for every row: a window of a 4K clip's size would otherwise keep a
    // picture's worth of black (33 MB) beside the ones it shows.
    const std::vector<std::uint8_t> row(static_cast<size_t>(client.right) * kShownPixelBytes, 0);
    platform::window::PresentPixels(hwnd, row.data(), client.right, client.bottom, 0);
}

}  // namespace platform::media
