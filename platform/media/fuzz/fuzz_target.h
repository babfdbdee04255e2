// The fuzz target's entry, as libFuzzer calls it, and what the replay driver reads back.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace open_path_fuzz {

// What the last input went through.
struct Outcome {
    bool rendered = false;
    int segments = 0;   // segments asked for
    int completed = 0;  // of them, ended with EC_COMPLETE
};
Outcome LastOutcome();

// How long one segment may take to end. The fuzzer's default is short; a replay that
// requires every segment to end gives a loaded machine more.
void SetSegmentWait(std::chrono::milliseconds wait);

}  // namespace open_path_fuzz
