// The desktop's scale from GDK_SCALE or the desktop's Xft.dpi, read once per display.
#include "x11/desktop_scale_setting.h"

#include <X11/Xresource.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <numeric>
#include <string>

namespace platform::window {
namespace {

// The real system's DPI at 100 %, and its scales in steps of a quarter: a desktop's Xft.dpi
// may be a screen's measured 101, which no one means as a 5 % stretch of every pixel.
constexpr double kSystemDpi = 96.0;
constexpr int kScaleSteps = 4;
// The most any screen has asked for; a setting beyond it is taken for no scale.
constexpr int kLargestScale = 8;

DesktopScale Reduced(int x_pixels, int logical) {
    if (x_pixels < logical) return DesktopScale{};  // programs are never drawn smaller
    const int common = std::gcd(x_pixels, logical);
    return DesktopScale{x_pixels / common, logical / common};
}

// Xft.dpi as the resource database finds it (wildcards included), 0 when absent or no number.
double XftDpi(const char* resources) {
    if (!resources || !*resources) return 0;
    XrmInitialize();
    XrmDatabase database = XrmGetStringDatabase(resources);
    if (!database) return 0;
    char* type = nullptr;
    XrmValue value{};
    double dpi = 0;
    if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
        char* end = nullptr;
        dpi = std::strtod(value.addr, &end);
        if (end == value.addr || !std::isfinite(dpi)) dpi = 0;
    }
    XrmDestroyDatabase(database);
    return dpi;
}

}  // namespace

DesktopScale ScaleFromSettings(const char* gdk_scale, const char* resources) {
    if (gdk_scale) {
        // As GTK reads it: a whole number, and 1 where that gives none.
        const long scale = std::atol(gdk_scale);
        return scale >= 1 && scale <= kLargestScale ? Reduced(static_cast<int>(scale), 1) : DesktopScale{};
    }
    const double dpi = XftDpi(resources);
    if (dpi <= 0) return DesktopScale{};
    const double steps = std::round(dpi / kSystemDpi * kScaleSteps);
    if (steps > kLargestScale * kScaleSteps) return DesktopScale{};
    return Reduced(static_cast<int>(steps), kScaleSteps);
}

DesktopScale ScaleOf(Display* display) {
    if (!display) return DesktopScale{};
    static std::mutex mutex;
    static auto* known = new std::map<std::string, DesktopScale>();
    const std::string name = DisplayString(display);
    std::lock_guard<std::mutex> lock(mutex);
    auto it = known->find(name);
    if (it != known->end()) return it->second;
    // XResourceManagerString is what RESOURCE_MANAGER on the root window held when this
    // connection opened: the desktop sets it before the programs start.
    const DesktopScale scale = ScaleFromSettings(std::getenv("GDK_SCALE"), XResourceManagerString(display));
    return (*known)[name] = scale;
}

}  // namespace platform::window
