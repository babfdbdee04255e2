/*
 * Turns raw measurements into printable figures: durations into seconds, KiB into MiB, and several
 * runs into a median with its range. The functions share no state, and missing data gives a
 * placeholder or no output rather than an error.
 */
#include <algorithm>
#include <cstdio>

#include "bench.h"

namespace e2e::bench {

namespace {

constexpr double kKibPerMib = 1024.0;

}  // namespace

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Sorts its own copy, so the caller's order of runs survives. 4, 1, 3, 2 gives (2 + 3) / 2 = 2.5.
double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::string Mib(long kib) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(kib) / kKibPerMib);
    return text;
}

std::string MedianAndRange(const std::vector<double>& values, const char* format) {
    if (values.empty()) return "-";
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    char median[32], least[32], most[32], text[112];
    std::snprintf(median, sizeof median, format, Median(values));
    std::snprintf(least, sizeof least, format, *low);
    std::snprintf(most, sizeof most, format, *high);
    std::snprintf(text, sizeof text, "%s [%s-%s]", median, least, most);
    return text;
}

void PrintPeakRssRatio(const std::string& program, long program_kib, const std::string& mpv, long mpv_kib) {
    if (program_kib <= 0 || mpv_kib <= 0) return;
    std::printf("  peak RSS %s / %s %.2f (%s / %s)\n", program.c_str(), mpv.c_str(),
                static_cast<double>(program_kib) / static_cast<double>(mpv_kib), Mib(program_kib).c_str(),
                Mib(mpv_kib).c_str());
}

}  // namespace e2e::bench
