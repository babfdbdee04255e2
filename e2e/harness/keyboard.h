// Keys as a person presses them (XTEST through xdotool): they go to the focused window.
#pragma once

#include <string>

namespace e2e {

// One key or chord in xdotool's names ("Return", "Escape", "ctrl+l"); false when xdotool failed.
bool PressKey(const std::string& chord);
// Types the text key by key.
bool TypeText(const std::string& text);

}  // namespace e2e
