// The pixel work of StretchBlt and BitBlt: stretching with mirroring and clipping between
// 24-bit and 32-bit surfaces of either row order.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "gdi_surface.h"

namespace platform::window {
namespace {

// A rectangle with its extents made positive: [start, start + extent) on each axis.
struct Span {
    std::int64_t start;
    std::int64_t extent;
};

Span Normalised(int origin, int extent) {
    if (extent < 0) return {static_cast<std::int64_t>(origin) + extent, -static_cast<std::int64_t>(extent)};
    return {origin, extent};
}

// The source pixels one destination position takes along one axis: [first, first + count),
// count 0 when they all lie outside the source.
struct Taps {
    int first;
    int count;
};

// For each destination position in [first, last) its source pixels: the one under the
// centre of the destination pixel, or with `average` every one the destination pixel
// covers (HALFTONE when shrinking), clipped to the source's [0, sourceLimit).
std::vector<Taps> SourceTaps(std::int64_t first, std::int64_t last, Span to, Span from, bool mirrored,
                             int sourceLimit, bool average) {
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
            const std::int64_t mirroredBegin = from.extent - end;
            end = from.extent - begin;
            begin = mirroredBegin;
        }
        begin = std::max<std::int64_t>(from.start + begin, 0);
        end = std::min<std::int64_t>(from.start + end, sourceLimit);
        taps.push_back(end > begin ? Taps{static_cast<int>(begin), static_cast<int>(end - begin)} : Taps{0, 0});
    }
    return taps;
}

const std::uint8_t* RowOf(const Surface& surface, int y) {
    const int memoryRow = surface.bottomUp ? surface.height - 1 - y : y;
    return surface.bits + static_cast<std::ptrdiff_t>(memoryRow) * surface.stride;
}

// One source pixel for each destination pixel: the common case, kept to plain copies.
void CopyNearest(const Surface& source, const Surface& dst, const std::vector<Taps>& rows,
                 const std::vector<Taps>& columns, int top, int left) {
    const int inStep = source.bytesPerPixel;
    const int outStep = dst.bytesPerPixel;
    std::vector<std::ptrdiff_t> offsets;  // byte offset of each column's source pixel, -1 outside
    offsets.reserve(columns.size());
    for (const Taps& column : columns) {
        offsets.push_back(column.count == 0 ? -1 : static_cast<std::ptrdiff_t>(column.first) * inStep);
    }
    for (size_t r = 0; r < rows.size(); ++r) {
        if (rows[r].count == 0) continue;
        const std::uint8_t* in = RowOf(source, rows[r].first);
        auto* out = const_cast<std::uint8_t*>(RowOf(dst, top + static_cast<int>(r))) +
                    static_cast<std::ptrdiff_t>(left) * outStep;
        for (size_t c = 0; c < offsets.size(); ++c, out += outStep) {
            if (offsets[c] < 0) continue;
            const std::uint8_t* pixel = in + offsets[c];
            out[0] = pixel[0];
            out[1] = pixel[1];
            out[2] = pixel[2];
            // The fourth byte of a 32-bit pixel is unused; colour from 24 bits leaves it 0.
            if (outStep == 4) out[3] = inStep == 4 ? pixel[3] : 0;
        }
    }
}

}  // namespace

void StretchPixels(const Surface& dst, const RECT& clip, const BltRect& to, const Surface& src, const BltRect& from,
                   int stretchMode) {
    const Span toX = Normalised(to.x, to.width);
    const Span toY = Normalised(to.y, to.height);
    const Span fromX = Normalised(from.x, from.width);
    const Span fromY = Normalised(from.y, from.height);
    if (toX.extent == 0 || toY.extent == 0 || fromX.extent == 0 || fromY.extent == 0) return;
    if (dst.bits == nullptr || src.bits == nullptr) return;

    const std::int64_t left = std::max({toX.start, static_cast<std::int64_t>(clip.left), std::int64_t{0}});
    const std::int64_t right = std::min({toX.start + toX.extent, static_cast<std::int64_t>(clip.right),
                                         static_cast<std::int64_t>(dst.width)});
    const std::int64_t top = std::max({toY.start, static_cast<std::int64_t>(clip.top), std::int64_t{0}});
    const std::int64_t bottom = std::min({toY.start + toY.extent, static_cast<std::int64_t>(clip.bottom),
                                          static_cast<std::int64_t>(dst.height)});
    if (left >= right || top >= bottom) return;

    // HALFTONE averages what a shrunk pixel covers; the scan modes keep one pixel of each
    // group, which for colour is the same as taking the nearest.
    const bool halftone = stretchMode == HALFTONE;
    const std::vector<Taps> columns = SourceTaps(left, right, toX, fromX, (to.width < 0) != (from.width < 0), src.width,
                                                 halftone && fromX.extent > toX.extent);
    const std::vector<Taps> rows = SourceTaps(top, bottom, toY, fromY, (to.height < 0) != (from.height < 0), src.height,
                                              halftone && fromY.extent > toY.extent);

    // Drawing within one surface reads from a copy, so no pixel is read after it was written.
    Surface source = src;
    std::vector<std::uint8_t> copy;
    if (src.bits == dst.bits) {
        const size_t bytes = static_cast<size_t>(src.stride) * static_cast<size_t>(src.height);
        copy.assign(src.bits, src.bits + bytes);
        source.bits = copy.data();
    }

    const int inStep = source.bytesPerPixel;
    const int outStep = dst.bytesPerPixel;
    if (!halftone || (fromX.extent <= toX.extent && fromY.extent <= toY.extent)) {
        CopyNearest(source, dst, rows, columns, static_cast<int>(top), static_cast<int>(left));
        return;
    }
    for (size_t r = 0; r < rows.size(); ++r) {
        const Taps row = rows[r];
        if (row.count == 0) continue;
        auto* out = const_cast<std::uint8_t*>(RowOf(dst, static_cast<int>(top) + static_cast<int>(r))) +
                    static_cast<std::ptrdiff_t>(left) * outStep;
        for (size_t c = 0; c < columns.size(); ++c, out += outStep) {
            const Taps column = columns[c];
            if (column.count == 0) continue;
            std::uint8_t reserved = 0;
            if (row.count == 1 && column.count == 1) {
                const std::uint8_t* pixel = RowOf(source, row.first) + static_cast<std::ptrdiff_t>(column.first) * inStep;
                out[0] = pixel[0];
                out[1] = pixel[1];
                out[2] = pixel[2];
                if (inStep == 4) reserved = pixel[3];
            } else {
                std::uint64_t sum[3] = {0, 0, 0};
                for (int y = row.first; y < row.first + row.count; ++y) {
                    const std::uint8_t* pixel = RowOf(source, y) + static_cast<std::ptrdiff_t>(column.first) * inStep;
                    for (int x = 0; x < column.count; ++x, pixel += inStep) {
                        sum[0] += pixel[0];
                        sum[1] += pixel[1];
                        sum[2] += pixel[2];
                    }
                }
                const std::uint64_t n = static_cast<std::uint64_t>(row.count) * static_cast<std::uint64_t>(column.count);
                for (int i = 0; i < 3; ++i) out[i] = static_cast<std::uint8_t>((sum[i] + n / 2) / n);
            }
            // The fourth byte of a 32-bit pixel is unused; colour from 24 bits leaves it 0.
            if (outStep == 4) out[3] = reserved;
        }
    }
}

}  // namespace platform::window
