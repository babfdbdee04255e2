// The window's scaler against bilinear interpolation worked out in floating point, on
// pictures of noise (a pixel or channel out of place shows at once), with the source and
// the target each ending where a page that cannot be touched begins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "convert/picture_scaler.h"
#include "guarded_buffer.h"

namespace platform::media {
namespace {

struct Case {
    const char* name;
    int from_width, from_height, pixel_bytes;
    int padding;     // bytes after each source row
    bool bottom_up;  // rows last-first in memory, as the graph's RGB24
    int to_width, to_height;
};

constexpr Case kCases[] = {
    {"framestepper's 1080p in its renderer window", 1920, 1080, 3, 0, true, 1278, 719},
    {"shrunk a little, RGB24", 97, 61, 3, 0, true, 40, 23},
    {"shrunk to less than a third", 400, 300, 3, 0, false, 97, 71},
    {"shrunk, BGRX with padded rows", 97, 61, 4, 12, false, 64, 45},
    {"grown, RGB24 with padded rows", 13, 7, 3, 1, false, 50, 31},
    {"grown, BGRX", 13, 7, 4, 0, true, 29, 16},
    {"one pixel grown", 1, 1, 3, 0, false, 5, 3},
    {"a row into a column", 7, 1, 3, 0, true, 1, 9},
    {"into one pixel", 9, 5, 4, 0, false, 1, 1},
    {"at its size, RGB24", 37, 19, 3, 0, true, 37, 19},
    {"at its width, grown", 37, 19, 3, 0, false, 37, 40},
};

struct Source {
    explicit Source(const Case& c)
        : stride(c.from_width * c.pixel_bytes + c.padding),
          buffer(static_cast<size_t>(stride) * static_cast<size_t>(c.from_height)) {
        std::mt19937 noise(static_cast<unsigned>(c.from_width * 131 + c.to_width));
        std::uint8_t* data = buffer.Data();
        for (size_t i = 0; i < static_cast<size_t>(stride) * static_cast<size_t>(c.from_height); ++i)
            data[i] = static_cast<std::uint8_t>(noise());
        // The top row last in memory when bottom-up, so that it is the one that meets the page.
        top = c.bottom_up ? data + static_cast<std::ptrdiff_t>(c.from_height - 1) * stride : data;
        top_stride = c.bottom_up ? -stride : stride;
    }
    int Channel(const Case& c, int x, int y, int channel) const {
        return top[y * top_stride + x * c.pixel_bytes + channel];
    }
    int stride;
    GuardedBuffer buffer;
    const std::uint8_t* top = nullptr;
    std::ptrdiff_t top_stride = 0;
};

// Where output pixel i's centre falls among the source's: the two it lies between, and how
// far along.
void Place(int i, int from_size, int to_size, int* first, int* second, double* along) {
    const double place = std::clamp((i + 0.5) * from_size / to_size - 0.5, 0.0, from_size - 1.0);
    *first = static_cast<int>(std::floor(place));
    *second = std::min(*first + 1, from_size - 1);
    *along = place - *first;
}

struct Error {
    int largest;  // of any channel, in steps; 1000 and up where an X byte is not 0
    double mean;  // signed: what rounding one way would show
};

// How far the channels are from true bilinear interpolation.
Error Compare(const Case& c, const Source& source, const std::uint8_t* out, int out_stride) {
    int largest = 0;
    double sum = 0;
    for (int y = 0; y < c.to_height; ++y) {
        int y0, y1;
        double fy;
        Place(y, c.from_height, c.to_height, &y0, &y1, &fy);
        for (int x = 0; x < c.to_width; ++x) {
            int x0, x1;
            double fx;
            Place(x, c.from_width, c.to_width, &x0, &x1, &fx);
            const std::uint8_t* pixel = out + y * out_stride + x * 4;
            for (int ch = 0; ch < 3; ++ch) {
                const double top = source.Channel(c, x0, y0, ch) * (1 - fx) + source.Channel(c, x1, y0, ch) * fx;
                const double bottom = source.Channel(c, x0, y1, ch) * (1 - fx) + source.Channel(c, x1, y1, ch) * fx;
                const double want = top * (1 - fy) + bottom * fy;
                largest = std::max(largest, static_cast<int>(std::lround(std::fabs(pixel[ch] - want))));
                sum += pixel[ch] - want;
            }
            if (pixel[3] != 0) return {1000 + pixel[3], 0};  // X is written as 0
        }
    }
    return {largest, sum / (3.0 * c.to_width * c.to_height)};
}

TEST(PictureScaler, EverySizeComesOutAsBilinearInterpolationWithinRoundingAndNoByteOutside) {
    // One scaler for all, twice round, as the window's serves every size it is resized to.
    PictureScaler scaler;
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : kCases) {
            SCOPED_TRACE(c.name);
            const Source source(c);
            ASSERT_NE(source.buffer.Data(), nullptr);
            const int out_stride = c.to_width * 4;
            GuardedBuffer out(static_cast<size_t>(out_stride) * static_cast<size_t>(c.to_height));
            ASSERT_NE(out.Data(), nullptr);
            std::fill_n(out.Data(), static_cast<size_t>(out_stride) * static_cast<size_t>(c.to_height), 0xEE);
            scaler.Scale(source.top, source.top_stride, c.from_width, c.from_height, c.pixel_bytes, out.Data(),
                         out_stride, c.to_width, c.to_height);
            // Weights in 256ths and one rounding per direction: at most two steps off, and
            // no lean either way (on the larger pictures, where it can be seen).
            const Error error = Compare(c, source, out.Data(), out_stride);
            EXPECT_LE(error.largest, 2);
            if (c.to_width * c.to_height >= 1000) {
                EXPECT_LT(std::fabs(error.mean), 0.1);
            }
        }
    }
}

TEST(PictureScaler, AtItsOwnSizeAPictureIsOnlyConverted) {
    for (int pixel_bytes : {3, 4}) {
        const Case c{"same size", 37, 19, pixel_bytes, 0, true, 37, 19};
        const Source source(c);
        std::vector<std::uint8_t> out(static_cast<size_t>(c.to_width) * c.to_height * 4);
        PictureScaler().Scale(source.top, source.top_stride, c.from_width, c.from_height, c.pixel_bytes, out.data(),
                              c.to_width * 4, c.to_width, c.to_height);
        EXPECT_EQ(Compare(c, source, out.data(), c.to_width * 4).largest, 0) << pixel_bytes << " bytes a pixel";
    }
}

}  // namespace
}  // namespace platform::media
