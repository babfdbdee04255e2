// A line of text as Pango draws it, to find in a screenshot: proof that a dialog drew the
// characters themselves, not the boxes Pango draws for glyphs no font has.
#pragma once

#include <string>

#include "desktop_driver.h"

namespace dialog_tests {

// The text in the given font, dark on light, cropped to its ink. With fallback off, Pango
// keeps to that one font and draws a box for every character the font lacks.
Picture RenderText(const std::string& utf8, const std::string& font, bool fallback = true);

// How well `text` matches the best place in `screen`: normalised cross-correlation of the
// darkness of the pixels, 1 for a perfect match.
double BestMatch(const Picture& screen, const Picture& text);

}  // namespace dialog_tests
