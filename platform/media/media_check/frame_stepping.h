// framestepper's graph over one file: an RGB24 sample grabber buffering in one-shot mode,
// positions in frames. Every frame is stepped to in order, then random ones are sought, and
// each picture's drawn number is compared with the frame asked for.
#pragma once

#include <string>
#include <vector>

#include "graph_events.h"
#include "platform_api.h"

namespace media_check {

// A frame asked for, the number its picture showed (kNoPicture when none came, kNoNumber
// when the picture held none), the frame asked for before it (kNoFrame for the first) and
// the number shown then: the same number again means the grabber got no new picture.
struct Miss {
    LONGLONG frame = 0;
    int drawn = 0;
    LONGLONG from = 0;
    int before = 0;
};
constexpr LONGLONG kNoFrame = -1;
constexpr int kNoNumber = -1;
constexpr int kNoPicture = -2;

struct SteppingResult {
    std::string failure;  // the stage that failed before any step ("RenderFile 0x..."), or empty
    LONGLONG frames = 0;  // GetAvailable's last frame + 1
    long long right = 0;  // steps in order that showed their own number
    std::vector<Miss> wrong;
    std::string stuck;  // where a step got no end of segment in time, or empty
    int seeks = 0;
    int seeks_right = 0;
    std::vector<Miss> wrong_seeks;
    EventTally events;
};

constexpr int kRandomSeeks = 20;

// Seeks go to frames drawn from `seed`, so a run can be repeated.
SteppingResult StepThrough(const std::string& path, unsigned seed);

}  // namespace media_check
