// The sync benchmark's report: what the run was, then its figures against the 40 ms goal.
#pragma once

#include <vector>

#include "platform_api.h"
#include "renderer_sync_figures.h"

namespace sync_bench {

// What the run itself gave, beside the pictures.
struct RunFacts {
    int seconds = 0;
    double wall = 0;     // seconds
    LONG code = 0;       // the graph's first event
    long long late = 0;  // pictures the graph left out as late
};

// Prints the report; 0, or 1 when nothing was measured or playback did not complete.
int Report(const RunFacts& run, const std::vector<PictureRecord>& pictures, const SyncFigures& figures);

}  // namespace sync_bench
