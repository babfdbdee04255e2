#include "keyboard.h"

#include "process.h"

namespace e2e {

bool PressKey(const std::string& chord) { return RunTool({"xdotool", "key", "--clearmodifiers", chord}) == 0; }

// A short pause between keys: GTK's location entry completes as it is typed and must keep up.
bool TypeText(const std::string& text) { return RunTool({"xdotool", "type", "--delay", "15", text}) == 0; }

}  // namespace e2e
