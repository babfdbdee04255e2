#include "convert/picture_scaler.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform::media {
namespace {

constexpr int kShownPixelBytes = 4;  // BGRX
constexpr int kColourBytes = 3;      // B, G, R: X is written as 0
constexpr int kWeightBits = 8;
constexpr int kWeightOne = 1 << kWeightBits;
constexpr int kWeightHalf = kWeightOne / 2;
constexpr int kPlaceBits = 16;  // where a pixel falls, in 65536ths of a source pixel
constexpr int kLanes = 4;       // 16-bit lanes per pixel in the vector path

// The two source pixels (or rows) an output pixel lies between, and the second's share in
// 256ths.
struct Tap {
    int first, second;
    int weight;
};

// Output pixel `i` of `to_size` has its centre at (i + 1/2) × from/to source pixels.
Tap TapAt(int i, int from_size, int to_size) {
    const std::int64_t place = (((2 * static_cast<std::int64_t>(i) + 1) * from_size) << kPlaceBits) /
                                   (2 * static_cast<std::int64_t>(to_size)) -
                               (std::int64_t{1} << (kPlaceBits - 1));
    // In 256ths, rounded: a whole step lands on the next pixel.
    const std::int64_t steps =
        (place + (std::int64_t{1} << (kPlaceBits - kWeightBits - 1))) >> (kPlaceBits - kWeightBits);
    if (steps <= 0) return {0, 0, 0};
    const int first = static_cast<int>(steps >> kWeightBits);
    if (first >= from_size - 1) return {from_size - 1, from_size - 1, 0};
    return {first, first + 1, static_cast<int>(steps & (kWeightOne - 1))};
}

std::uint8_t Blend(std::uint8_t first, std::uint8_t second, int take) {
    return static_cast<std::uint8_t>((first * (kWeightOne - take) + second * take + kWeightHalf) >> kWeightBits);
}

// One row blended from two, sixteen bytes at a time in 16-bit lanes.
void BlendRows(const std::uint8_t* first, const std::uint8_t* second, int take, std::uint8_t* out, size_t bytes) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i keep = _mm_set1_epi16(static_cast<short>(kWeightOne - take));
    const __m128i share = _mm_set1_epi16(static_cast<short>(take));
    const __m128i half = _mm_set1_epi16(kWeightHalf);
    auto blend = [&](__m128i a, __m128i b) {
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(a, keep), _mm_mullo_epi16(b, share)), half),
                              kWeightBits);
    };
    for (; i + sizeof(__m128i) <= bytes; i += sizeof(__m128i)) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(second + i));
        const __m128i low = blend(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
        const __m128i high = blend(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(low, high));
    }
#endif
    for (; i < bytes; ++i) out[i] = Blend(first[i], second[i], take);
}

// One output row from one (blended) source row, along the columns' taps. The taps come as
// plain pointers: through the members, every store to `out` would have them loaded again.
void ScaleRow(const std::uint8_t* row, const std::int32_t* firsts, const std::int32_t* seconds,
              const std::uint16_t* takes, int wide_columns, int width, std::uint8_t* out) {
    int x = 0;
#if defined(__SSE2__)
    // Four output pixels at a time, each in four 16-bit lanes; the fourth byte read is the
    // next pixel's or X, and is cleared.
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi16(kWeightOne);
    const __m128i half = _mm_set1_epi16(kWeightHalf);
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    auto load = [row](std::int32_t offset) {
        std::int32_t pixel;
        std::memcpy(&pixel, row + offset, sizeof pixel);
        return _mm_cvtsi32_si128(pixel);
    };
    auto two = [&](int i) {  // output pixels i and i + 1, in 16-bit lanes
        const __m128i a = _mm_unpacklo_epi8(_mm_unpacklo_epi32(load(firsts[i]), load(firsts[i + 1])), zero);
        const __m128i b = _mm_unpacklo_epi8(_mm_unpacklo_epi32(load(seconds[i]), load(seconds[i + 1])), zero);
        const __m128i take = _mm_loadu_si128(reinterpret_cast<const __m128i*>(takes + i * kLanes));
        const __m128i sum =
            _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(a, _mm_sub_epi16(one, take)), _mm_mullo_epi16(b, take)), half);
        return _mm_srli_epi16(sum, kWeightBits);
    };
    for (; x + 4 <= wide_columns; x += 4, out += 4 * kShownPixelBytes) {
        const __m128i pixels = _mm_and_si128(_mm_packus_epi16(two(x), two(x + 2)), colour);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), pixels);
    }
#else
    (void)wide_columns;
#endif
    for (; x < width; ++x, out += kShownPixelBytes) {
        const std::uint8_t* a = row + firsts[x];
        const std::uint8_t* b = row + seconds[x];
        const int take = takes[x * kLanes];
        for (int c = 0; c < kColourBytes; ++c) out[c] = Blend(a[c], b[c], take);
        out[kColourBytes] = 0;
    }
}

// A row at its width only changes its pixels' form: B, G, R copied, X cleared, whatever the
// machine's byte order.
void ConvertRow(const std::uint8_t* row, int pixel_bytes, int width, std::uint8_t* out) {
    constexpr std::uint8_t kColourBytesMask[kShownPixelBytes] = {0xFF, 0xFF, 0xFF, 0};
    std::uint32_t colour;
    std::memcpy(&colour, kColourBytesMask, sizeof colour);
    int x = 0;
    // Four bytes read a pixel: all but the last of a row of three-byte pixels.
    for (const int whole = pixel_bytes == kShownPixelBytes ? width : width - 1; x < whole; ++x) {
        std::uint32_t pixel;
        std::memcpy(&pixel, row + x * pixel_bytes, sizeof pixel);
        pixel &= colour;
        std::memcpy(out + x * kShownPixelBytes, &pixel, sizeof pixel);
    }
    for (; x < width; ++x) {
        std::memcpy(out + x * kShownPixelBytes, row + x * pixel_bytes, kColourBytes);
        out[x * kShownPixelBytes + kColourBytes] = 0;
    }
}

}  // namespace

void PictureScaler::PlaceColumns(int from_width, int to_width, int from_pixel_bytes) {
    if (columns_for_[0] == from_width && columns_for_[1] == to_width && columns_for_[2] == from_pixel_bytes) return;
    const auto columns = static_cast<size_t>(to_width);
    firsts_.resize(columns);
    seconds_.resize(columns);
    takes_.resize(columns * kLanes);
    const std::int32_t row_bytes = from_width * from_pixel_bytes;
    wide_columns_ = 0;
    for (int x = 0; x < to_width; ++x) {
        const Tap tap = TapAt(x, from_width, to_width);
        firsts_[static_cast<size_t>(x)] = tap.first * from_pixel_bytes;
        seconds_[static_cast<size_t>(x)] = tap.second * from_pixel_bytes;
        std::fill_n(&takes_[static_cast<size_t>(x) * kLanes], kLanes, static_cast<std::uint16_t>(tap.weight));
        // Offsets only grow along the row: the wide columns come first.
        if (tap.second * from_pixel_bytes + kShownPixelBytes <= row_bytes) wide_columns_ = x + 1;
    }
    columns_for_[0] = from_width;
    columns_for_[1] = to_width;
    columns_for_[2] = from_pixel_bytes;
}

void PictureScaler::Scale(const std::uint8_t* from, std::ptrdiff_t from_stride, int from_width, int from_height,
                          int from_pixel_bytes, std::uint8_t* to, std::ptrdiff_t to_stride, int to_width,
                          int to_height) {
    PlaceColumns(from_width, to_width, from_pixel_bytes);
    const size_t row_bytes = static_cast<size_t>(from_width) * static_cast<size_t>(from_pixel_bytes);
    if (blended_.size() < row_bytes) blended_.resize(row_bytes);
    for (int y = 0; y < to_height; ++y) {
        const Tap rows = TapAt(y, from_height, to_height);
        const std::uint8_t* row = from + rows.first * from_stride;
        if (rows.weight != 0) {
            BlendRows(row, from + rows.second * from_stride, rows.weight, blended_.data(), row_bytes);
            row = blended_.data();
        }
        if (from_width == to_width) ConvertRow(row, from_pixel_bytes, to_width, to + y * to_stride);
        else ScaleRow(row, firsts_.data(), seconds_.data(), takes_.data(), wide_columns_, to_width, to + y * to_stride);
    }
}

}  // namespace platform::media
