// The clock of graphs without an audio clock: CLOCK_MONOTONIC in REFERENCE_TIME units.
#include <ctime>

#include "file/media_time.h"
#include "renderer.h"

namespace platform::media {

namespace {

constexpr REFERENCE_TIME kNanosecondsPerUnit = 100;

class MonotonicClock : public ReferenceClock {
public:
    REFERENCE_TIME Now() override {
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<REFERENCE_TIME>(ts.tv_sec) * kUnitsPerSecond + ts.tv_nsec / kNanosecondsPerUnit;
    }
};

}  // namespace

ReferenceClock& SystemClock() {
    static MonotonicClock clock;
    return clock;
}

}  // namespace platform::media
