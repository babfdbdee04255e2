// Whether a screenshot shows a text in real glyphs: the text is drawn here with Pango in the
// desktop's fonts, as GTK draws it, and looked for in the screenshot.
#pragma once

#include <string>

#include "image.h"

namespace e2e {

// How many characters of the text the desktop's fonts have no glyph for.
int MissingGlyphs(const std::string& utf8Text);

struct TextMatch {
    double score = 0;  // 1 when every inked pixel matches; a hex box or another text stays low
    std::string font;  // the font description that matched best
    int x = 0, y = 0;  // where, in the screenshot
};

// The best place and size at which the screenshot shows the text, dark on light.
TextMatch FindText(const Image& picture, const std::string& utf8Text);

}  // namespace e2e
