// The fuzz target's entry, as libFuzzer calls it, how an input is laid out, and what the
// replay driver reads back.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace open_path_fuzz {

// An input is one byte that names the file, then the file. FFmpeg picks a demuxer by the
// name's extension as well as by the bytes, so the name is fuzzed too: the dialog's six,
// then what a user picks under "All Files", then none at all.
// Only ever appended to: a seed's first byte is its extension's index here, and must keep
// meaning it (a byte past the end wraps around).
inline constexpr std::string_view kExtensions[] = {
    "avi", "asf",  "wmv", "mpg", "mpeg", "mov",                                       // the dialog's filter
    "",    "mp4",  "m4v", "mkv", "webm", "ts",   "m2ts", "vob", "flv", "3gp", "ogv",  // other video
    "ogg", "m4a",  "mp3", "wav",                                                      // sound
    "png", "jpg",  "gif", "bmp", "webp", "apng",                                      // pictures
    "sdp", "m3u8", "txt",                                                             // what names other files
};
inline constexpr std::size_t kExtensionCount = std::size(kExtensions);
static_assert(kExtensionCount <= 256, "one byte names the extension");

// The extension (without its dot, empty for none) an input's first byte chooses.
inline std::string_view ExtensionOf(std::uint8_t byte) { return kExtensions[byte % kExtensionCount]; }

// The first byte of an input whose file is named with `extension`; false when the table
// has no such extension.
inline bool ExtensionByte(std::string_view extension, std::uint8_t* byte) {
    for (std::size_t i = 0; i < kExtensionCount; ++i) {
        if (kExtensions[i] == extension) {
            *byte = static_cast<std::uint8_t>(i);
            return true;
        }
    }
    return false;
}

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
