#include "keyboard.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "process.h"

namespace e2e {

bool PressKey(const std::string& chord) { return RunTool({"xdotool", "key", "--clearmodifiers", chord}) == 0; }

namespace {

// A short pause between keys: GTK's location entry completes as it is typed and must keep up.
bool TypeRun(const std::string& text) { return RunTool({"xdotool", "type", "--delay", "15", text}) == 0; }

// Time for every client to read a new keyboard map before a key of it is pressed.
constexpr std::chrono::milliseconds kMapSettles{300};

// Code points of the characters of UTF-8 `text` beyond ASCII.
std::set<unsigned> NonAsciiCodePoints(const std::string& text) {
    std::set<unsigned> points;
    for (size_t i = 0; i < text.size();) {
        auto lead = static_cast<unsigned char>(text[i]);
        size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (length > 1 && i + length <= text.size()) {
            unsigned point = lead & (0xFF >> (length + 1));
            for (size_t k = 1; k < length; ++k) point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
            points.insert(point);
        }
        i += length;
    }
    return points;
}

// xdotool types a character the keyboard map lacks by mapping a spare key to it for the
// moment and mapping it back when it exits; a loaded client that reads the key after that
// loses the character. Such characters get spare keys of their own for good instead (the
// test's X server is its own), so typing changes no mapping.
bool MapCharacters(const std::string& text) {
    static std::map<unsigned, int> mapped;
    std::set<unsigned> wanted = NonAsciiCodePoints(text);
    bool added = false;
    for (unsigned point : wanted) {
        if (mapped.count(point)) continue;
        std::string table;
        if (RunTool({"xmodmap", "-pke"}, &table) != 0) {
            std::fprintf(stderr, "xmodmap is needed to type \"%s\": install x11-xserver-utils\n", text.c_str());
            return false;
        }
        // The highest key with nothing on it.
        int spare = -1;
        std::istringstream lines(table);
        for (std::string line; std::getline(lines, line);) {
            int keycode = 0;
            char rest[8] = {0};
            if (std::sscanf(line.c_str(), "keycode %d =%7s", &keycode, rest) == 1) {
                bool taken = false;
                for (const auto& entry : mapped) taken = taken || entry.second == keycode;
                if (!taken) spare = keycode;
            }
        }
        if (spare < 0) return false;
        char keysym[16];
        std::snprintf(keysym, sizeof keysym, "U%04X", point);
        if (RunTool({"xmodmap", "-e", "keycode " + std::to_string(spare) + " = " + keysym}) != 0) return false;
        mapped[point] = spare;
        added = true;
    }
    if (added) std::this_thread::sleep_for(kMapSettles);
    return true;
}

}  // namespace

bool TypeText(const std::string& text) { return MapCharacters(text) && TypeRun(text); }

}  // namespace e2e
