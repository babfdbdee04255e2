// The events a graph queued while it was checked, tallied by code, and how to wait for the
// one that ends a step or a playthrough.
#pragma once

#include <map>
#include <string>

#include "platform_api.h"

namespace media_check {

// Waits are bounded in milliseconds, as GetEvent and WaitForCompletion take them.
constexpr LONG kMillisecondsPerSecond = 1000;

class EventTally {
public:
    // Takes events until one that ends a segment (EC_COMPLETE, EC_USERABORT, EC_ERRORABORT)
    // or until `timeout_ms` passes without any; that code, or 0 on a time-out.
    LONG WaitForEnd(IMediaEventEx* events, LONG timeout_ms);
    // Takes what is queued now, without waiting.
    void Drain(IMediaEventEx* events);
    void Count(LONG code) { ++counts_[code]; }
    // "EC_COMPLETE x100, EC_ERRORABORT x1"; "none" when empty.
    std::string Text() const;

private:
    std::map<LONG, int> counts_;
};

// "RenderFile 0x80040265": a stage that failed and its code.
std::string HresultText(const char* stage, HRESULT hr);

// The platform's name of an event code, or its number.
std::string EventName(LONG code);

}  // namespace media_check
