// Inside the window module: the desktop's scale, by which the platform draws programs that
// do not declare themselves DPI-aware, as the real system does. The programs see logical
// pixels only; the X windows are made at the scale and what comes back is divided by it.
#pragma once

#include "platform_api.h"

namespace platform::window {

// X pixels per logical pixel, `x_pixels` / `logical`, never below 1. A fractional scale is
// kept exact, as the real system stretches unaware programs by its DPI / 96 (1.5 at 144 dpi):
// rounding it would give the windows a size the desktop did not ask for. Logical pixel l
// covers the X pixels [ToX(l), ToX(l + 1)), so each X pixel shows exactly one logical pixel,
// the one FromX names: what is drawn at a point is what a click there hits.
struct DesktopScale {
    int x_pixels = 1;
    int logical = 1;

    bool Identity() const { return x_pixels == logical; }
    // The X pixel where logical pixel (or edge) `logical_at` begins.
    int ToX(int logical_at) const;
    // The logical pixel X pixel `x` shows: a click, an edge or a position the server gives.
    int FromX(int x) const;
    // How many logical pixels an X span of `x_size` pixels from 0 shows, the last maybe cut.
    int SizeFromX(int x_size) const;
    // The X pixels of a logical rectangle, and the logical pixels an X rectangle shows.
    RECT RectToX(const RECT& logical_rect) const;
    RECT RectFromX(const RECT& x_rect) const;
};

}  // namespace platform::window
