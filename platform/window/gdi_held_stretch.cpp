/*
 * Decides for each stretch whether to draw it at once or keep it with a copy of its source, one
 * entry per destination image, found by the address of its pixels. A new stretch first settles
 * what is pending for the same image: it is drawn if any of it could stay visible, otherwise
 * dropped. Draw carries out a pending stretch, and Forget discards the entry when the image goes
 * away.
 */
#include "gdi_held_stretch.h"

#include <algorithm>

namespace platform::window {
namespace {

// Holding pays when copying the source costs well under drawing it.
constexpr std::int64_t kHoldWhenWrittenPerCopied = 2;

bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

bool Inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// A stretch whose source rectangle lies wholly in its surface writes every pixel of its
// written area (the others leave pixels alone where the source is missing).
bool WritesAll(const Surface& src, const BltRect& from) {
    const Span x = Normalised(from.x, from.width), y = Normalised(from.y, from.height);
    return x.start >= 0 && y.start >= 0 && x.start + x.extent <= src.width && y.start + y.extent <= src.height &&
           x.extent > 0 && y.extent > 0;
}

}  // namespace

// The pointer is good only until held_ grows or an entry is erased.
HeldStretches::Held* HeldStretches::Find(const std::uint8_t* bits) {
    for (Held& held : held_) {
        if (held.dst.bits == bits) return &held;
    }
    return nullptr;
}

void HeldStretches::Stretch(const Surface& dst, const RECT& clip, const BltRect& to, const Surface& src,
                            const BltRect& from, int stretch_mode) {
    const RECT written = StretchTarget(dst, clip, to);
    const bool writes_all = !Empty(written) && WritesAll(src, from);
    Held* held = Find(dst.bits);
    // The older stretch may be skipped only if the new one surely overwrites its whole area;
    // otherwise its pixels must go down first to keep the drawing order.
    if (held != nullptr && !(writes_all && Inside(held->written, written))) DrawHeld(held);

    const std::int64_t written_bytes = static_cast<std::int64_t>(written.right - written.left) *
                                       (written.bottom - written.top) * dst.bytes_per_pixel;
    // A 320 x 240 source at 4 bytes a pixel is 307200 bytes, doubled 614400: filling 640 x 480
    // writes 1228800 and is held, filling 400 x 300 writes 480000 and is drawn now.
    const std::int64_t source_bytes = static_cast<std::int64_t>(src.stride) * src.height;
    if (!writes_all || src.bits == dst.bits || source_bytes * kHoldWhenWrittenPerCopied > written_bytes) {
        if (held != nullptr) held->pending = false;  // drawn above, or covered by this
        StretchPixels(dst, clip, to, src, from, stretch_mode);
        return;
    }
    if (held == nullptr) held = &held_.emplace_back();
    // The caller may change or free its source after this returns, so the pixels are copied;
    // assign reuses the buffer when it is large enough.
    held->pixels.assign(src.bits, src.bits + source_bytes);
    held->dst = dst;
    held->clip = clip;
    held->to = to;
    held->src = src;
    // Set after assign, which may reallocate. Moving an entry within held_ keeps the vector's
    // buffer and so this pointer; a copied entry would point into the original's pixels.
    held->src.bits = held->pixels.data();
    held->from = from;
    held->stretch_mode = stretch_mode;
    held->written = written;
    held->pending = true;
}

void HeldStretches::DrawHeld(Held* held) {
    if (!held->pending) return;
    // The entry stays in held_ with its buffer, ready for the next hold.
    held->pending = false;
    StretchPixels(held->dst, held->clip, held->to, held->src, held->from, held->stretch_mode);
}

void HeldStretches::Draw(const std::uint8_t* bits) {
    if (Held* held = Find(bits)) DrawHeld(held);
}

// Erases without drawing, as the pixels may be gone; an entry left behind would also match a later
// image allocated at the same address.
void HeldStretches::Forget(const std::uint8_t* bits) {
    held_.erase(std::remove_if(held_.begin(), held_.end(), [bits](const Held& held) { return held.dst.bits == bits; }),
                held_.end());
}

}  // namespace platform::window
