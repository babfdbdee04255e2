#include "keyboard.h"

#include <chrono>
#include <thread>

#include "process.h"

namespace e2e {

bool PressKey(const std::string& chord) { return RunTool({"xdotool", "key", "--clearmodifiers", chord}) == 0; }

namespace {

// A short pause between keys: GTK's location entry completes as it is typed and must keep up.
bool TypeRun(const std::string& text) { return RunTool({"xdotool", "type", "--delay", "15", text}) == 0; }

// xdotool types a character the keyboard map lacks by mapping it to a spare key first; the
// next such character takes the same key, and a loaded client that has not yet read the first
// mapping reads the second for both and loses a character. Such characters go one at a time,
// with time for the client to catch up.
constexpr std::chrono::milliseconds kRemapPause{250};

}  // namespace

bool TypeText(const std::string& text) {
    std::string plain;
    for (size_t i = 0; i < text.size();) {
        auto lead = static_cast<unsigned char>(text[i]);
        size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (length == 1) {
            plain += text[i++];
            continue;
        }
        if (!plain.empty() && !TypeRun(plain)) return false;
        plain.clear();
        if (!TypeRun(text.substr(i, length))) return false;
        std::this_thread::sleep_for(kRemapPause);
        i += length;
    }
    return plain.empty() || TypeRun(plain);
}

}  // namespace e2e
