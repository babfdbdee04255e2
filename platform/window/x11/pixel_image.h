// A 32-bit BGRX image in client memory that can be pushed to an X drawable: shared with the
// server through MIT-SHM where the connection has it, a plain XImage otherwise.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <memory>

#include "gdi/surface.h"

namespace platform::window {

class PixelImage {
public:
    // Null when the size is empty or the display cannot take 32-bit images.
    static std::unique_ptr<PixelImage> Create(Display* display, int width, int height);
    ~PixelImage();
    PixelImage(const PixelImage&) = delete;
    PixelImage& operator=(const PixelImage&) = delete;

    Surface AsSurface() const;
    int Width() const { return image_->width; }
    int Height() const { return image_->height; }
    bool Shared() const { return shared_; }
    Display* XDisplay() const { return display_; }

    // Pushes the rectangle at (x, y) of the image to (x, y) of `drawable` and waits until the
    // server has it, so the memory may be drawn on again. Falls back to XPutImage for good
    // when the shared push fails. `through` may be another connection than the image's own.
    bool Push(Display* through, Drawable drawable, int x, int y, int width, int height);
    // The same from a shared copy of the rectangle, which the server reads in its own time:
    // neither the thread nor the next drawing waits for it. Only the next push may wait, and
    // only if the server has still not read the copy by then. A window painted hundreds
    // of times a second (a frame stepper) would otherwise wait at each push for a server that
    // needs the same cores. Push's way where the image is plain or the copy cannot be shared.
    bool PushCopy(Display* through, Drawable drawable, int x, int y, int width, int height);

private:
    PixelImage() = default;
    void DropSharing();
    // Clips the rectangle to the image; false when nothing of it is left.
    bool Clip(int* x, int* y, int* width, int* height) const;
    // Until the server has read the copy's last push.
    void AwaitCopyRead();
    // Pushes the image's own way from now on.
    bool RefuseCopy(Display* through, Drawable drawable, int x, int y, int width, int height);

    Display* display_ = nullptr;
    XImage* image_ = nullptr;
    XShmSegmentInfo segment_{};
    bool shared_ = false;
    // PushCopy's copy, made at its first push, and the request of its last push (0: read).
    std::unique_ptr<PixelImage> copy_;
    unsigned long copy_request_ = 0;
    bool copy_refused_ = false;
};

// For tests of the fallback: every image made from now on is a plain one.
void DisableSharedImages(bool disable);

}  // namespace platform::window
