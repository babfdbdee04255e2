// The system's default application icon: a plain window frame (border, caption, client
// area), drawn here at the sizes taskbars and switchers ask for. A window whose class brings
// no icon of its own shows it, as on the real platform, instead of the manager's fallback.
#include <X11/Xatom.h>

#include <cstdint>
#include <vector>

#include "window.h"
#include "x11/window_identity.h"

namespace platform::window {
namespace {

constexpr int kIconSizes[] = {16, 32, 48};
// ARGB, not premultiplied, as _NET_WM_ICON holds it.
constexpr std::uint32_t kClear = 0x00000000;
constexpr std::uint32_t kBorder = 0xFF2E3440;
constexpr std::uint32_t kCaption = 0xFF3D6FB4;
constexpr std::uint32_t kCaptionButton = 0xFFE5E9F0;
constexpr std::uint32_t kClientArea = 0xFFFFFFFF;

std::uint32_t GlyphPixel(int size, int x, int y) {
    const int unit = size / 16;  // one pixel at 16, three at 48
    const int left = unit, right = size - unit, top = 2 * unit, bottom = size - 2 * unit;
    if (x < left || x >= right || y < top || y >= bottom) return kClear;
    if (x < left + unit || x >= right - unit || y < top + unit || y >= bottom - unit) return kBorder;
    const int caption_bottom = top + 4 * unit;
    if (y < caption_bottom) {
        // A close button, where there are pixels enough for it, centred in the caption.
        const int button_top = top + unit + unit / 2, button_left = right - 4 * unit;
        bool in_button =
            size > 16 && y >= button_top && y < button_top + 2 * unit && x >= button_left && x < button_left + 2 * unit;
        return in_button ? kCaptionButton : kCaption;
    }
    return kClientArea;
}

}  // namespace

const std::vector<IconPicture>& DefaultIcons() {
    static const std::vector<IconPicture> icons = [] {
        std::vector<IconPicture> drawn;
        for (int size : kIconSizes) {
            IconPicture picture{size, {}};
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x) picture.argb.push_back(GlyphPixel(size, x, y));
            drawn.push_back(std::move(picture));
        }
        return drawn;
    }();
    return icons;
}

void SetDefaultIcon(Display* display, ::Window xid) {
    // Width, height and the rows of each size, one after another; Xlib takes 32-bit items as
    // longs, whatever their width.
    static const std::vector<unsigned long> property = [] {
        std::vector<unsigned long> items;
        for (const IconPicture& picture : DefaultIcons()) {
            items.push_back(static_cast<unsigned long>(picture.size));
            items.push_back(static_cast<unsigned long>(picture.size));
            items.insert(items.end(), picture.argb.begin(), picture.argb.end());
        }
        return items;
    }();
    XChangeProperty(display, xid, XInternAtom(display, "_NET_WM_ICON", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(property.data()), static_cast<int>(property.size()));
}

}  // namespace platform::window
