/*
 * Keeps one renderer factory for the process behind a mutex; readers get a copy, so a later
 * replacement leaves theirs unchanged.
 */
#include <mutex>

#include "media.h"

namespace platform::media {

namespace {

std::mutex& FactoryMutex() {
    static std::mutex mutex;
    return mutex;
}

// Call with FactoryMutex held: the reference returned carries no lock itself.
RendererFactory& Factory() {
    static RendererFactory factory;
    return factory;
}

}  // namespace

void SetRendererFactory(const RendererFactory& factory) {
    std::lock_guard<std::mutex> lock(FactoryMutex());
    Factory() = factory;
}

RendererFactory CurrentRendererFactory() {
    std::lock_guard<std::mutex> lock(FactoryMutex());
    return Factory();
}

}  // namespace platform::media
