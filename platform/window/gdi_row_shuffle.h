// Inside the window module: the rows of a nearest-pixel stretch into a 32-bit surface, four
// destination pixels at a time by one byte shuffle where the processor has one. A stretch
// maps the columns the same way on every row, so the shuffles are worked out once for all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::window {

class ShuffledRows {
public:
    // `offsets`: the byte offset in a source row of each destination column's pixel, -1 for
    // a column with none (left alone). `in_step`: 3 or 4 bytes a source pixel. `row_bytes`:
    // what a source row holds; nothing at or beyond it is read.
    ShuffledRows(const std::vector<std::ptrdiff_t>& offsets, int in_step, std::ptrdiff_t row_bytes);

    // False when this machine has no shuffle or the map has no group it could take: the
    // caller copies pixel by pixel as before.
    bool Worthwhile() const { return worthwhile_; }

    // One destination row of 4-byte pixels from one source row.
    void CopyRow(const std::uint8_t* in, std::uint8_t* out) const;

private:
public:
    struct Group {
        std::int32_t base;          // where the group's source bytes start; -1: pixel by pixel
        bool wide;                  // 32 of them, not 16
        std::uint8_t mask[16];      // which of the first 16 each output byte takes (0x80: none)
        std::uint8_t wide_mask[16]; // which of the next 16
    };

private:
    void CopyPixels(const std::uint8_t* in, std::uint8_t* out, size_t first, size_t count) const;

    std::vector<std::ptrdiff_t> offsets_;
    int in_step_;
    std::ptrdiff_t row_bytes_;
    std::vector<Group> groups_;  // one for each four columns; the rest go pixel by pixel
    std::vector<size_t> by_pixel_;  // the groups no shuffle can take
    bool worthwhile_ = false;
};

}  // namespace platform::window
