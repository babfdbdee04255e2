// The CPU time this process has had so far, all its threads, user and system; for the
// benchmarks and the engine's baseline, which has none of the benchmarks' library.
#pragma once

#include <sys/resource.h>

namespace e2e::bench {

inline double OwnCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace e2e::bench
