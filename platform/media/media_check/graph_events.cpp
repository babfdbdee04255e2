/*
 * Takes events off a graph's queue, counts them by code and turns codes into text for reports.
 * Waiting stops at the first event that ends a segment, draining when nothing is ready. Both add
 * to the same counts, so one tally can span many steps.
 */
#include "graph_events.h"

#include <cstdint>
#include <cstdio>

namespace media_check {

namespace {

constexpr LONG kNoWait = 0;

bool EndsSegment(LONG code) { return code == EC_COMPLETE || code == EC_USERABORT || code == EC_ERRORABORT; }

}  // namespace

LONG EventTally::WaitForEnd(IMediaEventEx* events, LONG timeout_ms) {
    LONG code = 0;
    LONG_PTR param1 = 0, param2 = 0;
    // The time-out applies to each GetEvent, so an event that ends nothing, such as EC_PAUSED,
    // starts the wait afresh.
    while (events->GetEvent(&code, &param1, &param2, timeout_ms) == S_OK) {
        // Parameters may own strings or references, so they are released before the next GetEvent
        // overwrites them.
        events->FreeEventParams(code, param1, param2);
        Count(code);
        if (EndsSegment(code)) return code;
    }
    return 0;
}

void EventTally::Drain(IMediaEventEx* events) {
    LONG code = 0;
    LONG_PTR param1 = 0, param2 = 0;
    while (events->GetEvent(&code, &param1, &param2, kNoWait) == S_OK) {
        events->FreeEventParams(code, param1, param2);
        Count(code);
    }
}

std::string EventTally::Text() const {
    std::string text;
    // The map is sorted by code, so the text does not depend on the order of arrival.
    for (const auto& [code, count] : counts_) {
        if (!text.empty()) text += ", ";
        text += EventName(code) + " x" + std::to_string(count);
    }
    return text.empty() ? "none" : text;
}

std::string HresultText(const char* stage, HRESULT hr) {
    char text[64];
    // The 32-bit cast keeps failures at eight digits: sign-extended to a 64-bit long, 0x80040265
    // would print as 0xFFFFFFFF80040265.
    std::snprintf(text, sizeof text, "%s 0x%08lX", stage, static_cast<unsigned long>(static_cast<std::uint32_t>(hr)));
    return text;
}

std::string EventName(LONG code) {
    switch (code) {
    case EC_COMPLETE: return "EC_COMPLETE";
    case EC_USERABORT: return "EC_USERABORT";
    case EC_ERRORABORT: return "EC_ERRORABORT";
    case EC_TIME: return "EC_TIME";
    case EC_REPAINT: return "EC_REPAINT";
    case EC_STREAM_ERROR_STOPPED: return "EC_STREAM_ERROR_STOPPED";
    case EC_STREAM_ERROR_STILLPLAYING: return "EC_STREAM_ERROR_STILLPLAYING";
    case EC_ERROR_STILLPLAYING: return "EC_ERROR_STILLPLAYING";
    case EC_VIDEO_SIZE_CHANGED: return "EC_VIDEO_SIZE_CHANGED";
    case EC_SHUTTING_DOWN: return "EC_SHUTTING_DOWN";
    case EC_CLOCK_CHANGED: return "EC_CLOCK_CHANGED";
    case EC_PAUSED: return "EC_PAUSED";
    case EC_WINDOW_DESTROYED: return "EC_WINDOW_DESTROYED";
    default: {
        char number[16];
        std::snprintf(number, sizeof number, "0x%02lX", static_cast<unsigned long>(code));
        return number;
    }
    }
}

}  // namespace media_check
