// The video renderer's way onto the screen: whole frames pushed to the client area from
// whichever thread has them, through that thread's own connection.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "user/window_internal.h"
#include "window.h"
#include "x11/pixel_image.h"

namespace platform::window {

unsigned long NativeWindowOf(HWND hwnd) {
    std::lock_guard<std::mutex> lock(RecordsMutex());
    auto record = FindRecordLocked(hwnd);
    return record ? record->xid : 0;
}

bool ClientPixelSize(HWND hwnd, int* width, int* height) {
    std::lock_guard<std::mutex> lock(RecordsMutex());
    auto record = FindRecordLocked(hwnd);
    if (!record || record->destroying) return false;
    *width = record->minimized ? 0 : record->x_width;
    *height = record->minimized ? 0 : record->x_height;
    return true;
}

bool PresentPixels(HWND hwnd, const std::uint8_t* bgrx, int width, int height, int stride) {
    if (!bgrx || width < 0 || height < 0) return false;
    ::Window xid = 0;
    int client_width = 0, client_height = 0;
    {
        std::lock_guard<std::mutex> lock(RecordsMutex());
        auto record = FindRecordLocked(hwnd);
        if (!record || !record->xid || record->destroying) return false;
        xid = record->xid;
        record->presented_into = true;
        client_width = record->x_width;
        client_height = record->x_height;
    }
    width = std::min(width, client_width);
    height = std::min(height, client_height);
    if (width <= 0 || height <= 0) return true;
    auto thread = CurrentThread();
    Display* display = ThreadDisplay();
    if (!display) return false;
    // What this thread painted and has not pushed yet goes first, or it would cover the frame later.
    PushThrottledPaint(*thread, true);
    auto& image = thread->present_image;
    // The pixels presented last, given again (a redraw): they are in place already.
    if (image && thread->presented_width > 0 && bgrx == image->AsSurface().bits && stride == image->AsSurface().stride)
        return image->Push(display, xid, 0, 0, std::min(width, thread->presented_width),
                           std::min(height, thread->presented_height));
    // Grown to fit, and made anew at the size needed once it holds over twice that: a
    // window shown first at a 4K clip's size and then fitted to the screen gives its
    // 33 MB back.
    const bool too_big = image && static_cast<std::int64_t>(image->Width()) * image->Height() >
                                      2 * static_cast<std::int64_t>(width) * height;
    if (!image || image->Width() < width || image->Height() < height || too_big) {
        int keep_width = image && !too_big ? image->Width() : 0, keep_height = image && !too_big ? image->Height() : 0;
        thread->presented_width = thread->presented_height = 0;
        image.reset();
        image = PixelImage::Create(display, std::max(width, keep_width), std::max(height, keep_height));
        if (!image) return false;
    }
    Surface target = image->AsSurface();
    for (int row = 0; row < height; ++row)
        std::memcpy(target.bits + static_cast<std::ptrdiff_t>(row) * target.stride,
                    bgrx + static_cast<std::ptrdiff_t>(row) * stride, static_cast<std::size_t>(width) * 4);
    thread->presented_width = width;
    thread->presented_height = height;
    return image->Push(display, xid, 0, 0, width, height);
}

bool PresentedPixels(const std::uint8_t** bgrx, int* width, int* height, int* stride) {
    auto thread = CurrentThread();
    if (!thread || !thread->present_image || thread->presented_width <= 0 || thread->presented_height <= 0)
        return false;
    const Surface image = thread->present_image->AsSurface();
    *bgrx = image.bits;
    *width = thread->presented_width;
    *height = thread->presented_height;
    *stride = image.stride;
    return true;
}

}  // namespace platform::window
