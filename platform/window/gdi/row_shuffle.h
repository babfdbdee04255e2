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

    // The columns of one destination row of 4-byte pixels that the shuffles take, from one
    // source row; the caller copies the others (`Leftover`) pixel by pixel.
    void CopyRow(const std::uint8_t* in, std::uint8_t* out) const;

    // Runs of columns no shuffle takes: [first, first + count).
    struct Columns {
        size_t first;
        size_t count;
    };
    const std::vector<Columns>& Leftover() const { return leftover_; }

    // One group of four columns (public for the shuffle loop's sake).
    struct Group {
        std::int32_t base;           // where the group's source bytes start; -1: pixel by pixel
        bool wide;                   // 32 of them, not 16
        std::uint8_t mask[16];       // which of the first 16 each output byte takes (0x80: none)
        std::uint8_t wide_mask[16];  // which of the next 16
    };

private:
    std::vector<Group> groups_;  // one for each four columns
    std::vector<Columns> leftover_;
    bool worthwhile_ = false;
};

}  // namespace platform::window
