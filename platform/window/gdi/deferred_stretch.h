// Inside the window module: a stretch onto a window's image that would write far more than
// its source holds (a small frame over a big client area, a frame stepper's hundreds of
// times a second) is deferred: a copy of its source is kept and it is drawn only when the
// image's pixels are next needed: for a push, a read, or other drawing there. One that covers it replaces it
// undrawn; the screen could not have shown it, as it shows none of the paints between two
// pushes. The caller holds the GDI lock.
#pragma once

#include <cstdint>
#include <vector>

#include "gdi/surface.h"

namespace platform::window {

class DeferredStretches {
public:
    // Draws `from` of `src` onto `to` of the window image `dst`, as StretchPixels does, or
    // defers it. A window image as the source must have been drawn (Draw) first.
    void Stretch(const Surface& dst, const RECT& clip, const BltRect& to, const Surface& src, const BltRect& from,
                 int stretch_mode);
    // Draws what is deferred for the image whose pixels begin at `bits`, if anything is.
    void Draw(const std::uint8_t* bits);
    // The image is freed: what is deferred for it goes with it.
    void Forget(const std::uint8_t* bits);

private:
    struct Deferred {
        Surface dst;
        RECT clip{};
        BltRect to;
        Surface src;  // bits in `pixels`
        BltRect from;
        int stretch_mode = 0;
        RECT written{};  // every pixel it may write
        bool pending = false;
        std::vector<std::uint8_t> pixels;  // kept between deferrals: a window paints again and again
    };

    Deferred* Find(const std::uint8_t* bits);
    void DrawDeferred(Deferred* deferred);

    std::vector<Deferred> deferred_;  // one for each window image drawn on this way
};

}  // namespace platform::window
