// gdi32's objects: DIB sections and device contexts behind checked handles, and the calls
// that select, stretch and delete them. One lock guards the table and every pixel copy, so
// a handle deleted on one thread is never drawn with on another.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "gdi/deferred_stretch.h"
#include "gdi/surface.h"

namespace platform::window {
namespace {

struct FreeDeleter {
    void operator()(std::uint8_t* p) const { std::free(p); }
};

struct Bitmap {
    Surface surface;
    std::unique_ptr<std::uint8_t, FreeDeleter> pixels;
    std::uintptr_t selected_into = 0;  // the memory DC holding it, 0 when none
    bool stock = false;
};

enum class DcKind { kMemory, kWindow };

struct DeviceContext {
    DcKind kind = DcKind::kMemory;
    std::uintptr_t bitmap = 0;  // memory DCs: the selected bitmap
    Surface target;             // window DCs: the window's client image
    RECT clip{};                // window DCs: the part that may be painted
    bool may_defer = false;     // window DCs: stretches may be deferred until the pixels are needed
    int stretch_mode = BLACKONWHITE;
};

// Handles are numbers, never addresses, and never reused: a stale or forged handle is
// simply not in the table.
constexpr std::uintptr_t kFirstHandle = 0x10000;
constexpr std::uintptr_t kHandleStep = 8;

struct GdiState {
    std::mutex mutex;
    std::uintptr_t next = kFirstHandle;
    std::unordered_map<std::uintptr_t, Bitmap> bitmaps;
    std::unordered_map<std::uintptr_t, DeviceContext> dcs;
    std::uintptr_t stock_bitmap = 0;
    std::uint8_t stock_pixel[4] = {};
    DeferredStretches deferred;

    std::uintptr_t NewHandle() {
        const std::uintptr_t handle = next;
        next += kHandleStep;
        return handle;
    }

    DeviceContext* Dc(HDC hdc) {
        auto it = dcs.find(reinterpret_cast<std::uintptr_t>(hdc));
        return it == dcs.end() ? nullptr : &it->second;
    }

    Bitmap* FindBitmap(std::uintptr_t handle) {
        auto it = bitmaps.find(handle);
        return it == bitmaps.end() ? nullptr : &it->second;
    }

    // What a DC draws on and where it may draw; false when it has nothing.
    bool DrawingTarget(const DeviceContext& dc, Surface* surface, RECT* clip) {
        if (dc.kind == DcKind::kWindow) {
            *surface = dc.target;
            *clip = dc.clip;
            return true;
        }
        const Bitmap* bitmap = FindBitmap(dc.bitmap);
        if (bitmap == nullptr) return false;
        *surface = bitmap->surface;
        *clip = RECT{0, 0, bitmap->surface.width, bitmap->surface.height};
        return true;
    }
};

// Never destroyed: DCs and bitmaps may still be deleted from other objects' destructors
// while the process exits.
GdiState& State() {
    static GdiState* state = [] {
        auto* made = new GdiState;
        // A new memory DC holds a 1 x 1 bitmap until the program selects its own; here a
        // colour pixel stands in for the real one's single monochrome bit.
        made->stock_bitmap = made->NewHandle();
        Bitmap& stock = made->bitmaps[made->stock_bitmap];
        stock.surface = Surface{made->stock_pixel, 1, 1, 4, 3, false};
        stock.stock = true;
        return made;
    }();
    return *state;
}

HDC ToHdc(std::uintptr_t handle) { return reinterpret_cast<HDC>(handle); }

template <typename T>
T Fail(T value, DWORD error) {
    SetLastError(error);
    return value;
}

}  // namespace

HDC CreateWindowDC(const Surface& target, const RECT& clip, bool may_defer) {
    GdiState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    const std::uintptr_t handle = state.NewHandle();
    DeviceContext& dc = state.dcs[handle];
    dc.kind = DcKind::kWindow;
    dc.target = target;
    dc.clip = clip;
    dc.may_defer = may_defer;
    return ToHdc(handle);
}

void DestroyWindowDC(HDC hdc) {
    GdiState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    const DeviceContext* dc = state.Dc(hdc);
    if (dc != nullptr && dc->kind == DcKind::kWindow) state.dcs.erase(reinterpret_cast<std::uintptr_t>(hdc));
}

void DrawDeferredStretch(const std::uint8_t* image_bits) {
    GdiState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.deferred.Draw(image_bits);
}

void ForgetDeferredStretch(const std::uint8_t* image_bits) {
    GdiState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.deferred.Forget(image_bits);
}

const Surface* SelectedSurface(HDC hdc) {
    GdiState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    const DeviceContext* dc = state.Dc(hdc);
    if (dc == nullptr || dc->kind != DcKind::kMemory) return nullptr;
    const Bitmap* bitmap = state.FindBitmap(dc->bitmap);
    return bitmap == nullptr ? nullptr : &bitmap->surface;
}

}  // namespace platform::window

using platform::window::Bitmap;
using platform::window::DcKind;
using platform::window::DeviceContext;
using platform::window::GdiState;
using platform::window::State;

HBITMAP WINAPI CreateDIBSection(HDC /*hdc: colour tables only*/, const BITMAPINFO* pbmi, UINT usage, void** ppvBits,
                                HANDLE hSection, DWORD /*offset*/) {
    if (ppvBits != nullptr) *ppvBits = nullptr;
    // There are no file mappings to place the pixels in.
    if (pbmi == nullptr || usage != DIB_RGB_COLORS || hSection != nullptr) {
        return platform::window::Fail<HBITMAP>(nullptr, ERROR_INVALID_PARAMETER);
    }
    platform::window::Surface layout;
    std::size_t bytes = 0;
    if (!platform::window::DibLayout(pbmi->bmiHeader, &layout, &bytes)) {
        return platform::window::Fail<HBITMAP>(nullptr, ERROR_INVALID_PARAMETER);
    }
    auto* pixels = static_cast<std::uint8_t*>(std::calloc(bytes, 1));
    if (pixels == nullptr) return platform::window::Fail<HBITMAP>(nullptr, ERROR_NOT_ENOUGH_MEMORY);
    layout.bits = pixels;

    GdiState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    const std::uintptr_t handle = state.NewHandle();
    Bitmap& bitmap = state.bitmaps[handle];
    bitmap.surface = layout;
    bitmap.pixels.reset(pixels);
    if (ppvBits != nullptr) *ppvBits = pixels;
    return reinterpret_cast<HBITMAP>(handle);
}

BOOL WINAPI DeleteObject(HGDIOBJ ho) {
    GdiState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    const auto handle = reinterpret_cast<std::uintptr_t>(ho);
    Bitmap* bitmap = state.FindBitmap(handle);
    if (bitmap == nullptr) return platform::window::Fail(FALSE, ERROR_INVALID_PARAMETER);
    // Stock objects are not the caller's to free, and deleting one is harmless.
    if (bitmap->stock) return TRUE;
    // A bitmap in use by a DC stays until the DC lets go of it.
    if (bitmap->selected_into != 0) return FALSE;
    state.bitmaps.erase(handle);
    return TRUE;
}

HDC WINAPI CreateCompatibleDC(HDC hdc) {
    GdiState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Null stands for the screen; anything else must be a DC.
    if (hdc != nullptr && state.Dc(hdc) == nullptr) return platform::window::Fail<HDC>(nullptr, ERROR_INVALID_HANDLE);
    const std::uintptr_t handle = state.NewHandle();
    DeviceContext& dc = state.dcs[handle];
    dc.kind = DcKind::kMemory;
    dc.bitmap = state.stock_bitmap;
    return platform::window::ToHdc(handle);
}

HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h) {
    GdiState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    DeviceContext* dc = state.Dc(hdc);
    const auto handle = reinterpret_cast<std::uintptr_t>(h);
    Bitmap* bitmap = state.FindBitmap(handle);
    if (dc == nullptr || bitmap == nullptr) return platform::window::Fail<HGDIOBJ>(nullptr, ERROR_INVALID_HANDLE);
    // Bitmaps go into memory DCs only, and into one at a time (the stock one excepted).
    if (dc->kind != DcKind::kMemory) return platform::window::Fail<HGDIOBJ>(nullptr, ERROR_INVALID_PARAMETER);
    const auto hdc_value = reinterpret_cast<std::uintptr_t>(hdc);
    if (!bitmap->stock && bitmap->selected_into != 0 && bitmap->selected_into != hdc_value) {
        return platform::window::Fail<HGDIOBJ>(nullptr, ERROR_INVALID_PARAMETER);
    }
    const std::uintptr_t previous = dc->bitmap;
    if (previous != handle) {
        if (Bitmap* old = state.FindBitmap(previous); old != nullptr) old->selected_into = 0;
        if (!bitmap->stock) bitmap->selected_into = hdc_value;
        dc->bitmap = handle;
    }
    return reinterpret_cast<HGDIOBJ>(previous);
}

BOOL WINAPI DeleteDC(HDC hdc) {
    GdiState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    DeviceContext* dc = state.Dc(hdc);
    // A window's paint DC belongs to the window and ends with EndPaint.
    if (dc == nullptr || dc->kind != DcKind::kMemory) return platform::window::Fail(FALSE, ERROR_INVALID_HANDLE);
    if (Bitmap* bitmap = state.FindBitmap(dc->bitmap); bitmap != nullptr && !bitmap->stock) bitmap->selected_into = 0;
    state.dcs.erase(reinterpret_cast<std::uintptr_t>(hdc));
    return TRUE;
}

BOOL WINAPI StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc,
                       int wSrc, int hSrc, DWORD rop) {
    // Only copying is offered; the other raster operations are not drawn at all.
    if (rop != SRCCOPY) return platform::window::Fail(FALSE, ERROR_INVALID_PARAMETER);
    GdiState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    DeviceContext* destination = state.Dc(hdcDest);
    DeviceContext* source = state.Dc(hdcSrc);
    if (destination == nullptr || source == nullptr) return platform::window::Fail(FALSE, ERROR_INVALID_HANDLE);
    platform::window::Surface to, from;
    RECT clip, unused;
    if (!state.DrawingTarget(*destination, &to, &clip) || !state.DrawingTarget(*source, &from, &unused)) {
        return platform::window::Fail(FALSE, ERROR_INVALID_HANDLE);
    }
    // A window's image is read as it stands, with what is deferred for it drawn.
    state.deferred.Draw(from.bits);
    if (destination->kind == DcKind::kWindow && destination->may_defer) {
        state.deferred.Stretch(to, clip, {xDest, yDest, wDest, hDest}, from, {xSrc, ySrc, wSrc, hSrc},
                               destination->stretch_mode);
    } else {
        state.deferred.Draw(to.bits);
        platform::window::StretchPixels(to, clip, {xDest, yDest, wDest, hDest}, from, {xSrc, ySrc, wSrc, hSrc},
                                        destination->stretch_mode);
    }
    return TRUE;
}

BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) {
    return StretchBlt(hdc, x, y, cx, cy, hdcSrc, x1, y1, cx, cy, rop);
}

int WINAPI SetStretchBltMode(HDC hdc, int mode) {
    if (mode < BLACKONWHITE || mode > HALFTONE) return platform::window::Fail(0, ERROR_INVALID_PARAMETER);
    GdiState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    DeviceContext* dc = state.Dc(hdc);
    if (dc == nullptr) return platform::window::Fail(0, ERROR_INVALID_HANDLE);
    const int previous = dc->stretch_mode;
    dc->stretch_mode = mode;
    return previous;
}

int WINAPI GetStretchBltMode(HDC hdc) {
    GdiState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    const DeviceContext* dc = state.Dc(hdc);
    return dc == nullptr ? platform::window::Fail(0, ERROR_INVALID_HANDLE) : dc->stretch_mode;
}
