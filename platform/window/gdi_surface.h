// Inside the window module: device contexts draw onto surfaces. A DIB section owns one; a
// window's paint context draws onto the window's client image, which the window code then
// pushes to the X server.
#pragma once

#include <cstdint>

#include "platform_api.h"

namespace platform::window {

// Pixels a device context can draw onto or read from.
struct Surface {
    std::uint8_t* bits = nullptr;  // first byte of the lowest-addressed row
    int width = 0;
    int height = 0;                // rows, always positive
    int stride = 0;                // bytes from one row to the next in memory
    int bytesPerPixel = 0;         // 3 (BGR, DIB sections) or 4 (BGRX, window images)
    bool bottomUp = false;         // true when the lowest-addressed row is the bottom one
};

// A device context for painting a window: draws onto `target`, clipped to `clip` (client
// coordinates). Deleted with DestroyWindowDC, not DeleteDC.
HDC CreateWindowDC(const Surface& target, const RECT& clip);
void DestroyWindowDC(HDC hdc);

// The surface of the bitmap selected into a memory DC, or null.
const Surface* SelectedSurface(HDC hdc);

}  // namespace platform::window
