// Client images for painting and presenting, shared with the server where it can.
#include "x11/pixel_image.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "log.h"
#include "user/window_internal.h"

namespace platform::window {
namespace {

std::atomic<bool> sharing_disabled{false};

bool CanShare(Display* display) {
    if (sharing_disabled.load()) return false;
    int major = 0, minor = 0;
    Bool pixmaps = False;
    return XShmQueryVersion(display, &major, &minor, &pixmaps) == True;
}

}  // namespace

void DisableSharedImages(bool disable) { sharing_disabled.store(disable); }

std::unique_ptr<PixelImage> PixelImage::Create(Display* display, int width, int height) {
    if (!display || width <= 0 || height <= 0) return nullptr;
    int screen = DefaultScreen(display);
    Visual* visual = DefaultVisual(display, screen);
    unsigned depth = static_cast<unsigned>(DefaultDepth(display, screen));
    std::unique_ptr<PixelImage> result(new PixelImage());
    result->display_ = display;

    if (CanShare(display)) {
        XImage* image = XShmCreateImage(display, visual, depth, ZPixmap, nullptr, &result->segment_,
                                        static_cast<unsigned>(width), static_cast<unsigned>(height));
        if (image && image->bits_per_pixel == 32) {
            std::size_t bytes = static_cast<std::size_t>(image->bytes_per_line) * image->height;
            int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
            void* memory = id >= 0 ? shmat(id, nullptr, 0) : reinterpret_cast<void*>(-1);
            if (memory != reinterpret_cast<void*>(-1)) {
                result->segment_.shmid = id;
                result->segment_.shmaddr = static_cast<char*>(memory);
                result->segment_.readOnly = False;
                image->data = result->segment_.shmaddr;
                ErrorTrap trap;
                bool attached = XShmAttach(display, &result->segment_) == True;
                if (trap.Failed(display)) attached = false;
                // Marked for removal at once: the segment goes when both sides detach.
                shmctl(id, IPC_RMID, nullptr);
                if (attached) {
                    result->image_ = image;
                    result->shared_ = true;
                    return result;
                }
                shmdt(memory);
            } else if (id >= 0) {
                shmctl(id, IPC_RMID, nullptr);
            }
            image->data = nullptr;
        }
        if (image) XDestroyImage(image);
        result->segment_ = XShmSegmentInfo{};
    }

    int stride = width * 4;
    char* data = static_cast<char*>(std::calloc(static_cast<std::size_t>(stride), static_cast<std::size_t>(height)));
    if (!data) return nullptr;
    XImage* image = XCreateImage(display, visual, depth, ZPixmap, 0, data, static_cast<unsigned>(width),
                                 static_cast<unsigned>(height), 32, stride);
    if (!image || image->bits_per_pixel != 32) {
        if (image) XDestroyImage(image);  // frees data too
        else std::free(data);
        return nullptr;
    }
    result->image_ = image;
    return result;
}

PixelImage::~PixelImage() {
    if (!image_) return;
    copy_.reset();  // detached (after a sync) before its pixels go
    ForgetDeferredStretch(reinterpret_cast<const std::uint8_t*>(image_->data));
    if (shared_) {
        XShmDetach(display_, &segment_);
        XSync(display_, False);
        shmdt(segment_.shmaddr);
        image_->data = nullptr;
    }
    XDestroyImage(image_);
}

Surface PixelImage::AsSurface() const {
    Surface s;
    s.bits = reinterpret_cast<std::uint8_t*>(image_->data);
    s.width = image_->width;
    s.height = image_->height;
    s.stride = image_->bytes_per_line;
    s.bytes_per_pixel = 4;
    s.bottom_up = false;
    return s;
}

void PixelImage::DropSharing() {
    // Copy the pixels into plain memory so the image goes on working without the segment.
    std::size_t bytes = static_cast<std::size_t>(image_->bytes_per_line) * image_->height;
    char* data = static_cast<char*>(std::malloc(bytes));
    if (!data) return;
    const auto* shared_pixels = reinterpret_cast<const std::uint8_t*>(image_->data);
    DrawDeferredStretch(shared_pixels);  // what GDI deferred for these pixels moves with them
    std::memcpy(data, image_->data, bytes);
    ForgetDeferredStretch(shared_pixels);
    XShmDetach(display_, &segment_);
    XSync(display_, False);
    shmdt(segment_.shmaddr);
    image_->data = data;
    shared_ = false;
    // XShmCreateImage's image has no plain destroy hook of its own for `data`; XDestroyImage
    // frees data through the default function, which suits malloc'd memory.
}

bool PixelImage::Clip(int* x, int* y, int* width, int* height) const {
    if (*x < 0) {
        *width += *x;
        *x = 0;
    }
    if (*y < 0) {
        *height += *y;
        *y = 0;
    }
    if (*x + *width > image_->width) *width = image_->width - *x;
    if (*y + *height > image_->height) *height = image_->height - *y;
    return *width > 0 && *height > 0;
}

bool PixelImage::Push(Display* through, Drawable drawable, int x, int y, int width, int height) {
    if (!through || !drawable) return false;
    if (!Clip(&x, &y, &width, &height)) return true;
    GC gc = DefaultGC(through, DefaultScreen(through));
    ErrorTrap trap;
    if (shared_ && through == display_) {
        XShmPutImage(through, drawable, gc, image_, x, y, x, y, static_cast<unsigned>(width),
                     static_cast<unsigned>(height), False);
        if (!trap.Failed(through)) return true;
        // A window gone is no reason to give up sharing; anything else is.
        if (trap.LastCode() == BadWindow || trap.LastCode() == BadDrawable) return false;
        platform::log::Write(kLogTag, platform::log::Level::kError, "shared image push failed, using plain images");
        DropSharing();
    }
    XPutImage(through, drawable, gc, image_, x, y, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
    return !trap.Failed(through);
}

void PixelImage::AwaitCopyRead() {
    if (!copy_request_) return;
    // The server tells with a completion event, which the thread's message loop reads in
    // its time; what it has not read yet is read here without waiting, and only a server
    // that is still behind is waited for.
    if (LastKnownRequestProcessed(display_) < copy_request_) XEventsQueued(display_, QueuedAfterReading);
    if (LastKnownRequestProcessed(display_) < copy_request_) XSync(display_, False);
    copy_request_ = 0;
}

bool PixelImage::PushCopy(Display* through, Drawable drawable, int x, int y, int width, int height) {
    if (!through || !drawable) return false;
    if (!shared_ || through != display_ || copy_refused_) return Push(through, drawable, x, y, width, height);
    if (!Clip(&x, &y, &width, &height)) return true;
    const bool first = !copy_;
    if (first) {
        copy_ = Create(display_, image_->width, image_->height);
        // A copy that cannot be shared would go through the socket, waited for all the same:
        // the image's own push is as good.
        if (!copy_ || !copy_->Shared()) return RefuseCopy(through, drawable, x, y, width, height);
    }
    AwaitCopyRead();
    const Surface from = AsSurface(), to = copy_->AsSurface();
    const size_t row_bytes = static_cast<size_t>(width) * 4;
    for (int row = y; row < y + height; ++row)
        std::memcpy(to.bits + static_cast<std::ptrdiff_t>(row) * to.stride + x * 4,
                    from.bits + static_cast<std::ptrdiff_t>(row) * from.stride + x * 4, row_bytes);
    if (first) {
        // The first push is waited for, to know that the copy works for this drawable.
        if (copy_->Push(through, drawable, x, y, width, height)) return true;
        return RefuseCopy(through, drawable, x, y, width, height);
    }
    copy_request_ = NextRequest(display_);
    XShmPutImage(display_, drawable, DefaultGC(display_, DefaultScreen(display_)), copy_->image_, x, y, x, y,
                 static_cast<unsigned>(width), static_cast<unsigned>(height), True);
    XFlush(display_);
    return true;
}

bool PixelImage::RefuseCopy(Display* through, Drawable drawable, int x, int y, int width, int height) {
    copy_.reset();
    copy_refused_ = true;
    return Push(through, drawable, x, y, width, height);
}

}  // namespace platform::window
