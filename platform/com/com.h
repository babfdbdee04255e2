// The com module's face for the rest of the platform: the class table that
// CoCreateInstance looks classes up in, and a reference-counting base for objects.
#pragma once

#include <atomic>

#include "platform_api.h"

namespace platform::com {

// Makes an object of a class for CoCreateInstance. `outer` is the aggregating object or
// null; a class that cannot be aggregated returns CLASS_E_NOAGGREGATION for a non-null one.
typedef HRESULT (*CreateFunction)(IUnknown* outer, REFIID riid, void** ppv);

// Adds a class to the table; a later registration of the same class replaces the earlier.
// The modules that implement classes register them from a function of theirs that the
// platform calls as the process starts (platform/register_modules.cpp).
void RegisterClassObject(REFCLSID clsid, CreateFunction create);

// True when the calling thread has entered an apartment with CoInitialize(Ex).
bool ThreadHasApartment();

// Thread-safe reference count for the platform's own objects; the object deletes itself
// when the count reaches zero.
class RefCount {
public:
    ULONG Add() { return ++count_; }
    ULONG Drop() { return --count_; }
    ULONG Value() const { return count_; }

private:
    std::atomic<ULONG> count_{1};
};

}  // namespace platform::com
