// StretchBlt against expected pixels: every source pixel carries its own label, and each
// case names the label it expects at every destination pixel ('.' for untouched).
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "dib_header.h"
#include "gdi/surface.h"

namespace {

using platform::window::Surface;

// Source pixel n (row by row from the top left) is coloured 0x10 + n, 0x80, 0x40 (B, G, R).
constexpr std::uint8_t kLabelGreen = 0x80;
constexpr std::uint8_t kLabelRed = 0x40;
// Differs from a label in green and red, so a pixel nobody drew cannot pass for a drawn one.
constexpr std::uint8_t kUntouched = 0xEE;

// A DIB section of w x h labelled pixels; `top_down` gives it a negative height.
struct LabelledDib {
    LabelledDib(int w, int h, bool top_down, int bit_count = 24) {
        const BITMAPINFO info = DibHeader(w, top_down ? -h : h, static_cast<WORD>(bit_count));
        void* bits = nullptr;
        bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        const int bytes_per_pixel = bit_count / 8;
        // Rows are padded to a multiple of four bytes: 3 pixels of 24 bits take 9 bytes and a
        // stride of 12.
        const int stride = (w * bytes_per_pixel + 3) / 4 * 4;
        for (int y = 0; y < h; ++y) {
            // y counts from the top of the picture. In a bottom-up section of two rows, y = 0 is
            // therefore written to the second row in memory.
            auto* row = static_cast<std::uint8_t*>(bits) + (top_down ? y : h - 1 - y) * stride;
            for (int x = 0; x < w; ++x) {
                // Labels follow the picture and not the memory order, so a case expects the same
                // letters from either layout. In a 3 x 2 source the first pixel of the lower row
                // gets 0x13, the letter 'd'.
                row[x * bytes_per_pixel + 0] = static_cast<std::uint8_t>(0x10 + y * w + x);
                row[x * bytes_per_pixel + 1] = kLabelGreen;
                row[x * bytes_per_pixel + 2] = kLabelRed;
            }
        }
        dc = CreateCompatibleDC(nullptr);
        SelectObject(dc, bitmap);
    }
    // The DC goes first, since a bitmap still selected cannot be deleted.
    ~LabelledDib() {
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    HBITMAP bitmap = nullptr;
    HDC dc = nullptr;
};

// A window's client image: 32-bit, top row first, filled with kUntouched.
struct WindowImage {
    WindowImage(int w, int h, RECT clip) : width(w), height(h), pixels(static_cast<size_t>(w * h * 4), kUntouched) {
        // The DC draws straight into the vector's storage, so the vector must not be resized while
        // the DC exists.
        dc = platform::window::CreateWindowDC(Surface{pixels.data(), w, h, w * 4, 4, false}, clip);
    }
    WindowImage(int w, int h) : WindowImage(w, h, RECT{0, 0, w, h}) {}
    // Runs before the members are destroyed, so the DC is gone by the time its pixels are freed.
    ~WindowImage() { platform::window::DestroyWindowDC(dc); }

    // The labels as rows of letters: 'a' is source pixel 0, 'b' pixel 1 and so on.
    std::vector<std::string> Labels() const {
        std::vector<std::string> rows;
        for (int y = 0; y < height; ++y) {
            std::string row;
            for (int x = 0; x < width; ++x) {
                const std::uint8_t* p = &pixels[static_cast<size_t>((y * width + x) * 4)];
                if (p[0] == kUntouched && p[1] == kUntouched && p[2] == kUntouched) {
                    row += '.';
                } else if (p[1] == kLabelGreen && p[2] == kLabelRed && p[3] == 0) {
                    // Only a pixel whose fourth byte was written as 0 gets here; a copy that left
                    // that byte at 0xEE shows up as '?'.
                    row += static_cast<char>('a' + p[0] - 0x10);
                } else {
                    // Any other mix of bytes, such as swapped channels, is made visible instead of
                    // being taken for a letter.
                    row += '?';
                }
            }
            rows.push_back(row);
        }
        return rows;
    }

    int width, height;
    std::vector<std::uint8_t> pixels;
    HDC dc = nullptr;
};

struct StretchCase {
    const char* what;
    int source_width, source_height;
    bool top_down;
    int target_width, target_height;
    RECT clip;  // of the window DC
    // In the order StretchBlt takes them. A negative extent runs back from its starting edge: x 2
    // with width -2 covers pixels 1 and 0, which mirrors the picture unless the other side is
    // negative too.
    int x_dest, y_dest, w_dest, h_dest, x_src, y_src, w_src, h_src;
    // One string for each target row and one character for each pixel, covering the whole target
    // and not just the part drawn.
    std::vector<std::string> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StretchCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const StretchCase& c, std::ostream* os) { *os << c.what; }

// Far larger than the targets in the table, so drawing with it also has to stop at the edge of the
// image itself.
constexpr RECT kWhole{0, 0, 1000, 1000};

class StretchTable : public ::testing::TestWithParam<StretchCase> {};

TEST_P(StretchTable, DrawsTheExpectedPixels) {
    const StretchCase& c = GetParam();
    LabelledDib source(c.source_width, c.source_height, c.top_down);
    ASSERT_NE(nullptr, source.bitmap);
    WindowImage target(c.target_width, c.target_height, c.clip);
    // True is expected even where nothing is drawn: a zero extent or a source wholly outside its
    // bitmap is a success that leaves the pixels alone.
    EXPECT_TRUE(StretchBlt(target.dc, c.x_dest, c.y_dest, c.w_dest, c.h_dest, source.dc, c.x_src, c.y_src, c.w_src,
                           c.h_src, SRCCOPY));
    // Each destination pixel takes the source pixel under its centre. From 2 to 3 pixels the
    // centres fall at 1/3, 1 and 5/3, giving "abb"; from 4 to 2 they fall at 1 and 3, giving "fh"
    // from the second row. Clipping does not shift this: a 2-wide copy placed at x -1 shows its
    // second column at pixel 0.
    EXPECT_EQ(target.Labels(), c.expected);
}

// Sources: 2 x 2 is "ab" over "cd"; 4 x 4 is "abcd", "efgh", "ijkl", "mnop"; 3 x 2 is "abc", "def".
INSTANTIATE_TEST_SUITE_P(
    Cases, StretchTable,
    ::testing::Values(
        StretchCase{"copy, bottom-up source", 2, 2, false, 2, 2, kWhole, 0, 0, 2, 2, 0, 0, 2, 2, {"ab", "cd"}},
        StretchCase{"copy, top-down source", 2, 2, true, 2, 2, kWhole, 0, 0, 2, 2, 0, 0, 2, 2, {"ab", "cd"}},
        StretchCase{"up by two", 2, 2, false, 4, 4, kWhole, 0, 0, 4, 4, 0, 0, 2, 2, {"aabb", "aabb", "ccdd", "ccdd"}},
        StretchCase{"up by one and a half", 2, 2, true, 3, 3, kWhole, 0, 0, 3, 3, 0, 0, 2, 2, {"abb", "cdd", "cdd"}},
        StretchCase{"down by two", 4, 4, false, 2, 2, kWhole, 0, 0, 2, 2, 0, 0, 4, 4, {"fh", "np"}},
        StretchCase{"down, other axes apart", 4, 4, true, 4, 1, kWhole, 0, 0, 4, 1, 0, 0, 4, 4, {"ijkl"}},
        StretchCase{
            "mirrored by the destination width", 2, 2, false, 2, 2, kWhole, 2, 0, -2, 2, 0, 0, 2, 2, {"ba", "dc"}},
        StretchCase{"mirrored by the source width", 2, 2, true, 2, 2, kWhole, 0, 0, 2, 2, 2, 0, -2, 2, {"ba", "dc"}},
        StretchCase{
            "mirrored by the destination height", 2, 2, false, 2, 2, kWhole, 0, 2, 2, -2, 0, 0, 2, 2, {"cd", "ab"}},
        StretchCase{"mirrored by the source height", 2, 2, true, 2, 2, kWhole, 0, 0, 2, 2, 0, 2, 2, -2, {"cd", "ab"}},
        StretchCase{"both negative: no mirror", 2, 2, false, 2, 2, kWhole, 2, 2, -2, -2, 2, 2, -2, -2, {"ab", "cd"}},
        StretchCase{"mirrored and stretched", 3, 2, false, 6, 2, kWhole, 6, 0, -6, 2, 0, 0, 3, 2, {"ccbbaa", "ffeedd"}},
        StretchCase{"one pixel to many", 1, 1, false, 3, 2, kWhole, 0, 0, 3, 2, 0, 0, 1, 1, {"aaa", "aaa"}},
        StretchCase{"many to one pixel", 2, 2, false, 1, 1, kWhole, 0, 0, 1, 1, 0, 0, 2, 2, {"d"}},
        StretchCase{"zero destination width", 2, 2, false, 2, 2, kWhole, 0, 0, 0, 2, 0, 0, 2, 2, {"..", ".."}},
        StretchCase{"zero destination height", 2, 2, false, 2, 2, kWhole, 0, 0, 2, 0, 0, 0, 2, 2, {"..", ".."}},
        StretchCase{"zero source extent", 2, 2, false, 2, 2, kWhole, 0, 0, 2, 2, 0, 0, 2, 0, {"..", ".."}},
        StretchCase{
            "clipped at the top left", 2, 2, false, 3, 3, kWhole, -1, -1, 2, 2, 0, 0, 2, 2, {"d..", "...", "..."}},
        StretchCase{
            "clipped at the bottom right", 2, 2, false, 3, 3, kWhole, 2, 2, 2, 2, 0, 0, 2, 2, {"...", "...", "..a"}},
        StretchCase{
            "clipped to the DC's clip", 3, 2, false, 3, 2, RECT{1, 0, 2, 2}, 0, 0, 3, 2, 0, 0, 3, 2, {".b.", ".e."}},
        StretchCase{
            "source partly outside the bitmap", 2, 2, false, 3, 2, kWhole, 0, 0, 3, 2, 1, 0, 3, 2, {"b..", "d.."}},
        StretchCase{
            "source wholly outside the bitmap", 2, 2, false, 2, 2, kWhole, 0, 0, 2, 2, 5, 5, 2, 2, {"..", ".."}},
        StretchCase{"placed inside a larger image",
                    2,
                    2,
                    true,
                    4,
                    3,
                    kWhole,
                    1,
                    1,
                    2,
                    2,
                    0,
                    0,
                    2,
                    2,
                    {"....", ".ab.", ".cd."}}));

TEST(StretchBlt, IntoABottomUpDibKeepsRowsAndPadding) {
    LabelledDib source(3, 2, true);
    const BITMAPINFO info = DibHeader(3, 2);
    void* bits = nullptr;
    HBITMAP target = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(nullptr, target);
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, target);
    // The source is top-down and the target bottom-up, so the copy has to reverse the rows in
    // memory while keeping the picture upright.
    EXPECT_TRUE(BitBlt(dc, 0, 0, 3, 2, source.dc, 0, 0, SRCCOPY));
    // Rows of 9 bytes padded to 12; the bottom row ("def") comes first in memory.
    const auto* p = static_cast<const std::uint8_t*>(bits);
    // The last three bytes of each row are padding. They keep the zeros the section was created
    // with, because the copy writes only the 9 pixel bytes.
    const std::uint8_t expected[24] = {0x13, 0x80, 0x40, 0x14, 0x80, 0x40, 0x15, 0x80, 0x40, 0, 0, 0,
                                       0x10, 0x80, 0x40, 0x11, 0x80, 0x40, 0x12, 0x80, 0x40, 0, 0, 0};
    EXPECT_EQ(std::vector<std::uint8_t>(p, p + 24), std::vector<std::uint8_t>(expected, expected + 24));
    DeleteDC(dc);
    DeleteObject(target);
}

TEST(StretchBlt, ThirtyTwoBitSourcesAndWindowSources) {
    LabelledDib wide(2, 1, false, 32);
    ASSERT_NE(nullptr, wide.bitmap);
    WindowImage first(2, 1);
    EXPECT_TRUE(StretchBlt(first.dc, 0, 0, 2, 1, wide.dc, 0, 0, 2, 1, SRCCOPY));
    EXPECT_EQ(first.Labels(), std::vector<std::string>{"ab"});
    // A window's image can be the source too.
    WindowImage second(4, 1);
    // Width -4 from x 4 covers the whole target backwards, so the leftmost two pixels come from
    // the source's second one.
    EXPECT_TRUE(StretchBlt(second.dc, 4, 0, -4, 1, first.dc, 0, 0, 2, 1, SRCCOPY));
    EXPECT_EQ(second.Labels(), std::vector<std::string>{"bbaa"});
}

TEST(StretchBlt, WithinOneSurfaceReadsTheOriginal) {
    LabelledDib strip(3, 1, false);
    // Source and destination overlap by one pixel. Copying in place from left to right would
    // overwrite 'b' before it was read and give "aaa" instead of "aab".
    EXPECT_TRUE(BitBlt(strip.dc, 1, 0, 2, 1, strip.dc, 0, 0, SRCCOPY));
    // Labels belongs to WindowImage, so the strip is copied into one to be read.
    WindowImage view(3, 1);
    EXPECT_TRUE(BitBlt(view.dc, 0, 0, 3, 1, strip.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(view.Labels(), std::vector<std::string>{"aab"});
}

TEST(StretchBlt, ScanModesCopyColourByNearestPixel) {
    // None of these modes may blend the pixels that are dropped. Combining 'a', 'b', 'e' and 'f'
    // with a bitwise AND, for instance, would turn 0x15 into 0x10 and show 'a' where 'f' is
    // expected.
    for (int mode : {BLACKONWHITE, WHITEONBLACK, COLORONCOLOR}) {
        LabelledDib source(4, 4, false);
        WindowImage target(2, 2);
        SetStretchBltMode(target.dc, mode);
        EXPECT_TRUE(StretchBlt(target.dc, 0, 0, 2, 2, source.dc, 0, 0, 4, 4, SRCCOPY));
        EXPECT_EQ(target.Labels(), (std::vector<std::string>{"fh", "np"})) << mode;
    }
}

}  // namespace

namespace {

// HALFTONE: a shrunk pixel is the rounded mean of the source pixels it covers.
TEST(StretchBlt, HalftoneAveragesWhenShrinking) {
    const BITMAPINFO info = DibHeader(4, 2);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(nullptr, bitmap);
    // Blue of the two rows (bottom row first in memory): 0 100 200 50 over 10 20 30 41.
    const std::uint8_t blue[2][4] = {{10, 20, 30, 41}, {0, 100, 200, 50}};
    for (int row = 0; row < 2; ++row) {
        // Four pixels of 3 bytes fill the 12-byte row without padding. Green and red stay zero, as
        // only blue is compared.
        for (int x = 0; x < 4; ++x) static_cast<std::uint8_t*>(bits)[row * 12 + x * 3] = blue[row][x];
    }
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, bitmap);

    const struct {
        const char* what;
        int x_dest, w_dest, h_dest, x_src, w_src, h_src;
        // Means over the covered pixels: (0 + 100) / 2 is 50 and (200 + 50) / 2 is 125, while all
        // eight add up to 451, and 451 / 8 = 56.375 rounds to 56. With x_src 2 the second half
        // would cover columns 4 and 5, which do not exist, so that pixel stays untouched.
        std::vector<int> expected;  // blue of the destination's top row; -1 untouched
    } cases[] = {
        {"halves", 0, 2, 1, 0, 4, 1, {50, 125}},
        {"halves mirrored", 2, -2, 1, 0, 4, 1, {125, 50}},
        {"both rows and all columns", 0, 1, 1, 0, 4, 2, {56}},
        {"part of the source outside", 0, 2, 1, 2, 4, 1, {125, -1}},
        {"growing takes the nearest", 0, 8, 1, 0, 4, 1, {0, 0, 100, 100, 200, 200, 50, 50}},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> pixels(8 * 4, kUntouched);
        HDC window = platform::window::CreateWindowDC(Surface{pixels.data(), 8, 1, 32, 4, false}, RECT{0, 0, 8, 1});
        // The mode is set on the destination DC, and a new DC starts in BLACKONWHITE.
        EXPECT_EQ(BLACKONWHITE, SetStretchBltMode(window, HALFTONE));
        EXPECT_TRUE(StretchBlt(window, c.x_dest, 0, c.w_dest, c.h_dest, dc, c.x_src, 0, c.w_src, c.h_src, SRCCOPY));
        std::vector<int> seen;
        // No blue value in the source equals kUntouched, so -1 can only mean a pixel that was not
        // written.
        for (size_t x = 0; x < c.expected.size(); ++x) seen.push_back(pixels[x * 4] == kUntouched ? -1 : pixels[x * 4]);
        EXPECT_EQ(seen, c.expected) << c.what;
        platform::window::DestroyWindowDC(window);
    }
    DeleteDC(dc);
    DeleteObject(bitmap);
}

}  // namespace

namespace {

using platform::window::BltRect;

// Pixel (x, y) of a source: blue and green from x, red from y, so that every pixel of a
// row of up to 65536 differs and rows differ too.
std::uint8_t SourceByte(int x, int y, int channel) {
    // Blue repeats every 256 pixels and green then tells the repeats apart: x 44 gives 44 and 3, x
    // 300 gives 44 and 20. The multipliers are odd, so the products do not repeat within 256
    // steps.
    return static_cast<std::uint8_t>(channel == 0 ? x : channel == 1 ? (x >> 8) * 17 + 3 : y * 29 + 1);
}

// Source memory of `rows` rows of `width` pixels packed tight, whose last byte is the last
// readable one: a read past the end of the last row faults.
class GuardedSource {
public:
    GuardedSource(int width, int rows, int bytes_per_pixel)
        : surface_{nullptr, width, rows, width * bytes_per_pixel, bytes_per_pixel, false} {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        const size_t bytes = static_cast<size_t>(surface_.stride) * static_cast<size_t>(rows);
        // Protection works on whole pages, so the readable part is rounded up to a page boundary
        // where the guard page can begin.
        readable_ = (bytes + page - 1) / page * page;
        map_ = static_cast<std::uint8_t*>(
            mmap(nullptr, readable_ + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        // On failure the surface keeps its null bits, which the test checks before using it, and
        // mapped_ stays 0 so the destructor unmaps nothing.
        if (map_ == MAP_FAILED) return;
        mprotect(map_ + readable_, page, PROT_NONE);
        mapped_ = readable_ + page;
        // Pushes the pixels against the guard page, leaving the slack in front. With 4096-byte
        // pages, 3840 bytes of pixels start at offset 256.
        surface_.bits = map_ + readable_ - bytes;
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < width; ++x) {
                std::uint8_t* p = surface_.bits + y * surface_.stride + x * bytes_per_pixel;
                // The fourth byte of a 32-bit pixel gets a value of its own, so the test can see
                // whether the copy carries it over.
                for (int c = 0; c < bytes_per_pixel; ++c) p[c] = c < 3 ? SourceByte(x, y, c) : 0x5A;
            }
        }
    }
    ~GuardedSource() {
        if (mapped_) munmap(map_, mapped_);
    }
    // Points into the mapping, so it must not be used after this object is gone.
    const Surface& surface() const { return surface_; }

private:
    Surface surface_;
    std::uint8_t* map_ = nullptr;
    size_t readable_ = 0;
    size_t mapped_ = 0;
};

// Stretches of every shape against the rule itself (the source pixel under each destination
// pixel's centre), with 24- and 32-bit sources whose last row ends at a guard page: the
// copy works on several pixels at once and must neither move a pixel nor read past a row.
TEST(StretchBlt, NearestPixelsOfEveryWidthAndDirection) {
    const int kRows = 3;
    int mismatches = 0;
    for (int in_step : {3, 4}) {
        for (int source_width : {1, 2, 3, 5, 6, 7, 16, 21, 33, 320}) {
            GuardedSource source(source_width, kRows, in_step);
            ASSERT_NE(source.surface().bits, nullptr);
            for (int target_width : {1, 3, 4, 5, 8, 13, 64, 101, 624}) {
                for (bool mirrored : {false, true}) {
                    // The source rectangle is as wide as the source, so -2 leaves two columns
                    // hanging out on the left and 1 leaves one on the right. For the narrowest
                    // sources that puts the whole rectangle outside.
                    for (int x_src : {0, -2, 1}) {
                        const int w_src = source_width;
                        std::vector<std::uint8_t> pixels(static_cast<size_t>(target_width) * kRows * 4, kUntouched);
                        const Surface target{pixels.data(), target_width, kRows, target_width * 4, 4, false};
                        // A mirrored target starts at its right edge and has a negative width, as
                        // in StretchBlt.
                        const BltRect to{mirrored ? target_width : 0, 0, mirrored ? -target_width : target_width,
                                         kRows};
                        // Called directly, without DCs, so that the source can be the guarded
                        // memory instead of a DIB section.
                        platform::window::StretchPixels(target, RECT{0, 0, target_width, kRows}, to, source.surface(),
                                                        BltRect{x_src, 0, w_src, kRows}, COLORONCOLOR);
                        for (int y = 0; y < kRows; ++y) {
                            for (int d = 0; d < target_width; ++d) {
                                // The centre of pixel d lies at d + 1/2; doubling both sides of
                                // the fraction keeps it in whole numbers, and the division rounds
                                // down. From 5 to 8 pixels, d = 3 gives 7 * 5 / 16 = 2.
                                const int under = static_cast<int>((2LL * d + 1) * w_src / (2LL * target_width));
                                // Mirroring counts from the far end of the source rectangle: with
                                // 5 columns, position 0 becomes column 4. x_src is added
                                // afterwards, so the result may lie outside the source.
                                const int sx = x_src + (mirrored ? w_src - 1 - under : under);
                                const std::uint8_t* p = &pixels[static_cast<size_t>((y * target_width + d) * 4)];
                                const bool inside = sx >= 0 && sx < source_width;
                                bool right = true;
                                for (int c = 0; c < 4; ++c) {
                                    // Pixels with no source under them must keep all four bytes.
                                    // Otherwise the fourth byte is copied from a 32-bit source and
                                    // written as 0 for a 24-bit one.
                                    const std::uint8_t want = !inside        ? kUntouched
                                                              : c < 3        ? SourceByte(sx, y, c)
                                                              : in_step == 4 ? 0x5A
                                                                             : 0;
                                    right = right && p[c] == want;
                                }
                                // Every wrong pixel is counted once, but only the first five are
                                // reported in detail, so a broken copy does not flood the output.
                                if (!right && ++mismatches <= 5) {
                                    ADD_FAILURE() << in_step * 8 << "-bit " << source_width << " -> " << target_width
                                                  << (mirrored ? " mirrored" : "") << " from x " << x_src << ": pixel "
                                                  << d << " of row " << y << " is not source pixel " << sx;
                                }
                            }
                        }
                    }
                }
            }
        }
    }
    // Fails with the full count, including the mismatches that were not listed.
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
