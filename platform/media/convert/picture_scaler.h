// Scales the video window's pictures to its client area: packed BGR (3 bytes) or BGRX
// (4 bytes) pixels in, BGRX out, bilinear with two taps each way and pixel centres on pixel
// centres. It blends the two source rows an output row lies between and then along that one
// row, so a picture shrunk to the window reads only the rows it uses, and reads and writes
// no byte outside the rows it is given (the window's own pixels have no slack after them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::media {

class PictureScaler {
public:
    // `from`: the top row; `from_stride` may be negative (rows bottom-up in memory).
    // `from_pixel_bytes`: 3 or 4. Sizes are at least 1.
    void Scale(const std::uint8_t* from, std::ptrdiff_t from_stride, int from_width, int from_height,
               int from_pixel_bytes, std::uint8_t* to, std::ptrdiff_t to_stride, int to_width, int to_height);

private:
    void PlaceColumns(int from_width, int to_width, int from_pixel_bytes);

    // Per output column: the byte offsets of its two source pixels, and the second's share
    // four times over (once per channel lane).
    std::vector<std::int32_t> firsts_, seconds_;
    std::vector<std::uint16_t> takes_;
    // The columns whose pixels can be read four bytes at a time without passing the row's end.
    int wide_columns_ = 0;
    int columns_for_[3] = {0, 0, 0};  // from_width, to_width, from_pixel_bytes they are for
    std::vector<std::uint8_t> blended_;
};

}  // namespace platform::media
