/*
 * Restricts the calling thread to the CPU cores of a list such as "0-2,5", which sets cores 0, 1,
 * 2 and 5. The whole list is parsed first, so a malformed item returns false with the affinity
 * unchanged.
 */
#include <sched.h>

#include <cstdlib>
#include <sstream>

#include "bench.h"

namespace e2e::bench {

namespace {

// One number of a list; false unless the whole text is one.
bool ParseCore(const std::string& text, int* core) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    *core = std::atoi(text.c_str());
    // CPU_SET has room only for numbers below CPU_SETSIZE.
    return *core < CPU_SETSIZE;
}

}  // namespace

bool PinToCores(const std::string& list) {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    std::stringstream items(list);
    std::string item;
    bool any = false;
    while (std::getline(items, item, ',')) {
        const std::string::size_type dash = item.find('-');
        int first = 0, last = 0;
        // Without a dash this substr takes the whole item, and first serves as last too.
        if (!ParseCore(item.substr(0, dash), &first)) return false;
        last = first;
        if (dash != std::string::npos && !ParseCore(item.substr(dash + 1), &last)) return false;
        if (last < first) return false;
        for (int core = first; core <= last; ++core) CPU_SET(core, &cores);
        any = true;
    }
    return any && sched_setaffinity(0, sizeof cores, &cores) == 0;
}

}  // namespace e2e::bench
