// A line of text as Pango draws it, to find in a screenshot: proof that a dialog drew the
// characters themselves, not the boxes Pango draws for glyphs no font has.
#pragma once

#include <string>

#include "desktop_driver.h"

namespace dialog_tests {

// GTK's font when no desktop settings say otherwise.
inline constexpr char kGtkFont[] = "Sans 10";

// The text in the given font, dark on light, cropped to its ink. With fallback off, Pango
// keeps to that one font and draws a box for every character the font lacks.
Picture RenderText(const std::string& utf8, const std::string& font, bool fallback = true);

// How well `text` matches the best place in `screen`: normalised cross-correlation of the
// darkness of the pixels, 1 for a perfect match, also when the text is drawn light on dark.
// `left` and `top`, when given, receive where that place is.
double BestMatch(const Picture& screen, const Picture& text, int* left = nullptr, int* top = nullptr);

}  // namespace dialog_tests
