// Invalid regions, WM_PAINT and the paint device contexts: painting draws onto the window's
// client image, and ending it pushes the painted part to the server, no more often than a
// screen could show it.
//
// The painting path, from the program's paint to the screen:
//   BeginPaint / GetDC -> OpenContext (here): the client image at the client's size, a window
//     DC on it (gdi/objects.cpp) that may defer stretches;
//   StretchBlt (gdi/objects.cpp): a small source over much of the image is a deferred stretch
//     (gdi/deferred_stretch.cpp), drawn when the pixels are next needed; others are drawn at
//     once (gdi/stretch.cpp), nearest-pixel rows by the row shuffle (gdi/row_shuffle.cpp);
//   EndPaint / ReleaseDC -> CloseContext (here): the painted part joins what awaits a push;
//     it is pushed now, or by the throttled push (PushThrottledPaint, from the message queue's
//     waits) once kPushInterval has passed since the last;
//   the push draws what GDI deferred; at a desktop scale above 1 it stretches the painted part
//     into the window's X-sized image (ScaleToX, here), as the real system stretches programs
//     that are not DPI-aware; then PixelImage::Push, or PushCopy for a window painted often
//     (x11/pixel_image.cpp).
// The video path stands aside: PresentPixels (x11/present_pixels.cpp) copies whole frames, made
// at the X window's own size (ClientPixelSize), into its thread's own image and pushes them at
// once, after any throttled paint of that thread.
#include <algorithm>
#include <chrono>
#include <map>

#include "gdi/surface.h"
#include "user/paint_context.h"
#include "user/window_internal.h"
#include "x11/pixel_image.h"

namespace platform::window {
namespace {

struct PaintContexts {
    std::mutex mutex;
    std::map<HDC, PaintContext> by_dc;
};

PaintContexts& ThePaintContexts() {
    static PaintContexts* contexts = new PaintContexts();
    return *contexts;
}

// A window that paints faster than a screen shows pictures (a frame stepper's hundreds of
// steps a second) would have the server copy every one of them. What is painted sooner than
// this after the last push waits for the throttled push and goes with it: at the next paint
// that falls due, or when the thread next waits for messages, as GDI batches drawing until then.
constexpr auto kPushInterval = std::chrono::milliseconds(8);

bool EmptyRect(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

RECT Union(const RECT& a, const RECT& b) {
    if (EmptyRect(a)) return b;
    if (EmptyRect(b)) return a;
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

// Owner thread, records locked: what `record` has not pushed yet, taken for a push now.
bool TakeUnpushedLocked(WindowRecord& record, std::chrono::steady_clock::time_point now, RECT* area) {
    *area = record.unpushed;
    record.unpushed = RECT{};
    if (EmptyRect(*area) || !record.image || !record.xid) return false;
    record.last_push = now;
    return true;
}

// What a push takes from the records: the images, the window and how to push.
struct PushTarget {
    PixelImage* image;
    PixelImage* x_image;  // null at a scale of 1
    ::Window xid;
    bool painted_often;
};

PushTarget PushTargetOf(const WindowRecord& record) {
    return {record.image.get(), record.x_image.get(), record.xid, record.painted_often};
}

// The part of the X-sized image that shows the logical `area`, stretched into it: each X
// pixel takes the logical pixel the scale says it shows, the one a click there hits.
RECT ScaleToX(const PixelImage& image, const PixelImage& x_image, const RECT& area, const DesktopScale& scale) {
    RECT x_area = scale.RectToX(area);
    x_area.right = std::min<LONG>(x_area.right, x_image.Width());
    x_area.bottom = std::min<LONG>(x_area.bottom, x_image.Height());
    if (EmptyRect(x_area)) return RECT{};
    std::vector<int> rows, columns;
    for (LONG y = x_area.top; y < x_area.bottom; ++y) rows.push_back(scale.FromX(y));
    for (LONG x = x_area.left; x < x_area.right; ++x) columns.push_back(scale.FromX(x));
    CopyPixelMap(x_image.AsSurface(), x_area, image.AsSurface(), rows, columns);
    return x_area;
}

void PushArea(const PushTarget& target, RECT area) {
    DrawDeferredStretch(target.image->AsSurface().bits);
    PixelImage* from = target.image;
    if (target.x_image) {
        area = ScaleToX(*target.image, *target.x_image, area, ThreadScale());
        from = target.x_image;
        if (EmptyRect(area)) return;
    }
    const int width = area.right - area.left, height = area.bottom - area.top;
    if (target.painted_often) from->PushCopy(ThreadDisplay(), target.xid, area.left, area.top, width, height);
    else from->Push(ThreadDisplay(), target.xid, area.left, area.top, width, height);
}

RECT ClientRectLocked(const WindowRecord& record) {
    if (record.minimized) return RECT{0, 0, 0, 0};
    return RECT{0, 0, record.client_width, record.client_height};
}

// Owner thread: the client image at the current client size, the old pixels kept where
// they still fit.
void EnsureImage(WindowRecord& record, Display* display) {
    RECT client = ClientRectLocked(record);
    int width = client.right, height = client.bottom;
    if (record.image && record.image->Width() == width && record.image->Height() == height) return;
    auto image = PixelImage::Create(display, width, height);
    if (image && record.image) {
        Surface from = record.image->AsSurface(), to = image->AsSurface();
        DrawDeferredStretch(from.bits);
        int rows = std::min(from.height, to.height);
        int bytes = std::min(from.width, to.width) * 4;
        for (int row = 0; row < rows; ++row)
            std::copy_n(from.bits + static_cast<std::ptrdiff_t>(row) * from.stride, bytes,
                        to.bits + static_cast<std::ptrdiff_t>(row) * to.stride);
    }
    record.image = std::move(image);
    // At a desktop scale, the image the push stretches the client image into, the X window's size.
    const DesktopScale scale = ThreadScale();
    if (scale.Identity() || !record.image) {
        record.x_image.reset();
    } else if (!record.x_image || record.x_image->Width() != record.x_width ||
               record.x_image->Height() != record.x_height) {
        record.x_image = PixelImage::Create(display, record.x_width, record.x_height);
    }
}

HDC OpenContext(HWND hwnd, const RECT* wanted, RECT* painted, bool* erase) {
    auto thread = CurrentThread();
    Display* display = ThreadDisplay();
    Surface surface;
    RECT clip{};
    {
        std::lock_guard<std::mutex> lock(RecordsMutex());
        auto record = FindRecordLocked(hwnd);
        if (!record) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        if (record->owner != thread) {
            // The client image lives on the owner's connection.
            SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
        EnsureImage(*record, display);
        if (record->image) surface = record->image->AsSurface();
        RECT client = ClientRectLocked(*record);
        if (wanted) {
            clip = record->invalid ? record->invalid_rect : RECT{};
            if (erase) *erase = record->erase_needed;
            record->invalid = false;
            record->erase_needed = false;
            record->invalid_rect = RECT{};
        } else {
            clip = client;
        }
        clip.left = std::max(clip.left, client.left);
        clip.top = std::max(clip.top, client.top);
        clip.right = std::min(clip.right, client.right);
        clip.bottom = std::min(clip.bottom, client.bottom);
        if (EmptyRect(clip)) clip = RECT{};
    }
    // Pushes draw what GDI deferred, and the image is only freed as a PixelImage, which
    // lets go of it.
    HDC hdc = CreateWindowDC(surface, clip, true);
    if (!hdc) return nullptr;
    std::lock_guard<std::mutex> lock(ThePaintContexts().mutex);
    ThePaintContexts().by_dc[hdc] = PaintContext{hwnd, surface, clip};
    if (painted) *painted = clip;
    return hdc;
}

bool CloseContext(HWND hwnd, HDC hdc) {
    PaintContext context;
    {
        auto& contexts = ThePaintContexts();
        std::lock_guard<std::mutex> lock(contexts.mutex);
        auto it = contexts.by_dc.find(hdc);
        if (it == contexts.by_dc.end() || (hwnd && it->second.hwnd != hwnd)) return false;
        context = it->second;
        contexts.by_dc.erase(it);
    }
    DestroyWindowDC(hdc);
    PushTarget target{};
    RECT area{};
    {
        std::lock_guard<std::mutex> lock(RecordsMutex());
        auto record = FindRecordLocked(context.hwnd);
        if (!record || !record->image || !record->xid || EmptyRect(context.clip)) return true;
        record->unpushed = Union(record->unpushed, context.clip);
        const auto now = std::chrono::steady_clock::now();
        if (!record->presented_into && now - record->last_push < kPushInterval) {
            record->owner->paint_unpushed = true;
            record->painted_often = true;
            return true;
        }
        if (!TakeUnpushedLocked(*record, now, &area)) return true;
        // Only this thread, the owner, replaces or frees the image, so it outlives the push
        // without the lock held through the round trip.
        target = PushTargetOf(*record);
    }
    PushArea(target, area);
    return true;
}

}  // namespace

std::optional<std::chrono::milliseconds> PushThrottledPaint(ThreadState& thread, bool all) {
    if (!thread.paint_unpushed) return std::nullopt;
    struct Due {
        PushTarget target;
        RECT area;
    };
    std::vector<Due> due;
    std::optional<std::chrono::steady_clock::duration> next;
    {
        std::lock_guard<std::mutex> lock(RecordsMutex());
        const auto now = std::chrono::steady_clock::now();
        for (auto& record : AllRecordsLocked()) {
            if (record->owner.get() != &thread || EmptyRect(record->unpushed)) continue;
            const auto left = record->last_push + kPushInterval - now;
            if (!all && left > std::chrono::steady_clock::duration::zero()) {
                next = next ? std::min(*next, left) : left;
                continue;
            }
            RECT area;
            if (TakeUnpushedLocked(*record, now, &area)) due.push_back({PushTargetOf(*record), area});
        }
        thread.paint_unpushed = next.has_value();
    }
    for (const Due& d : due) PushArea(d.target, d.area);
    if (!next) return std::nullopt;
    // Rounded up, so that the wait does not end just before the push is due.
    return std::chrono::ceil<std::chrono::milliseconds>(*next);
}

bool FindPaintContext(HDC hdc, PaintContext* context) {
    auto& contexts = ThePaintContexts();
    std::lock_guard<std::mutex> lock(contexts.mutex);
    auto it = contexts.by_dc.find(hdc);
    if (it == contexts.by_dc.end()) return false;
    *context = it->second;
    return true;
}

void InvalidateLocked(WindowRecord& record, const RECT* rect, bool erase) {
    RECT client{0, 0, record.client_width, record.client_height};
    RECT add = rect ? *rect : client;
    add.left = std::max(add.left, client.left);
    add.top = std::max(add.top, client.top);
    add.right = std::min(add.right, client.right);
    add.bottom = std::min(add.bottom, client.bottom);
    if (EmptyRect(add)) return;
    record.invalid_rect = record.invalid ? Union(record.invalid_rect, add) : add;
    record.invalid = true;
    record.erase_needed = record.erase_needed || erase;
    if (record.owner && record.owner != CurrentThread()) record.owner->Wake();
}

void SyncReportedSize(HWND hwnd) {
    int kind = 0, width = 0, height = 0;
    {
        std::lock_guard<std::mutex> lock(RecordsMutex());
        auto record = FindRecordLocked(hwnd);
        if (!record || record->destroying) return;
        kind = record->minimized ? SIZE_MINIMIZED : record->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED;
        width = record->minimized ? 0 : record->client_width;
        height = record->minimized ? 0 : record->client_height;
        if (kind == record->reported_kind && width == record->reported_width && height == record->reported_height) {
            return;
        }
        bool resized = width != record->reported_width || height != record->reported_height;
        UINT style = record->window_class ? record->window_class->style : 0;
        if (resized && record->reported_width >= 0 && !record->minimized &&
            (((style & CS_HREDRAW) && width != record->reported_width) ||
             ((style & CS_VREDRAW) && height != record->reported_height))) {
            InvalidateLocked(*record, nullptr, true);
        }
        record->reported_kind = kind;
        record->reported_width = width;
        record->reported_height = height;
    }
    NotifyWindow(hwnd, WM_SIZE, static_cast<WPARAM>(kind), MAKELPARAM(width, height));
}

}  // namespace platform::window

using namespace platform::window;

BOOL WINAPI InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase) {
    std::lock_guard<std::mutex> lock(RecordsMutex());
    if (!hWnd) {
        // No window: every window of the calling thread.
        auto thread = CurrentThread();
        for (auto& record : AllRecordsLocked())
            if (record->owner == thread) InvalidateLocked(*record, nullptr, bErase != FALSE);
        return TRUE;
    }
    auto record = FindRecordLocked(hWnd);
    if (!record) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    InvalidateLocked(*record, lpRect, bErase != FALSE);
    return TRUE;
}

BOOL WINAPI UpdateWindow(HWND hWnd) {
    bool paint = false;
    {
        std::lock_guard<std::mutex> lock(RecordsMutex());
        auto record = FindRecordLocked(hWnd);
        if (!record) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        paint = record->invalid && VisibleLocked(*record) && !record->destroying;
    }
    if (paint) SendMessageA(hWnd, WM_PAINT, 0, 0);
    return TRUE;
}

HDC WINAPI BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint) {
    if (!lpPaint) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    RECT invalid{};
    bool erase = false;
    RECT painted{};
    HDC hdc = OpenContext(hWnd, &invalid, &painted, &erase);
    if (!hdc) return nullptr;
    *lpPaint = PAINTSTRUCT{};
    lpPaint->hdc = hdc;
    lpPaint->rcPaint = painted;
    // A procedure that erased answers nonzero; otherwise the painter is told to erase.
    lpPaint->fErase = erase && SendMessageA(hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0) == 0;
    return hdc;
}

BOOL WINAPI EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint) {
    if (!lpPaint) return FALSE;
    return CloseContext(hWnd, lpPaint->hdc) ? TRUE : FALSE;
}

HDC WINAPI GetDC(HWND hWnd) {
    if (!hWnd) {
        // The screen's DC is not offered: nothing of the platform draws on the root.
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return OpenContext(hWnd, nullptr, nullptr, nullptr);
}

int WINAPI ReleaseDC(HWND hWnd, HDC hDC) { return CloseContext(hWnd, hDC) ? 1 : 0; }
