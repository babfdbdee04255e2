/*
 * Decides for each stretch whether to draw it at once or keep it as its image's single pending
 * entry, looked up by the address of the image's pixels. A pending stretch that the new one does
 * not wholly cover is drawn first, so writes keep their order. Draw carries out what is pending;
 * Forget drops the entry undrawn.
 */
#include "gdi/deferred_stretch.h"

#include <algorithm>

namespace platform::window {
namespace {

// Deferring pays when copying the source costs well under drawing it.
constexpr std::int64_t kDeferWhenWrittenPerCopied = 2;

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

DeferredStretches::Deferred* DeferredStretches::Find(const std::uint8_t* bits) {
    for (Deferred& deferred : deferred_) {
        if (deferred.dst.bits == bits) return &deferred;
    }
    return nullptr;
}

void DeferredStretches::Stretch(const Surface& dst, const RECT& clip, const BltRect& to, const Surface& src,
                                const BltRect& from, int stretch_mode) {
    const RECT written = StretchTarget(dst, clip, to);
    const bool writes_all = !Empty(written) && WritesAll(src, from);
    Deferred* deferred = Find(dst.bits);
    if (deferred != nullptr && !(writes_all && Inside(deferred->written, written))) DrawDeferred(deferred);

    // An empty rectangle can give a meaningless product here, but writes_all is then false and
    // decides alone.
    const std::int64_t written_bytes =
        static_cast<std::int64_t>(written.right - written.left) * (written.bottom - written.top) * dst.bytes_per_pixel;
    const std::int64_t source_bytes = static_cast<std::int64_t>(src.stride) * src.height;
    // At 4 bytes a pixel a 624 x 441 target takes 1,100,736 bytes. A 24-bit 320 x 240 source holds
    // 230,400, under half, so it waits; a 1920 x 1080 one holds 6,220,800 and is drawn now.
    if (!writes_all || src.bits == dst.bits || source_bytes * kDeferWhenWrittenPerCopied > written_bytes) {
        if (deferred != nullptr) deferred->pending = false;  // drawn above, or covered by this
        StretchPixels(dst, clip, to, src, from, stretch_mode);
        return;
    }
    if (deferred == nullptr) deferred = &deferred_.emplace_back();
    // The whole surface is copied, so `from` stays valid as it is and the caller may change its
    // pixels afterwards.
    deferred->pixels.assign(src.bits, src.bits + source_bytes);
    deferred->dst = dst;
    deferred->clip = clip;
    deferred->to = to;
    deferred->src = src;
    // Must follow the assign, which may reallocate the buffer, and the copy of src, which brings
    // the caller's pointer.
    deferred->src.bits = deferred->pixels.data();
    deferred->from = from;
    deferred->stretch_mode = stretch_mode;
    deferred->written = written;
    deferred->pending = true;
}

void DeferredStretches::DrawDeferred(Deferred* deferred) {
    if (!deferred->pending) return;
    deferred->pending = false;
    StretchPixels(deferred->dst, deferred->clip, deferred->to, deferred->src, deferred->from, deferred->stretch_mode);
}

void DeferredStretches::Draw(const std::uint8_t* bits) {
    if (Deferred* deferred = Find(bits)) DrawDeferred(deferred);
}

// Must run before the address is used again, or a new image there would inherit the old entry.
void DeferredStretches::Forget(const std::uint8_t* bits) {
    deferred_.erase(std::remove_if(deferred_.begin(), deferred_.end(),
                                   [bits](const Deferred& deferred) { return deferred.dst.bits == bits; }),
                    deferred_.end());
}

}  // namespace platform::window
