// Inside the window module: what a window's device context draws onto, for the default
// erasing of the background.
#pragma once

#include "gdi/surface.h"

namespace platform::window {

struct PaintContext {
    HWND hwnd = nullptr;
    Surface surface;
    RECT clip{};
};

// False when `hdc` is not a window's paint or GetDC context.
bool FindPaintContext(HDC hdc, PaintContext* context);

}  // namespace platform::window
