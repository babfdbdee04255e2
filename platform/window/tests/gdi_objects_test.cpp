// DIB sections, memory DCs and window DCs behind checked handles: what is refused, what
// is kept while in use, and that bad handles fail instead of crashing.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <thread>
#include <vector>

#include "dib_header.h"
#include "gdi/surface.h"

namespace {

using platform::window::Surface;

// Drives the GDI calls through their checked handles: headers become DIB sections, sections are
// selected into memory DCs, and window DCs lay a surface over the caller's own pixels. The tests
// look at return values, and at the selected surface to see what a handle really reached. Order
// matters throughout: a bitmap held by a DC cannot be deleted, so cleanup deletes the DC first and
// the bitmap after it. Bad handles come in several kinds here: null, deleted, of the wrong kind,
// or forged from a plain number. The last test runs the whole cycle on several threads at once,
// since all handles share one table.
HGDIOBJ Forged(std::uintptr_t value) { return reinterpret_cast<HGDIOBJ>(value); }

TEST(CreateDIBSection, LayoutFollowsTheHeader) {
    const struct {
        LONG width, height;
        WORD bit_count;
        // Bytes from one row to the next, rounded up to a multiple of four: 5 pixels of 24 bits
        // take 15 bytes, so the stride is 16.
        int stride;
        // A positive height puts the bottom row first in memory, a negative one the top row.
        bool bottom_up;
    } cases[] = {
        {1, 1, 24, 4, true},  {3, 2, 24, 12, true},   {4, -3, 24, 12, false},
        {5, 7, 24, 16, true}, {3, -2, 32, 12, false}, {1920, 1080, 24, 5760, true},
    };
    for (const auto& c : cases) {
        const BITMAPINFO info = DibHeader(c.width, c.height, c.bit_count);
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        ASSERT_NE(nullptr, bitmap) << c.width << "x" << c.height;
        ASSERT_NE(nullptr, bits);
        HDC dc = CreateCompatibleDC(nullptr);
        SelectObject(dc, bitmap);
        const Surface* surface = platform::window::SelectedSurface(dc);
        ASSERT_NE(nullptr, surface);
        EXPECT_EQ(bits, surface->bits);
        EXPECT_EQ(c.width, surface->width);
        // The surface's height is a plain count, 3 for a header height of -3; the direction
        // survives only in bottom_up.
        EXPECT_EQ(c.height < 0 ? -c.height : c.height, surface->height);
        EXPECT_EQ(c.stride, surface->stride);
        EXPECT_EQ(c.bit_count / 8, surface->bytes_per_pixel);
        EXPECT_EQ(c.bottom_up, surface->bottom_up);
        // Zeroed, padding and all, to the last byte.
        const auto* bytes = static_cast<const std::uint8_t*>(bits);
        // Must be read before the bitmap is deleted below, as the pixels belong to it.
        const size_t size = static_cast<size_t>(surface->stride) * static_cast<size_t>(surface->height);
        EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + size), std::vector<std::uint8_t>(size, 0));
        EXPECT_TRUE(DeleteDC(dc));
        EXPECT_TRUE(DeleteObject(bitmap));
    }
}

TEST(CreateDIBSection, RefusesHeadersItCannotHonour) {
    const struct {
        const char* what;
        DWORD size;
        // INT32_MIN has no positive counterpart in 32 bits, so it cannot be turned into a row
        // count. In the last case 65536 pixels of 4 bytes make rows of 262144 bytes, and 65536
        // such rows need 2^34 bytes, which would wrap to 0 in 32-bit arithmetic.
        LONG width, height;
        WORD planes, bit_count;
        DWORD compression;
    } cases[] = {
        {"core header size", 12, 2, 2, 1, 24, BI_RGB},
        {"zero size", 0, 2, 2, 1, 24, BI_RGB},
        {"odd size", 41, 2, 2, 1, 24, BI_RGB},
        {"no planes", 40, 2, 2, 0, 24, BI_RGB},
        {"two planes", 40, 2, 2, 2, 24, BI_RGB},
        {"zero width", 40, 0, 2, 1, 24, BI_RGB},
        {"negative width", 40, -2, 2, 1, 24, BI_RGB},
        {"zero height", 40, 2, 0, 1, 24, BI_RGB},
        {"lowest height", 40, 2, INT32_MIN, 1, 24, BI_RGB},
        {"palette bitmap", 40, 2, 2, 1, 8, BI_RGB},
        {"16 bits", 40, 2, 2, 1, 16, BI_RGB},
        {"compressed", 40, 2, 2, 1, 24, 1},
        {"size overflows", 40, 0x7FFFFFFF, 0x7FFFFFFF, 1, 24, BI_RGB},
        {"more than 2 GB", 40, 0x10000, -0x10000, 1, 32, BI_RGB},
    };
    for (const auto& c : cases) {
        BITMAPINFO info = DibHeader(c.width, c.height, c.bit_count);
        // DibHeader takes only the width, height and bit count, so the remaining fields under test
        // are overwritten afterwards.
        info.bmiHeader.biSize = c.size;
        info.bmiHeader.biPlanes = c.planes;
        info.bmiHeader.biCompression = c.compression;
        // Starts as a non-null pointer, so the null seen after the call shows that a refusal
        // clears the output instead of leaving it alone.
        void* bits = &info;
        EXPECT_EQ(nullptr, CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0)) << c.what;
        EXPECT_EQ(nullptr, bits) << c.what;
    }
    BITMAPINFO good = DibHeader(2, 2);
    void* bits = nullptr;
    EXPECT_EQ(nullptr, CreateDIBSection(nullptr, nullptr, DIB_RGB_COLORS, &bits, nullptr, 0));
    EXPECT_EQ(nullptr, CreateDIBSection(nullptr, &good, 2, &bits, nullptr, 0));
    // A section over a caller's file mapping is refused, even with a good header.
    EXPECT_EQ(nullptr, CreateDIBSection(nullptr, &good, DIB_RGB_COLORS, &bits, reinterpret_cast<HANDLE>(1), 0));
    // The later header versions start with the same fields.
    good.bmiHeader.biSize = 124;
    // The pointer for the pixels may be null when the caller does not want them.
    HBITMAP v5 = CreateDIBSection(nullptr, &good, DIB_RGB_COLORS, nullptr, nullptr, 0);
    EXPECT_NE(nullptr, v5);
    EXPECT_TRUE(DeleteObject(v5));
}

TEST(GdiObjects, SelectedBitmapOutlivesDeleteUntilReleased) {
    const BITMAPINFO info = DibHeader(2, 2);
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, nullptr, nullptr, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(nullptr, dc);
    // SelectObject returns what it displaced. A new memory DC already holds the stock bitmap,
    // which is kept here to be put back later.
    const HGDIOBJ stock = SelectObject(dc, bitmap);
    ASSERT_NE(nullptr, stock);
    EXPECT_EQ(2, platform::window::SelectedSurface(dc)->width);
    // A refused delete leaves no mark: the bitmap can still be selected on the next line, and the
    // same call succeeds once no DC holds it.
    EXPECT_FALSE(DeleteObject(bitmap));
    EXPECT_EQ(bitmap, SelectObject(dc, bitmap));  // already there: itself is the previous

    // One DC at a time; the stock bitmap may be in any number.
    HDC other = CreateCompatibleDC(dc);
    ASSERT_NE(nullptr, other);
    // The failed selection changes nothing in the other DC, as the next line shows by getting the
    // stock bitmap back as the previous object.
    EXPECT_EQ(nullptr, SelectObject(other, bitmap));
    EXPECT_EQ(stock, SelectObject(other, stock));

    EXPECT_EQ(bitmap, SelectObject(dc, stock));
    EXPECT_TRUE(DeleteObject(stock));  // harmless, and the stock bitmap stays
    EXPECT_EQ(stock, SelectObject(dc, bitmap));
    // Deleting the DC releases the bitmap still selected in it, which is why the next delete
    // succeeds.
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_FALSE(DeleteObject(bitmap));
    EXPECT_TRUE(DeleteDC(other));
}

TEST(GdiObjects, BadHandlesFail) {
    const BITMAPINFO info = DibHeader(2, 2);
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, nullptr, nullptr, 0);
    HDC memory = CreateCompatibleDC(nullptr);
    HDC dead = CreateCompatibleDC(nullptr);
    // The stale value is kept on purpose. It must go on failing even though another DC is created
    // after it.
    ASSERT_TRUE(DeleteDC(dead));
    std::uint8_t pixels[16] = {};
    // Two rows of 8 bytes fill the 16-byte array exactly. The DC draws into that array, so it has
    // to stay alive until DestroyWindowDC.
    HDC window = platform::window::CreateWindowDC(Surface{pixels, 2, 2, 8, 4, false}, RECT{0, 0, 2, 2});
    const HGDIOBJ forged = Forged(0x12345);

    EXPECT_FALSE(DeleteObject(nullptr));
    EXPECT_FALSE(DeleteObject(forged));
    EXPECT_FALSE(DeleteObject(memory));  // a DC is not an object to delete

    EXPECT_EQ(nullptr, CreateCompatibleDC(dead));
    // A live handle of the wrong kind fails just as a dead one does.
    EXPECT_EQ(nullptr, CreateCompatibleDC(reinterpret_cast<HDC>(bitmap)));

    EXPECT_EQ(nullptr, SelectObject(dead, bitmap));
    EXPECT_EQ(nullptr, SelectObject(nullptr, bitmap));
    EXPECT_EQ(nullptr, SelectObject(memory, forged));
    EXPECT_EQ(nullptr, SelectObject(memory, memory));
    EXPECT_EQ(nullptr, SelectObject(window, bitmap));  // bitmaps go into memory DCs only

    EXPECT_FALSE(DeleteDC(nullptr));
    EXPECT_FALSE(DeleteDC(dead));
    EXPECT_FALSE(DeleteDC(reinterpret_cast<HDC>(bitmap)));
    EXPECT_FALSE(DeleteDC(window));  // ends with the paint, not here

    EXPECT_FALSE(StretchBlt(window, 0, 0, 2, 2, nullptr, 0, 0, 2, 2, SRCCOPY));
    EXPECT_FALSE(StretchBlt(dead, 0, 0, 2, 2, memory, 0, 0, 2, 2, SRCCOPY));
    EXPECT_FALSE(StretchBlt(window, 0, 0, 2, 2, reinterpret_cast<HDC>(bitmap), 0, 0, 2, 2, SRCCOPY));
    // Both DCs are good here; only the raster operation differs from SRCCOPY.
    EXPECT_FALSE(StretchBlt(window, 0, 0, 2, 2, memory, 0, 0, 2, 2, 0x00330008));
    EXPECT_FALSE(BitBlt(window, 0, 0, 2, 2, dead, 0, 0, SRCCOPY));
    // The same two DCs work with good arguments, so the failures above come from what was wrong in
    // each call. The source is the stock bitmap, since nothing else was selected into this DC.
    EXPECT_TRUE(StretchBlt(window, 0, 0, 2, 2, memory, 0, 0, 1, 1, SRCCOPY));

    EXPECT_EQ(nullptr, platform::window::SelectedSurface(dead));
    EXPECT_EQ(nullptr, platform::window::SelectedSurface(window));

    platform::window::DestroyWindowDC(window);
    EXPECT_FALSE(StretchBlt(window, 0, 0, 2, 2, memory, 0, 0, 1, 1, SRCCOPY));
    platform::window::DestroyWindowDC(memory);  // not a window DC: left alone
    // Succeeds only because the DestroyWindowDC call above did not touch the memory DC.
    EXPECT_TRUE(DeleteDC(memory));
    EXPECT_TRUE(DeleteObject(bitmap));
}

TEST(GdiObjects, StretchModeBelongsToTheDc) {
    HDC dc = CreateCompatibleDC(nullptr);
    HDC other = CreateCompatibleDC(nullptr);
    EXPECT_EQ(BLACKONWHITE, GetStretchBltMode(dc));
    // The setter returns the mode it replaces, so each call also checks what the one before it
    // stored.
    EXPECT_EQ(BLACKONWHITE, SetStretchBltMode(dc, COLORONCOLOR));
    EXPECT_EQ(COLORONCOLOR, SetStretchBltMode(dc, HALFTONE));
    EXPECT_EQ(HALFTONE, GetStretchBltMode(dc));
    EXPECT_EQ(BLACKONWHITE, GetStretchBltMode(other));
    // Valid modes run from BLACKONWHITE, 1, to HALFTONE, 4. The values just outside, 0 and 5,
    // return 0 and leave the mode as it was.
    EXPECT_EQ(0, SetStretchBltMode(dc, 0));
    EXPECT_EQ(0, SetStretchBltMode(dc, HALFTONE + 1));
    EXPECT_EQ(HALFTONE, GetStretchBltMode(dc));
    DeleteDC(dc);
    EXPECT_EQ(0, GetStretchBltMode(dc));
    EXPECT_EQ(0, SetStretchBltMode(dc, COLORONCOLOR));
    DeleteDC(other);
}

// Threads that make, draw with and delete their own objects while others do the same:
// every copy must land whole and every handle stay its own.
TEST(GdiObjects, ThreadsShareTheTableSafely) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 300;
    // One counter per thread, so no element has two writers and no lock is needed; the totals are
    // read only after the joins.
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value because the loop goes on changing t while the
        // thread runs.
        threads.emplace_back([t, &failures] {
            for (int round = 0; round < kRounds; ++round) {
                const BITMAPINFO info = DibHeader(8, 8);
                void* bits = nullptr;
                HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
                // The tag is 1 to 4, never 0, so a pixel left zeroed or one copied from another
                // thread's bitmap is told apart from this thread's own.
                static_cast<std::uint8_t*>(bits)[0] = static_cast<std::uint8_t>(t + 1);
                HDC dc = CreateCompatibleDC(nullptr);
                SelectObject(dc, bitmap);
                std::uint8_t pixels[16 * 16 * 4] = {};
                HDC window =
                    platform::window::CreateWindowDC(Surface{pixels, 16, 16, 64, 4, false}, RECT{0, 0, 16, 16});
                // The first byte in memory is the bottom-left pixel of the bottom-up DIB.
                if (!StretchBlt(window, 0, 0, 16, 16, dc, 0, 0, 8, 8, SRCCOPY) ||
                    pixels[(15 * 16) * 4] != static_cast<std::uint8_t>(t + 1)) {
                    ++failures[t];
                }
                platform::window::DestroyWindowDC(window);
                if (!DeleteDC(dc) || !DeleteObject(bitmap)) ++failures[t];
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
}

}  // namespace
