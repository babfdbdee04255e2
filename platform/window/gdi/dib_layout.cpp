// Which DIB headers a DIB section can be made from, and the memory layout they describe.
#include <cstdint>
#include <limits>

#include "gdi/surface.h"

namespace platform::window {
namespace {

// The later header versions begin with the same 40 bytes.
constexpr DWORD kBitmapV4HeaderSize = 108;
constexpr DWORD kBitmapV5HeaderSize = 124;
// Rows are made up to whole 32-bit words.
constexpr std::uint64_t kRowAlignmentBits = 32;

}  // namespace

bool DibLayout(const BITMAPINFOHEADER& header, Surface* layout, std::size_t* image_bytes) {
    if (header.biSize != sizeof(BITMAPINFOHEADER) && header.biSize != kBitmapV4HeaderSize &&
        header.biSize != kBitmapV5HeaderSize) {
        return false;
    }
    if (header.biPlanes != 1 || header.biCompression != BI_RGB) return false;
    if (header.biBitCount != 24 && header.biBitCount != 32) return false;
    if (header.biWidth <= 0 || header.biHeight == 0 || header.biHeight == std::numeric_limits<LONG>::min())
        return false;

    const std::uint64_t width = static_cast<std::uint64_t>(header.biWidth);
    const std::uint64_t rows =
        static_cast<std::uint64_t>(header.biHeight < 0 ? -static_cast<std::int64_t>(header.biHeight) : header.biHeight);
    const std::uint64_t stride = (width * header.biBitCount + kRowAlignmentBits - 1) / kRowAlignmentBits * 4;
    const std::uint64_t bytes = stride * rows;
    // The image size field of the header is 32 bits, and offsets within it are ints.
    if (bytes > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return false;

    layout->bits = nullptr;
    layout->width = static_cast<int>(width);
    layout->height = static_cast<int>(rows);
    layout->stride = static_cast<int>(stride);
    layout->bytes_per_pixel = header.biBitCount / 8;
    layout->bottom_up = header.biHeight > 0;
    *image_bytes = static_cast<std::size_t>(bytes);
    return true;
}

}  // namespace platform::window
