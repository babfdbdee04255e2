// The desktop's scale applied to coordinates, in integers so that no edge drifts.
#include "user/desktop_scale.h"

#include <cstdint>

namespace platform::window {
namespace {

// Division rounded towards minus infinity (positions may be negative), `d` positive.
std::int64_t FloorDivide(std::int64_t n, std::int64_t d) { return n >= 0 ? n / d : -((-n + d - 1) / d); }

}  // namespace

int DesktopScale::ToX(int logical_at) const {
    // The first X pixel whose logical pixel is `logical_at`: ceil(l * scale).
    return static_cast<int>(-FloorDivide(-static_cast<std::int64_t>(logical_at) * x_pixels, logical));
}

int DesktopScale::FromX(int x) const {
    return static_cast<int>(FloorDivide(static_cast<std::int64_t>(x) * logical, x_pixels));
}

int DesktopScale::SizeFromX(int x_size) const { return x_size <= 0 ? 0 : FromX(x_size - 1) + 1; }

RECT DesktopScale::RectToX(const RECT& r) const { return RECT{ToX(r.left), ToX(r.top), ToX(r.right), ToX(r.bottom)}; }

RECT DesktopScale::RectFromX(const RECT& r) const {
    // Every logical pixel any X pixel of the rectangle shows.
    if (r.right <= r.left || r.bottom <= r.top) return RECT{FromX(r.left), FromX(r.top), FromX(r.left), FromX(r.top)};
    return RECT{FromX(r.left), FromX(r.top), FromX(r.right - 1) + 1, FromX(r.bottom - 1) + 1};
}

}  // namespace platform::window
