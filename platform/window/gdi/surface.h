// Inside the window module: device contexts draw onto surfaces. A DIB section owns one; a
// window's paint context draws onto the window's client image, which the window code then
// pushes to the X server.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform_api.h"

namespace platform::window {

// Pixels a device context can draw onto or read from.
struct Surface {
    std::uint8_t* bits = nullptr;  // first byte of the lowest-addressed row
    int width = 0;
    int height = 0;           // rows, always positive
    int stride = 0;           // bytes from one row to the next in memory
    int bytes_per_pixel = 0;  // 3 (BGR, DIB sections) or 4 (BGRX, window images)
    bool bottom_up = false;   // true when the lowest-addressed row is the bottom one
};

// A device context for painting a window: draws onto `target`, clipped to `clip` (client
// coordinates). Deleted with DestroyWindowDC, not DeleteDC. With `may_defer`, its stretches may
// be deferred (below): the caller then draws what is deferred before it reads the pixels or
// draws on them itself, and forgets it before it frees them.
HDC CreateWindowDC(const Surface& target, const RECT& clip, bool may_defer = false);
void DestroyWindowDC(HDC hdc);

// The surface of the bitmap selected into a memory DC, or null.
const Surface* SelectedSurface(HDC hdc);

// GDI may defer stretches onto a window's image until its pixels are needed. Before the
// window code reads the image (a push, a copy into a resized one) or draws on it itself:
void DrawDeferredStretch(const std::uint8_t* image_bits);
// Before the image is freed:
void ForgetDeferredStretch(const std::uint8_t* image_bits);

}  // namespace platform::window

namespace platform::window {

// One side of a stretch in logical coordinates: an origin and signed extents, as StretchBlt
// takes them.
struct BltRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// One axis of a BltRect with its extent made positive: [start, start + extent).
struct Span {
    std::int64_t start;
    std::int64_t extent;
};
Span Normalised(int origin, int extent);

// The part of `dst` a stretch onto `to` may write: inside the destination rectangle, `clip`
// and the surface. Empty (right <= left or bottom <= top) when there is none.
RECT StretchTarget(const Surface& dst, const RECT& clip, const BltRect& to);

// Copies `from` of `src` onto `to` of `dst` by StretchBlt's rules for SRCCOPY: a pair of
// extents whose signs differ mirrors along that axis, zero extents draw nothing, the result
// is clipped to `dst` and to `clip`, and pixels whose source lies outside `src` are left
// alone. HALFTONE averages the source pixels a shrunk destination pixel covers; the other
// modes take the nearest one. `src` and `dst` may be the same surface.
void StretchPixels(const Surface& dst, const RECT& clip, const BltRect& to, const Surface& src, const BltRect& from,
                   int stretch_mode);

// Copies onto `area` of `dst` (inside it) the pixel of `src` at the row and column the two maps
// give for each of its rows and columns, top and left first; a pixel whose source lies outside
// `src` is left alone. For stretches by a rule of their own, such as the desktop's scale.
void CopyPixelMap(const Surface& dst, const RECT& area, const Surface& src, const std::vector<int>& source_rows,
                  const std::vector<int>& source_columns);

// The layout of the pixels a DIB section with `header` has (bits left null) and their
// size in bytes; false when the header is not one this GDI can honour (24 or 32 bits a
// pixel, uncompressed, sane extents).
bool DibLayout(const BITMAPINFOHEADER& header, Surface* layout, std::size_t* image_bytes);

}  // namespace platform::window
