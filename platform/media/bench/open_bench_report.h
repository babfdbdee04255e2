// The open benchmark's report: a row of figures per clip, then each container's longest clip
// against its 10 s one.
#pragma once

#include <string>
#include <vector>

#include "open_bench_clips.h"
#include "open_bench_figures.h"

namespace open_bench {

struct Row {
    Clip clip;
    bool ok = false;
    std::string why;
    Figures figures;
};

// The table of `rows`, the medians of `runs` runs each, and the ratios under it.
void PrintReport(const std::vector<Row>& rows, int runs);

}  // namespace open_bench
