// The pixel work of StretchBlt and BitBlt: stretching with mirroring and clipping between
// 24-bit and 32-bit surfaces of either row order.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "gdi/row_shuffle.h"
#include "gdi/surface.h"

namespace platform::window {
namespace {

// The source pixels one destination position takes along one axis: [first, first + count),
// count 0 when they all lie outside the source.
struct Taps {
    int first;
    int count;
};

// For each destination position in [first, last) its source pixels: the one under the
// centre of the destination pixel, or with `average` every one the destination pixel
// covers (HALFTONE when shrinking), clipped to the source's [0, source_limit).
std::vector<Taps> SourceTaps(std::int64_t first, std::int64_t last, Span to, Span from, bool mirrored, int source_limit,
                             bool average) {
    std::vector<Taps> taps;
    taps.reserve(static_cast<size_t>(last - first));
    for (std::int64_t d = first; d < last; ++d) {
        const std::int64_t k = d - to.start;
        // Extents of up to 2^32 each: the products need more than 64 bits.
        std::int64_t begin, end;
        if (average) {
            begin = static_cast<std::int64_t>((static_cast<__int128>(k) * from.extent) / to.extent);
            end = static_cast<std::int64_t>((static_cast<__int128>(k + 1) * from.extent + to.extent - 1) / to.extent);
        } else {
            begin = static_cast<std::int64_t>((static_cast<__int128>(2 * k + 1) * from.extent) / (2 * to.extent));
            end = begin + 1;
        }
        if (mirrored) {
            const std::int64_t mirrored_begin = from.extent - end;
            end = from.extent - begin;
            begin = mirrored_begin;
        }
        begin = std::max<std::int64_t>(from.start + begin, 0);
        end = std::min<std::int64_t>(from.start + end, source_limit);
        taps.push_back(end > begin ? Taps{static_cast<int>(begin), static_cast<int>(end - begin)} : Taps{0, 0});
    }
    return taps;
}

const std::uint8_t* RowOf(const Surface& surface, int y) {
    const int memory_row = surface.bottom_up ? surface.height - 1 - y : y;
    return surface.bits + static_cast<std::ptrdiff_t>(memory_row) * surface.stride;
}

// One row of CopyNearest, for one pair of pixel sizes: the compiler keeps each to plain
// loads and stores. `last_whole` is the last offset from which four bytes still lie inside
// the row: a 24-bit pixel there is read as one 32-bit word.
template <int kIn, int kOut>
void CopyRowNearest(const std::uint8_t* in, std::uint8_t* out, const std::ptrdiff_t* offsets, size_t count,
                    std::ptrdiff_t last_whole) {
    for (size_t c = 0; c < count; ++c, out += kOut) {
        const std::ptrdiff_t offset = offsets[c];
        if (offset < 0) continue;
        const std::uint8_t* pixel = in + offset;
        if constexpr (kOut == 4) {
            std::uint32_t value;
            if (kIn == 4 || offset <= last_whole) {
                std::memcpy(&value, pixel, sizeof value);
                // The fourth byte of a 32-bit pixel is unused; colour from 24 bits leaves it 0.
                if (kIn == 3) value &= 0x00ffffffu;
            } else {
                value = static_cast<std::uint32_t>(pixel[0]) | static_cast<std::uint32_t>(pixel[1]) << 8 |
                        static_cast<std::uint32_t>(pixel[2]) << 16;
            }
            std::memcpy(out, &value, sizeof value);
        } else {
            out[0] = pixel[0];
            out[1] = pixel[1];
            out[2] = pixel[2];
        }
    }
}

typedef void (*RowCopier)(const std::uint8_t*, std::uint8_t*, const std::ptrdiff_t*, size_t, std::ptrdiff_t);

RowCopier NearestRowCopier(int in_step, int out_step) {
    if (in_step == 3) return out_step == 3 ? &CopyRowNearest<3, 3> : &CopyRowNearest<3, 4>;
    return out_step == 3 ? &CopyRowNearest<4, 3> : &CopyRowNearest<4, 4>;
}

// One source pixel for each destination pixel: the common case, kept to plain copies. A row
// that takes the same source row as the one above it (stretched taller) is that row again.
void CopyNearest(const Surface& source, const Surface& dst, const std::vector<Taps>& rows,
                 const std::vector<Taps>& columns, int top, int left) {
    const int in_step = source.bytes_per_pixel;
    const int out_step = dst.bytes_per_pixel;
    std::vector<std::ptrdiff_t> offsets;  // byte offset of each column's source pixel, -1 outside
    offsets.reserve(columns.size());
    bool every_column = true;
    for (const Taps& column : columns) {
        offsets.push_back(column.count == 0 ? -1 : static_cast<std::ptrdiff_t>(column.first) * in_step);
        every_column = every_column && column.count != 0;
    }
    const RowCopier copy_row = NearestRowCopier(in_step, out_step);
    const std::ptrdiff_t source_row_bytes = static_cast<std::ptrdiff_t>(source.width) * in_step;
    const std::ptrdiff_t last_whole = source_row_bytes - 4;
    // Into a window's 32-bit image, the common target, four pixels at a time.
    const ShuffledRows shuffled(out_step == 4 ? offsets : std::vector<std::ptrdiff_t>(), in_step, source_row_bytes);
    const size_t row_bytes = offsets.size() * static_cast<size_t>(out_step);
    const std::uint8_t* last_out = nullptr;  // the row written last, when it took every column
    int last_first = -1;
    for (size_t r = 0; r < rows.size(); ++r) {
        if (rows[r].count == 0) {
            last_out = nullptr;
            continue;
        }
        auto* out = const_cast<std::uint8_t*>(RowOf(dst, top + static_cast<int>(r))) +
                    static_cast<std::ptrdiff_t>(left) * out_step;
        if (last_out && rows[r].first == last_first) {
            std::memcpy(out, last_out, row_bytes);
        } else if (shuffled.Worthwhile()) {
            const std::uint8_t* in = RowOf(source, rows[r].first);
            shuffled.CopyRow(in, out);
            for (const ShuffledRows::Columns& rest : shuffled.Leftover())
                copy_row(in, out + rest.first * out_step, offsets.data() + rest.first, rest.count, last_whole);
        } else {
            copy_row(RowOf(source, rows[r].first), out, offsets.data(), offsets.size(), last_whole);
        }
        last_out = every_column ? out : nullptr;
        last_first = rows[r].first;
    }
}

}  // namespace

Span Normalised(int origin, int extent) {
    if (extent < 0) return {static_cast<std::int64_t>(origin) + extent, -static_cast<std::int64_t>(extent)};
    return {origin, extent};
}

RECT StretchTarget(const Surface& dst, const RECT& clip, const BltRect& to) {
    const Span x = Normalised(to.x, to.width);
    const Span y = Normalised(to.y, to.height);
    const std::int64_t left = std::max({x.start, static_cast<std::int64_t>(clip.left), std::int64_t{0}});
    const std::int64_t right =
        std::min({x.start + x.extent, static_cast<std::int64_t>(clip.right), static_cast<std::int64_t>(dst.width)});
    const std::int64_t top = std::max({y.start, static_cast<std::int64_t>(clip.top), std::int64_t{0}});
    const std::int64_t bottom =
        std::min({y.start + y.extent, static_cast<std::int64_t>(clip.bottom), static_cast<std::int64_t>(dst.height)});
    if (left >= right || top >= bottom) return RECT{};
    // Inside the surface, so within its int extents.
    return RECT{static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(right), static_cast<LONG>(bottom)};
}

void StretchPixels(const Surface& dst, const RECT& clip, const BltRect& to, const Surface& src, const BltRect& from,
                   int stretch_mode) {
    const Span to_x = Normalised(to.x, to.width);
    const Span to_y = Normalised(to.y, to.height);
    const Span from_x = Normalised(from.x, from.width);
    const Span from_y = Normalised(from.y, from.height);
    if (to_x.extent == 0 || to_y.extent == 0 || from_x.extent == 0 || from_y.extent == 0) return;
    if (dst.bits == nullptr || src.bits == nullptr) return;

    const RECT area = StretchTarget(dst, clip, to);
    if (area.left >= area.right || area.top >= area.bottom) return;
    const std::int64_t left = area.left, right = area.right, top = area.top, bottom = area.bottom;

    // HALFTONE averages what a shrunk pixel covers; the scan modes keep one pixel of each
    // group, which for colour is the same as taking the nearest.
    const bool halftone = stretch_mode == HALFTONE;
    const std::vector<Taps> columns = SourceTaps(left, right, to_x, from_x, (to.width < 0) != (from.width < 0),
                                                 src.width, halftone && from_x.extent > to_x.extent);
    const std::vector<Taps> rows = SourceTaps(top, bottom, to_y, from_y, (to.height < 0) != (from.height < 0),
                                              src.height, halftone && from_y.extent > to_y.extent);

    // Drawing within one surface reads from a copy, so no pixel is read after it was written.
    Surface source = src;
    std::vector<std::uint8_t> copy;
    if (src.bits == dst.bits) {
        const size_t bytes = static_cast<size_t>(src.stride) * static_cast<size_t>(src.height);
        copy.assign(src.bits, src.bits + bytes);
        source.bits = copy.data();
    }

    const int in_step = source.bytes_per_pixel;
    const int out_step = dst.bytes_per_pixel;
    if (!halftone || (from_x.extent <= to_x.extent && from_y.extent <= to_y.extent)) {
        CopyNearest(source, dst, rows, columns, static_cast<int>(top), static_cast<int>(left));
        return;
    }
    for (size_t r = 0; r < rows.size(); ++r) {
        const Taps row = rows[r];
        if (row.count == 0) continue;
        auto* out = const_cast<std::uint8_t*>(RowOf(dst, static_cast<int>(top) + static_cast<int>(r))) +
                    static_cast<std::ptrdiff_t>(left) * out_step;
        for (size_t c = 0; c < columns.size(); ++c, out += out_step) {
            const Taps column = columns[c];
            if (column.count == 0) continue;
            std::uint8_t reserved = 0;
            if (row.count == 1 && column.count == 1) {
                const std::uint8_t* pixel =
                    RowOf(source, row.first) + static_cast<std::ptrdiff_t>(column.first) * in_step;
                out[0] = pixel[0];
                out[1] = pixel[1];
                out[2] = pixel[2];
                if (in_step == 4) reserved = pixel[3];
            } else {
                std::uint64_t sum[3] = {0, 0, 0};
                for (int y = row.first; y < row.first + row.count; ++y) {
                    const std::uint8_t* pixel = RowOf(source, y) + static_cast<std::ptrdiff_t>(column.first) * in_step;
                    for (int x = 0; x < column.count; ++x, pixel += in_step) {
                        sum[0] += pixel[0];
                        sum[1] += pixel[1];
                        sum[2] += pixel[2];
                    }
                }
                const std::uint64_t n =
                    static_cast<std::uint64_t>(row.count) * static_cast<std::uint64_t>(column.count);
                for (int i = 0; i < 3; ++i) out[i] = static_cast<std::uint8_t>((sum[i] + n / 2) / n);
            }
            // The fourth byte of a 32-bit pixel is unused; colour from 24 bits leaves it 0.
            if (out_step == 4) out[3] = reserved;
        }
    }
}

void CopyPixelMap(const Surface& dst, const RECT& area, const Surface& src, const std::vector<int>& source_rows,
                  const std::vector<int>& source_columns) {
    std::vector<Taps> rows, columns;
    rows.reserve(source_rows.size());
    columns.reserve(source_columns.size());
    for (int row : source_rows) rows.push_back(row >= 0 && row < src.height ? Taps{row, 1} : Taps{0, 0});
    for (int column : source_columns)
        columns.push_back(column >= 0 && column < src.width ? Taps{column, 1} : Taps{0, 0});
    CopyNearest(src, dst, rows, columns, area.top, area.left);
}

}  // namespace platform::window
