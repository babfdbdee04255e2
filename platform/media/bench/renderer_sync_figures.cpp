// From the sync run's pictures to its figures.
#include "renderer_sync_figures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "file/media_time.h"

namespace sync_bench {
namespace {

using platform::media::kUnitsPerSecond;
// REFERENCE_TIME counts 100 ns units, so 10000 of them make a millisecond.
constexpr REFERENCE_TIME kUnitsPerMs = 10000;

// Of absolute values.
Summary Summarize(std::vector<double> values) {
    Summary s;
    // No values give all zeros; back() and the rank below need at least one.
    if (values.empty()) return s;
    for (double& v : values) v = std::fabs(v);
    std::sort(values.begin(), values.end());
    double sum = 0;
    for (double v : values) sum += v;
    s.mean = sum / values.size();
    s.max = values.back();
    // Nearest-rank percentile, counted from 1: 150 values give ceil(148.5) = 149, so index 148.
    // With 10 values the rank is 10, the maximum itself.
    size_t rank = static_cast<size_t>(std::ceil(0.99 * values.size()));
    s.p99 = values[std::max<size_t>(rank, 1) - 1];
    return s;
}

// Least-squares slope of y over x.
double Slope(const std::vector<double>& x, const std::vector<double>& y) {
    const size_t n = x.size();
    if (n < 2) return 0;
    double mx = 0, my = 0;
    for (size_t i = 0; i < n; ++i) {
        mx += x[i];
        my += y[i];
    }
    mx /= n;
    my /= n;
    double sxy = 0, sxx = 0;
    for (size_t i = 0; i < n; ++i) {
        sxy += (x[i] - mx) * (y[i] - my);
        sxx += (x[i] - mx) * (x[i] - mx);
    }
    // With every x the same there is no slope to speak of, and the division would be by zero.
    return sxx > 0 ? sxy / sxx : 0;
}

}  // namespace

double Ms(REFERENCE_TIME t) { return static_cast<double>(t) / kUnitsPerMs; }

// Walks the pictures in hand-on order. Those not shown are only counted, and a shown one whose
// segment has no audio base is left out of all offsets, so offsets and at_minutes stay the same
// length, as Slope needs.
SyncFigures FiguresOf(const std::vector<PictureRecord>& pictures, ObservedAudioRenderer& audio) {
    SyncFigures f;
    std::vector<double> handoff_offsets, presenter_delays;
    // Below any absolute value, so the first measured picture becomes the worst even at an offset
    // of exactly 0.
    double worst_offset = -1;
    REFERENCE_TIME last_skew = 0;
    for (const auto& p : pictures) {
        if (p.fate == PictureRecord::Fate::kReplaced) ++f.replaced;
        if (p.fate == PictureRecord::Fate::kDiscarded) ++f.discarded;
        if (p.fate != PictureRecord::Fate::kShown) continue;
        ++f.shown;
        REFERENCE_TIME base = 0;
        if (!audio.Base(p.generation, &base)) {
            ++f.unplaced;
            continue;
        }
        // For example base 5000000 and media time 400000 make it due at 5400000; shown at 5520000,
        // it is 12 ms late. A negative offset means early.
        const REFERENCE_TIME due = base + p.media_time;
        const REFERENCE_TIME skew = p.on_screen - p.system_on_screen;
        // The two clocks start from different zeros, so only the change of their difference means
        // anything; the first measured picture has nothing to compare with and gets 0.
        const REFERENCE_TIME step = f.offsets.empty() ? 0 : skew - last_skew;
        last_skew = skew;
        if (std::llabs(step) > std::llabs(f.largest_step)) f.largest_step = step;
        if (f.offsets.empty()) {
            f.first_clock = p.on_screen;
            f.first_system = p.system_on_screen;
        }
        f.last_clock = p.on_screen;
        f.last_system = p.system_on_screen;
        f.offsets.push_back(Ms(p.on_screen - due));
        if (std::fabs(f.offsets.back()) > worst_offset) {
            worst_offset = std::fabs(f.offsets.back());
            f.worst = p;
            f.worst_due = due;
            f.worst_step = step;
        }
        handoff_offsets.push_back(Ms(p.handed_on - due));
        presenter_delays.push_back(Ms(p.on_screen - p.handed_on));
        f.at_minutes.push_back(static_cast<double>(p.on_screen - f.first_clock) / (60.0 * kUnitsPerSecond));
    }
    for (double o : f.offsets) f.signed_mean += o;
    if (!f.offsets.empty()) f.signed_mean /= f.offsets.size();
    f.screen = Summarize(f.offsets);
    f.handoff = Summarize(handoff_offsets);
    f.delay = Summarize(presenter_delays);
    f.drift = Slope(f.at_minutes, f.offsets);
    return f;
}

}  // namespace sync_bench
