// The pixel work of StretchBlt and BitBlt: nearest-neighbour stretching with mirroring and
// clipping between 24-bit and 32-bit surfaces of either row order.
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

// For each destination position in [first, last) the source position it takes (or -1 when
// that falls outside the source): the source pixel under the centre of the destination one.
std::vector<int> SourceIndices(std::int64_t first, std::int64_t last, Span to, Span from, bool mirrored,
                               int sourceLimit) {
    std::vector<int> indices;
    indices.reserve(static_cast<size_t>(last - first));
    for (std::int64_t d = first; d < last; ++d) {
        const std::int64_t k = d - to.start;
        // Extents of up to 2^32 each: the product needs more than 64 bits.
        std::int64_t s = static_cast<std::int64_t>((static_cast<__int128>(2 * k + 1) * from.extent) / (2 * to.extent));
        if (mirrored) s = from.extent - 1 - s;
        const std::int64_t position = from.start + s;
        indices.push_back(position >= 0 && position < sourceLimit ? static_cast<int>(position) : -1);
    }
    return indices;
}

const std::uint8_t* RowOf(const Surface& surface, int y) {
    const int memoryRow = surface.bottomUp ? surface.height - 1 - y : y;
    return surface.bits + static_cast<std::ptrdiff_t>(memoryRow) * surface.stride;
}

}  // namespace

void StretchPixels(const Surface& dst, const RECT& clip, const BltRect& to, const Surface& src, const BltRect& from,
                   int /*stretchMode*/) {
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

    const std::vector<int> columns =
        SourceIndices(left, right, toX, fromX, (to.width < 0) != (from.width < 0), src.width);
    const std::vector<int> rows = SourceIndices(top, bottom, toY, fromY, (to.height < 0) != (from.height < 0), src.height);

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
    for (size_t r = 0; r < rows.size(); ++r) {
        if (rows[r] < 0) continue;
        const std::uint8_t* in = RowOf(source, rows[r]);
        auto* out = const_cast<std::uint8_t*>(RowOf(dst, static_cast<int>(top) + static_cast<int>(r))) +
                    static_cast<std::ptrdiff_t>(left) * outStep;
        for (size_t c = 0; c < columns.size(); ++c, out += outStep) {
            if (columns[c] < 0) continue;
            const std::uint8_t* pixel = in + static_cast<std::ptrdiff_t>(columns[c]) * inStep;
            out[0] = pixel[0];
            out[1] = pixel[1];
            out[2] = pixel[2];
            // The fourth byte of a 32-bit pixel is unused; colour from 24 bits leaves it 0.
            if (outStep == 4) out[3] = inStep == 4 ? pixel[3] : 0;
        }
    }
}

}  // namespace platform::window
