/*
 * Turns the times of seen flashes and heard beeps into signed offsets in milliseconds, and reduces
 * lists of figures to a Spread. PairOffsets matches a flash with its nearest beep, SpreadOf
 * summarises such a list, and Describe puts the summary on one line.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "heard_sync.h"

namespace e2e::bench {

namespace {

constexpr double kPairWithinSeconds = 0.5;

}  // namespace

Spread SpreadOf(const std::vector<double>& values) {
    Spread s;
    s.count = values.size();
    if (values.empty()) return s;
    s.min = *std::min_element(values.begin(), values.end());
    s.max = *std::max_element(values.begin(), values.end());
    double sum = 0;
    for (double v : values) sum += v;
    s.mean = sum / static_cast<double>(values.size());
    double squares = 0;
    for (double v : values) squares += (v - s.mean) * (v - s.mean);
    // The divisor n - 1 would be zero for a single value, so that case gets 0.
    s.sd = values.size() > 1 ? std::sqrt(squares / static_cast<double>(values.size() - 1)) : 0;
    return s;
}

std::string Describe(const Spread& spread) {
    char text[128];
    std::snprintf(text, sizeof text, "%7.2f (%.2f .. %.2f, sd %.2f, %zu)", spread.mean, spread.min, spread.max,
                  spread.sd, spread.count);
    return text;
}

// Offsets are flash minus beep, so a positive one means the sound came first; `beeps` must be in
// rising order for the binary search. With beeps at 9.99 s and 10.30 s, a flash at 10.00 s first
// takes -0.30, then the earlier beep's 0.01 is nearer and 10 ms is kept.
std::vector<double> PairOffsets(const std::vector<Clock::time_point>& flashes,
                                const std::vector<Clock::time_point>& beeps, Clock::time_point from, int* unpaired) {
    std::vector<double> offsets;
    *unpaired = 0;
    for (Clock::time_point flash : flashes) {
        if (flash < from) continue;
        auto after = std::lower_bound(beeps.begin(), beeps.end(), flash);
        // Starting at the limit makes a flash with no beep near enough fail the strict test below.
        double nearest = kPairWithinSeconds;
        if (after != beeps.end()) nearest = Seconds(flash - *after);
        if (after != beeps.begin() && std::fabs(Seconds(flash - *(after - 1))) < std::fabs(nearest))
            nearest = Seconds(flash - *(after - 1));
        if (std::fabs(nearest) < kPairWithinSeconds) {
            offsets.push_back(kMillisecondsPerSecond * nearest);
        } else {
            ++*unpaired;
        }
    }
    return offsets;
}

}  // namespace e2e::bench
