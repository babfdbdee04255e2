// DefWindowProcA: what a window does with the messages its procedure leaves alone.
#include <algorithm>
#include <cstring>

#include "user/paint_context.h"
#include "user/user_constants.h"
#include "user/window_internal.h"

namespace platform::window {
namespace {

// The system colours a class brush may name as COLOR_* + 1, as 0xRRGGBB.
bool SystemColour(HBRUSH brush, std::uint32_t* rgb) {
    auto index = reinterpret_cast<std::uintptr_t>(brush);
    // A null brush and a real brush handle both fail here, so the background stays unerased.
    // COLOR_WINDOW is 5, so a brush value of 6 passes and gives white.
    if (index == 0 || index > 31) return false;
    switch (static_cast<int>(index - 1)) {
    case COLOR_WINDOW: *rgb = 0xFFFFFF; return true;
    case COLOR_WINDOWTEXT: *rgb = 0x000000; return true;
    case COLOR_BTNFACE: *rgb = 0xF0F0F0; return true;
    default: *rgb = 0xF0F0F0; return true;
    }
}

// Fills the clip of the paint context behind `hdc` with the class colour. A return of 0 makes
// BeginPaint set fErase, leaving the erasing to the painter.
LRESULT EraseBackground(HWND hwnd, HDC hdc) {
    HBRUSH brush = nullptr;
    {
        std::lock_guard<std::mutex> lock(RecordsMutex());
        auto record = FindRecordLocked(hwnd);
        if (!record || !record->window_class) return 0;
        brush = record->window_class->brush;
    }
    std::uint32_t rgb = 0;
    PaintContext context;
    if (!SystemColour(brush, &rgb) || !FindPaintContext(hdc, &context)) return 0;
    const Surface& s = context.surface;
    // A stretch still deferred on these pixels has to land first, or it would later be drawn over
    // the fill.
    DrawDeferredStretch(s.bits);
    // OpenContext has already cut the clip to the client area, so left and top are not negative;
    // an empty clip fills nothing and still returns 1.
    RECT r = context.clip;
    r.right = std::min<LONG>(r.right, s.width);
    r.bottom = std::min<LONG>(r.bottom, s.height);
    // Blue comes first in memory: 0x112233 is stored as 33 22 11 00.
    std::uint8_t pixel[4] = {static_cast<std::uint8_t>(rgb & 0xFF), static_cast<std::uint8_t>((rgb >> 8) & 0xFF),
                             static_cast<std::uint8_t>((rgb >> 16) & 0xFF), 0};
    for (LONG y = r.top; y < r.bottom; ++y) {
        // In a bottom-up surface 100 rows high, y = 0 is memory row 99.
        int row = s.bottom_up ? s.height - 1 - y : y;
        std::uint8_t* at = s.bits + static_cast<std::ptrdiff_t>(row) * s.stride + r.left * s.bytes_per_pixel;
        for (LONG x = r.left; x < r.right; ++x, at += s.bytes_per_pixel) std::memcpy(at, pixel, s.bytes_per_pixel);
    }
    return 1;
}

}  // namespace
}  // namespace platform::window

using namespace platform::window;

LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    switch (Msg) {
    case WM_NCCREATE: return TRUE;
    case WM_CLOSE: DestroyWindow(hWnd); return 0;
    case WM_ERASEBKGND: return EraseBackground(hWnd, reinterpret_cast<HDC>(wParam));
    case WM_PAINT: {
        PAINTSTRUCT paint;
        // BeginPaint clears the invalid state; without it TakePaint would hand out WM_PAINT for
        // this window again and again.
        if (BeginPaint(hWnd, &paint)) EndPaint(hWnd, &paint);
        return 0;
    }
    case WM_SETTEXT: {
        const char* text = reinterpret_cast<const char*>(lParam);
        std::string cp932 = text ? text : "";
        ::Window xid = 0;
        {
            std::lock_guard<std::mutex> lock(RecordsMutex());
            auto record = FindRecordLocked(hWnd);
            if (!record) return FALSE;
            record->text = cp932;
            xid = record->xid;
        }
        // The X calls run after the records lock is released; without a display or X window, only
        // the stored text changes.
        if (Display* display = ThreadDisplay(); display && xid) {
            SetXTitle(display, xid, cp932);
            // Synchronous as on the real platform: whoever looks next sees the new title.
            XSync(display, False);
        }
        return TRUE;
    }
    default: return 0;
    }
}
