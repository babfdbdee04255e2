// The video renderer's way onto the screen: whole frames pushed to the client area from
// whichever thread has them, through that thread's own connection.
#include <algorithm>
#include <cstring>

#include "pixel_image.h"
#include "window_bridge.h"
#include "window_internal.h"

namespace platform::window {

// Window records are read under the shared lock, and what the X calls need is copied out so that
// the lock is free again before any pixel moves. A frame is then clipped to the client area,
// copied into an image the calling thread keeps between calls, and pushed from there.
unsigned long NativeWindowOf(HWND hwnd) {
    std::lock_guard<std::mutex> lock(RecordsMutex());
    auto record = FindRecordLocked(hwnd);
    return record ? record->xid : 0;
}

bool PresentPixels(HWND hwnd, const std::uint8_t* bgrx, int width, int height, int stride) {
    if (!bgrx || width < 0 || height < 0) return false;
    ::Window xid = 0;
    int clientWidth = 0, clientHeight = 0;
    {
        std::lock_guard<std::mutex> lock(RecordsMutex());
        auto record = FindRecordLocked(hwnd);
        if (!record || !record->xid || record->destroying) return false;
        xid = record->xid;
        clientWidth = record->clientWidth;
        clientHeight = record->clientHeight;
    }
    width = std::min(width, clientWidth);
    height = std::min(height, clientHeight);
    // A clip to nothing, as with an empty client area, counts as success; false is left for bad
    // arguments, a lost window or a failure on the X side.
    if (width <= 0 || height <= 0) return true;
    auto thread = CurrentThread();
    Display* display = ThreadDisplay();
    if (!display) return false;
    auto& image = thread->presentImage;
    if (!image || image->width() < width || image->height() < height) {
        // The image only grows, each side by itself: with 640 x 480 held and 320 x 600 wanted, the
        // new one is 640 x 600, so alternating sizes do not reallocate every time.
        int keepWidth = image ? image->width() : 0, keepHeight = image ? image->height() : 0;
        image.reset();
        image = PixelImage::Create(display, std::max(width, keepWidth), std::max(height, keepHeight));
        if (!image) return false;
    }
    Surface target = image->surface();
    for (int row = 0; row < height; ++row)
        std::memcpy(target.bits + static_cast<std::ptrdiff_t>(row) * target.stride,
                    bgrx + static_cast<std::ptrdiff_t>(row) * stride, static_cast<std::size_t>(width) * 4);
    return image->Push(display, xid, 0, 0, width, height);
}

}  // namespace platform::window
