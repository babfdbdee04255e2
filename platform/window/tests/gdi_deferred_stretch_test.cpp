// Stretches deferred on a window's image: whatever is deferred, the pixels read after drawing
// what is deferred are those drawing at once gives, and the source is taken as it was when
// StretchBlt was called.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "dib_header.h"
#include "gdi/surface.h"

namespace {

using platform::window::Surface;

constexpr std::uint8_t kUntouched = 0xEE;

// A 24-bit DIB section of noise with a memory DC holding it.
struct NoiseDib {
    NoiseDib(int w, int h, std::mt19937* random) : width(w), height(h) {
        const BITMAPINFO info = DibHeader(w, h);
        void* pixels = nullptr;
        bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
        bits = static_cast<std::uint8_t*>(pixels);
        bytes = static_cast<std::size_t>((w * 3 + 3) / 4 * 4) * static_cast<std::size_t>(h);
        Scribble(random);
        dc = CreateCompatibleDC(nullptr);
        SelectObject(dc, bitmap);
    }
    ~NoiseDib() {
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    void Scribble(std::mt19937* random) {
        for (std::size_t i = 0; i < bytes; ++i) bits[i] = static_cast<std::uint8_t>((*random)());
    }
    std::vector<std::uint8_t> Bytes() const { return std::vector<std::uint8_t>(bits, bits + bytes); }
    int width, height;
    HBITMAP bitmap = nullptr;
    HDC dc = nullptr;
    std::uint8_t* bits = nullptr;
    std::size_t bytes = 0;
};

// A window's client image behind a paint DC, as the window code makes them: drawn with what
// is deferred before it is read, and let go of before it is freed.
struct WindowImage {
    WindowImage(int w, int h, bool may_defer, RECT clip)
        : width(w), height(h), pixels(static_cast<std::size_t>(w * h * 4), kUntouched) {
        dc = platform::window::CreateWindowDC(Surface{pixels.data(), w, h, w * 4, 4, false}, clip, may_defer);
    }
    ~WindowImage() {
        platform::window::DestroyWindowDC(dc);
        platform::window::ForgetDeferredStretch(pixels.data());
    }
    const std::vector<std::uint8_t>& Read() {
        platform::window::DrawDeferredStretch(pixels.data());
        return pixels;
    }
    int width, height;
    std::vector<std::uint8_t> pixels;
    HDC dc = nullptr;
};

struct Blt {
    int x, y, w, h, sx, sy, sw, sh;
};

// A stretch now and then wider than the source or the image, mirrored, or small.
Blt RandomBlt(std::mt19937* random, int width, int height, int source_width, int source_height) {
    auto pick = [random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(*random); };
    switch (pick(0, 3)) {
    case 0:  // the whole source over the whole image, as a frame is painted
        return {0, 0, width, height, 0, 0, source_width, source_height};
    case 1:  // a part of the source over a part of the image
        return {pick(-4, width),           pick(-4, height),          pick(-width, 2 * width),
                pick(-height, 2 * height), pick(0, source_width - 1), pick(0, source_height - 1),
                pick(1, source_width),     pick(1, source_height)};
    case 2:  // a source reaching outside the bitmap
        return {0, 0, width, height, pick(-3, 3), pick(-3, 3), source_width + pick(0, 3), source_height};
    default:  // small: not worth deferring
        return {pick(0, width - 1), pick(0, height - 1), pick(1, 3), pick(1, 3), 0, 0, source_width, source_height};
    }
}

TEST(DeferredStretches, WhatIsReadIsWhatDrawingAtOnceGivesWhateverIsDeferred) {
    std::mt19937 random(20261222);
    constexpr int kWidth = 64, kHeight = 48;
    NoiseDib frame(8, 6, &random);  // a small frame: over the whole image, worth deferring
    NoiseDib big(96, 60, &random);  // more than the image holds: drawn at once
    for (const RECT clip : {RECT{0, 0, kWidth, kHeight}, RECT{5, 3, 50, 40}}) {
        WindowImage deferred(kWidth, kHeight, true, clip), direct(kWidth, kHeight, false, clip);
        WindowImage deferred_copy(kWidth, kHeight, true, RECT{0, 0, kWidth, kHeight});
        WindowImage direct_copy(kWidth, kHeight, false, RECT{0, 0, kWidth, kHeight});
        for (int step = 0; step < 2000; ++step) {
            SCOPED_TRACE(step);
            const int what = std::uniform_int_distribution<int>(0, 9)(random);
            if (what <= 4) {
                NoiseDib& source = what == 4 ? big : frame;
                const Blt b = RandomBlt(&random, kWidth, kHeight, source.width, source.height);
                ASSERT_TRUE(StretchBlt(deferred.dc, b.x, b.y, b.w, b.h, source.dc, b.sx, b.sy, b.sw, b.sh, SRCCOPY));
                ASSERT_TRUE(StretchBlt(direct.dc, b.x, b.y, b.w, b.h, source.dc, b.sx, b.sy, b.sw, b.sh, SRCCOPY));
            } else if (what <= 6) {
                // The program writes its next frame into the bitmap, after painting the last.
                frame.Scribble(&random);
            } else if (what == 7) {
                // Read through GDI: the image as a source, onto another image.
                const Blt b = RandomBlt(&random, kWidth, kHeight, kWidth, kHeight);
                ASSERT_TRUE(
                    StretchBlt(deferred_copy.dc, b.x, b.y, b.w, b.h, deferred.dc, b.sx, b.sy, b.sw, b.sh, SRCCOPY));
                ASSERT_TRUE(StretchBlt(direct_copy.dc, b.x, b.y, b.w, b.h, direct.dc, b.sx, b.sy, b.sw, b.sh, SRCCOPY));
            } else if (what == 8) {
                // Within the image itself.
                const Blt b = RandomBlt(&random, kWidth, kHeight, kWidth, kHeight);
                ASSERT_TRUE(StretchBlt(deferred.dc, b.x, b.y, b.w, b.h, deferred.dc, b.sx, b.sy, b.sw, b.sh, SRCCOPY));
                ASSERT_TRUE(StretchBlt(direct.dc, b.x, b.y, b.w, b.h, direct.dc, b.sx, b.sy, b.sw, b.sh, SRCCOPY));
            } else {
                // Read by the window code, for a push.
                ASSERT_EQ(deferred.Read(), direct.Read());
            }
        }
        EXPECT_EQ(deferred.Read(), direct.Read());
        EXPECT_EQ(deferred_copy.Read(), direct_copy.Read());
    }
}

TEST(DeferredStretches, ASmallFrameOverAWindowWaitsUntilItsPixelsAreNeeded) {
    std::mt19937 random(7);
    NoiseDib frame(8, 6, &random);
    NoiseDib big(96, 60, &random);
    WindowImage deferred(64, 48, true, RECT{0, 0, 64, 48});
    WindowImage direct(64, 48, false, RECT{0, 0, 64, 48});
    const std::vector<std::uint8_t> untouched = deferred.pixels;

    ASSERT_TRUE(StretchBlt(deferred.dc, 0, 0, 64, 48, frame.dc, 0, 0, 8, 6, SRCCOPY));
    EXPECT_EQ(deferred.pixels, untouched) << "drawn at once, though nothing needed it yet";
    ASSERT_TRUE(StretchBlt(direct.dc, 0, 0, 64, 48, frame.dc, 0, 0, 8, 6, SRCCOPY));
    frame.Scribble(&random);
    EXPECT_EQ(deferred.Read(), direct.pixels) << "not the frame as it was when it was painted";
    EXPECT_NE(deferred.pixels, untouched);

    // A source larger than what it would write is drawn at once.
    ASSERT_TRUE(StretchBlt(deferred.dc, 0, 0, 64, 48, big.dc, 0, 0, 96, 60, SRCCOPY));
    ASSERT_TRUE(StretchBlt(direct.dc, 0, 0, 64, 48, big.dc, 0, 0, 96, 60, SRCCOPY));
    EXPECT_EQ(deferred.pixels, direct.pixels);

    // Forgotten with its image: drawing afterwards leaves the pixels alone.
    const std::vector<std::uint8_t> before = deferred.pixels;
    ASSERT_TRUE(StretchBlt(deferred.dc, 0, 0, 64, 48, frame.dc, 0, 0, 8, 6, SRCCOPY));
    platform::window::ForgetDeferredStretch(deferred.pixels.data());
    EXPECT_EQ(deferred.Read(), before);
}

}  // namespace
