#include <algorithm>
#include <cstdio>

#include "bench.h"

namespace e2e::bench {

namespace {

constexpr double kKibPerMib = 1024.0;

}  // namespace

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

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

}  // namespace e2e::bench
