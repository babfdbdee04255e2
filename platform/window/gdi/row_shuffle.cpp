#include "gdi/row_shuffle.h"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define PLATFORM_WINDOW_HAVE_SHUFFLE 1
#endif

namespace platform::window {
namespace {

constexpr size_t kGroupPixels = 4;      // 4 pixels of 4 bytes: one 16-byte store
constexpr std::ptrdiff_t kWindow = 16;  // the source bytes one shuffle can pick from
// Two windows side by side, two shuffles merged: shrinking to a third (1080p onto a small
// window) still takes four pixels at a time.
constexpr std::ptrdiff_t kWideWindow = 2 * kWindow;
constexpr std::uint8_t kZero = 0x80;  // a shuffle index that yields 0

bool MachineShuffles() {
#ifdef PLATFORM_WINDOW_HAVE_SHUFFLE
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
#else
    return false;
#endif
}

#ifdef PLATFORM_WINDOW_HAVE_SHUFFLE
// The whole loop in one function of the shuffle's instruction set, so nothing is called per
// group. Groups without a base are left for the caller.
template <typename Group>
__attribute__((target("ssse3"))) void ShuffleGroups(const Group* groups, size_t count, const std::uint8_t* in,
                                                    std::uint8_t* out) {
    for (size_t g = 0; g < count; ++g, out += kGroupPixels * 4) {
        const Group& group = groups[g];
        if (group.base < 0) continue;
        const std::uint8_t* at = in + group.base;
        __m128i pixels = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)),
                                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(group.mask)));
        if (group.wide) {
            const __m128i more = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + kWindow)),
                                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(group.wide_mask)));
            pixels = _mm_or_si128(pixels, more);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), pixels);
    }
}
#endif

}  // namespace

ShuffledRows::ShuffledRows(const std::vector<std::ptrdiff_t>& offsets, int in_step, std::ptrdiff_t row_bytes) {
    if (!MachineShuffles()) return;
    groups_.resize(offsets.size() / kGroupPixels);
    for (size_t g = 0; g < groups_.size(); ++g) {
        Group& group = groups_[g];
        group.base = -1;
        const auto first = offsets.begin() + static_cast<std::ptrdiff_t>(g * kGroupPixels);
        const auto [low, high] = std::minmax_element(first, first + kGroupPixels);
        // Every pixel there, all within one or two windows, and those inside the row: a
        // stretch that shrinks more, or the row's last pixels, go pixel by pixel.
        const std::ptrdiff_t span = *high + in_step - *low;
        const bool narrow = span <= kWindow && *low + kWindow <= row_bytes;
        if (*low < 0 || (!narrow && (span > kWideWindow || *low + kWideWindow > row_bytes))) {
            leftover_.push_back({g * kGroupPixels, kGroupPixels});
            continue;
        }
        group.base = static_cast<std::int32_t>(*low);
        group.wide = !narrow;
        for (size_t p = 0; p < kGroupPixels; ++p) {
            const std::ptrdiff_t at = first[static_cast<std::ptrdiff_t>(p)] - *low;
            for (int b = 0; b < 4; ++b) {
                const size_t to = p * 4 + static_cast<size_t>(b);
                // The fourth byte of a 32-bit pixel is unused; colour from 24 bits leaves it 0.
                const std::ptrdiff_t from = b < in_step ? at + b : -1;
                group.mask[to] = from >= 0 && from < kWindow ? static_cast<std::uint8_t>(from) : kZero;
                group.wide_mask[to] = from >= kWindow ? static_cast<std::uint8_t>(from - kWindow) : kZero;
            }
        }
        worthwhile_ = true;
    }
    const size_t done = groups_.size() * kGroupPixels;
    if (done < offsets.size()) leftover_.push_back({done, offsets.size() - done});
}

void ShuffledRows::CopyRow(const std::uint8_t* in, std::uint8_t* out) const {
#ifdef PLATFORM_WINDOW_HAVE_SHUFFLE
    ShuffleGroups(groups_.data(), groups_.size(), in, out);
#endif
}

}  // namespace platform::window
