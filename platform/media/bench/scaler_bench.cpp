// The video window's scaling against libswscale's fast bilinear doing the same (what the
// window used before), in the same run, on one thread: milliseconds per picture for both and
// their ratio, for the sizes the window meets (framestepper's 1080p and 4K pictures in its
// 1278 x 719 renderer window, a picture made for the window before it was resized). Each
// round takes another of enough pictures to pass the caches, as the window takes a picture
// just decoded.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "convert/picture_scaler.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace {

using Clock = std::chrono::steady_clock;

struct Case {
    const char* name;
    int from_width, from_height, pixel_bytes;
    int to_width, to_height;
};
constexpr Case kCases[] = {
    {"1080p RGB24 -> 1278x719", 1920, 1080, 3, 1278, 719},    {"4K RGB24 -> 1278x719", 3840, 2160, 3, 1278, 719},
    {"320x240 RGB24 -> 640x480", 320, 240, 3, 640, 480},      {"320x240 RGB24 at its size", 320, 240, 3, 320, 240},
    {"1080p RGB24 at its size", 1920, 1080, 3, 1920, 1080},   {"1280x720 BGRX -> 1920x1080", 1280, 720, 4, 1920, 1080},
    {"1920x1080 BGRX -> 1280x720", 1920, 1080, 4, 1280, 720},
};
constexpr int kRounds = 40;
constexpr int kSlack = 512;  // libswscale's vectors may run past the last pixel
constexpr size_t kPastTheCaches = size_t{128} << 20;

template <typename Fn>
double BestMilliseconds(Fn&& scale) {
    double best = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        const auto start = Clock::now();
        scale(round);
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return best;
}

}  // namespace

int main() {
    std::printf("%-30s %10s %12s %8s\n", "picture", "ours ms", "swscale ms", "ratio");
    for (const Case& c : kCases) {
        const int from_stride = c.from_width * c.pixel_bytes;
        const size_t from_bytes = static_cast<size_t>(from_stride) * c.from_height + kSlack;
        std::vector<std::vector<std::uint8_t>> pictures(std::max<size_t>(2, kPastTheCaches / from_bytes));
        for (auto& from : pictures) {
            from.resize(from_bytes);
            for (size_t i = 0; i < from.size(); ++i) from[i] = static_cast<std::uint8_t>(i * 7 + i / 4093);
        }
        auto from = [&](int round) { return pictures[static_cast<size_t>(round) % pictures.size()].data(); };
        const int to_stride = c.to_width * 4;
        std::vector<std::uint8_t> to(static_cast<size_t>(to_stride) * c.to_height + kSlack);

        platform::media::PictureScaler scaler;
        const double ours = BestMilliseconds([&](int round) {
            scaler.Scale(from(round), from_stride, c.from_width, c.from_height, c.pixel_bytes, to.data(), to_stride,
                         c.to_width, c.to_height);
        });
        // As the window handed it pictures: every n-th row where it shrank them to less than half.
        const int row_step = std::max(1, c.from_height / c.to_height);
        const int rows = c.from_height / row_step;
        SwsContext* sws =
            sws_getContext(c.from_width, rows, c.pixel_bytes == 3 ? AV_PIX_FMT_BGR24 : AV_PIX_FMT_BGR0, c.to_width,
                           c.to_height, AV_PIX_FMT_BGR0, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
        if (!sws) {
            std::fprintf(stderr, "no libswscale context for %s\n", c.name);
            return 1;
        }
        const double theirs = BestMilliseconds([&](int round) {
            const std::uint8_t* planes[4] = {from(round), nullptr, nullptr, nullptr};
            const int strides[4] = {from_stride * row_step, 0, 0, 0};
            std::uint8_t* target[4] = {to.data(), nullptr, nullptr, nullptr};
            const int target_strides[4] = {to_stride, 0, 0, 0};
            sws_scale(sws, planes, strides, 0, rows, target, target_strides);
        });
        sws_freeContext(sws);
        std::printf("%-30s %10.3f %12.3f %8.3f\n", c.name, ours, theirs, ours / theirs);
    }
    return 0;
}
