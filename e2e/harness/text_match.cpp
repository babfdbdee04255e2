/*
 * Looks for a text in a screenshot by drawing it with Pango and sliding the drawing over the
 * picture. FindText turns the screenshot into darkness values with GrayOf, renders the text once
 * per candidate font with RenderText, and scores each position with Correlation, keeping the best.
 * MissingGlyphs is a separate check on the fonts: a text they cannot draw would come out as
 * placeholder boxes here too, and could match the same boxes on the screen.
 */
#include "text_match.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace e2e {

namespace {

// GTK's own default: "Sans 10" at 96 dots per inch; labels may be bold or a little larger.
const char* const kCandidateFonts[] = {"Sans 9",       "Sans 10",      "Sans 11",      "Sans 12",
                                       "Sans 13",      "Sans 14",      "Sans Bold 9",  "Sans Bold 10",
                                       "Sans Bold 11", "Sans Bold 12", "Sans Bold 13", "Sans Bold 14"};
constexpr double kDpi = 96.0;

// Darkness of each pixel (255 - luminance): antialiased strokes keep their weight, and the
// colours of text and background do not matter.
struct Gray {
    int width = 0, height = 0;
    std::vector<float> value;
    // Rows follow one another without padding, so pixel (2, 1) of a picture 10 wide is value[12].
    // Bounds are not checked; the caller keeps within them.
    float At(int x, int y) const { return value[static_cast<size_t>(y) * width + x]; }
};

float Darkness(int r, int g, int b) { return 255.0f - (0.299f * r + 0.587f * g + 0.114f * b); }

// Measuring and drawing both go through here, so both use the same resolution and font options.
// The caller owns the layout and must g_object_unref it.
PangoLayout* NewLayout(cairo_t* cr, const std::string& text, const char* font) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoContext* context = pango_layout_get_context(layout);
    pango_cairo_context_set_resolution(context, kDpi);
    // As GTK draws on an X screen without settings: grey antialiasing, full hinting.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    // The context was changed after the layout was made, so the layout has to be told to drop what
    // it computed from the old settings.
    pango_layout_context_changed(layout);
    PangoFontDescription* description = pango_font_description_from_string(font);
    pango_layout_set_font_description(layout, description);
    pango_font_description_free(description);
    pango_layout_set_text(layout, text.c_str(), -1);
    return layout;
}

// The text drawn black on white, cut to its ink.
Gray RenderText(const std::string& text, const char* font) {
    cairo_surface_t* probe = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
    cairo_t* probeCr = cairo_create(probe);
    PangoLayout* measure = NewLayout(probeCr, text, font);
    int width, height;
    pango_layout_get_pixel_size(measure, &width, &height);
    g_object_unref(measure);
    cairo_destroy(probeCr);
    cairo_surface_destroy(probe);

    // Room for 2 pixels on each side, matching the move to (2, 2), keeps strokes that slightly
    // overhang the measured size.
    width += 4;
    height += 4;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_move_to(cr, 2, 2);
    PangoLayout* layout = NewLayout(cr, text, font);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
    cairo_surface_flush(surface);

    const unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    auto dark = [&](int x, int y) {
        const unsigned char* p = data + static_cast<size_t>(y) * stride + x * 4;  // B G R X
        return Darkness(p[2], p[1], p[0]);
    };
    // The box starts inside out: if no pixel reaches 32, `right` stays -1 and the result is empty,
    // which FindText skips. Ink from x 3 to 12 gives a width of 12 - 3 + 1 = 10.
    int left = width, right = -1, top = height, bottom = -1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (dark(x, y) < 32) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    Gray gray;
    if (right >= left) {
        gray.width = right - left + 1;
        gray.height = bottom - top + 1;
        for (int y = 0; y < gray.height; ++y) {
            for (int x = 0; x < gray.width; ++x) gray.value.push_back(dark(left + x, top + y));
        }
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return gray;
}

Gray GrayOf(const Image& picture) {
    Gray gray;
    gray.width = picture.width;
    gray.height = picture.height;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            Rgb c = picture.At(x, y);
            gray.value.push_back(Darkness(c.r, c.g, c.b));
        }
    }
    return gray;
}

// Normalised cross-correlation of the text with the picture's window at (ox, oy): 1 for the
// same strokes whatever their contrast, near 0 for unrelated ones.
double Correlation(const Gray& picture, const Gray& text, double textMean, double textNorm, int ox, int oy) {
    double sum = 0, sumSquares = 0, cross = 0;
    const int n = text.width * text.height;
    for (int y = 0; y < text.height; ++y) {
        for (int x = 0; x < text.width; ++x) {
            double p = picture.At(ox + x, oy + y);
            sum += p;
            sumSquares += p * p;
            cross += p * (text.At(x, y) - textMean);
        }
    }
    // The sum of squared deviations, from a single pass. The text side is already centred, so the
    // picture's mean drops out of `cross`. Picture {0, 200} against text {0, 255}: variance 40000
    // - 40000 / 2 = 20000, cross 200 * 127.5 = 25500, textNorm 32512.5, score 1. With the
    // picture's pixels swapped the score is -1.
    double variance = sumSquares - sum * sum / n;
    // A flat patch or a uniform text has no pattern to compare and would lead to a division by
    // zero.
    if (variance <= 1e-6 || textNorm <= 1e-6) return 0;
    return cross / std::sqrt(variance * textNorm);
}

}  // namespace

int MissingGlyphs(const std::string& utf8Text) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
    cairo_t* cr = cairo_create(surface);
    PangoLayout* layout = NewLayout(cr, utf8Text, "Sans 10");
    int missing = pango_layout_get_unknown_glyphs_count(layout);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return missing;
}

TextMatch FindText(const Image& picture, const std::string& utf8Text) {
    TextMatch best;
    Gray seen = GrayOf(picture);
    for (const char* font : kCandidateFonts) {
        Gray text = RenderText(utf8Text, font);
        if (text.value.empty() || text.width > seen.width || text.height > seen.height) continue;
        // Mean and norm depend on the text alone, so they are worked out once per font, not at
        // each position.
        double mean = 0;
        for (float v : text.value) mean += v;
        mean /= static_cast<double>(text.value.size());
        double norm = 0;
        for (float v : text.value) norm += (v - mean) * (v - mean);
        for (int y = 0; y + text.height <= seen.height; ++y) {
            for (int x = 0; x + text.width <= seen.width; ++x) {
                double score = Correlation(seen, text, mean, norm, x, y);
                // The best score starts at 0, so light text on dark, which correlates negatively,
                // does not replace it; on a tie the earlier font and position stay.
                if (score > best.score) best = TextMatch{score, font, x, y};
            }
        }
    }
    return best;
}

}  // namespace e2e
