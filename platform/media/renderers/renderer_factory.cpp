#include <ctime>
#include <mutex>

#include "file/media_time.h"
#include "media.h"

namespace platform::media {

namespace {

std::mutex& FactoryMutex() {
    static std::mutex mutex;
    return mutex;
}

RendererFactory& Factory() {
    static RendererFactory factory;
    return factory;
}

class MonotonicClock : public ReferenceClock {
public:
    REFERENCE_TIME Now() override {
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<REFERENCE_TIME>(ts.tv_sec) * kUnitsPerSecond + ts.tv_nsec / 100;
    }
};

}  // namespace

ReferenceClock& SystemClock() {
    static MonotonicClock clock;
    return clock;
}

void SetRendererFactory(const RendererFactory& factory) {
    std::lock_guard<std::mutex> lock(FactoryMutex());
    Factory() = factory;
}

RendererFactory CurrentRendererFactory() {
    std::lock_guard<std::mutex> lock(FactoryMutex());
    return Factory();
}

}  // namespace platform::media
