/*
 * Draws a line of text into a gray picture with Pango and cairo, and finds where such a picture
 * fits best in a larger one. RenderText lays the text out first to learn its ink size, then paints
 * it black on white at exactly that size and turns each pixel into one gray byte. BestMatch slides
 * the text picture over the screen picture and scores each position by correlation, so overall
 * brightness and contrast do not count. Both rely on Picture's gray bytes running row by row
 * without padding.
 */
#include "text_picture.h"

#include <pango/pangocairo.h>

#include <cmath>

namespace dialog_tests {

Picture RenderText(const std::string& utf8, const std::string& font, bool fallback) {
    // A layout needs a cairo context before the size of the picture is known, so a one-pixel
    // surface serves for measuring.
    cairo_surface_t* probe = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
    cairo_t* probe_cairo = cairo_create(probe);
    PangoLayout* layout = pango_cairo_create_layout(probe_cairo);
    // GTK's text on X11 without desktop settings: metrics and outlines hinted in full.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_FULL);
    pango_cairo_context_set_font_options(pango_layout_get_context(layout), options);
    cairo_font_options_destroy(options);
    PangoFontDescription* description = pango_font_description_from_string(font.c_str());
    pango_layout_set_font_description(layout, description);
    pango_font_description_free(description);
    pango_layout_set_text(layout, utf8.c_str(), -1);
    if (!fallback) {
        PangoAttrList* attributes = pango_attr_list_new();
        pango_attr_list_insert(attributes, pango_attr_fallback_new(FALSE));
        pango_layout_set_attributes(layout, attributes);
        pango_attr_list_unref(attributes);
    }
    PangoRectangle ink, logical;
    pango_layout_get_pixel_extents(layout, &ink, &logical);

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, ink.width, ink.height);
    cairo_t* cairo = cairo_create(surface);
    cairo_set_source_rgb(cairo, 1, 1, 1);
    cairo_paint(cairo);
    cairo_set_source_rgb(cairo, 0, 0, 0);
    // Puts the ink's top left corner at the picture's origin: with ink.x = 2 and ink.y = 5 the
    // layout starts at (-2, -5).
    cairo_move_to(cairo, -ink.x, -ink.y);
    pango_cairo_update_layout(cairo, layout);
    pango_cairo_show_layout(cairo, layout);
    // Cairo may hold drawing back; the pixel bytes read directly below are complete only after a
    // flush.
    cairo_surface_flush(surface);

    Picture picture;
    picture.width = ink.width;
    picture.height = ink.height;
    picture.gray.resize(static_cast<std::size_t>(ink.width) * ink.height);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < ink.height; ++y) {
        for (int x = 0; x < ink.width; ++x) {
            const unsigned char* pixel = data + y * stride + x * 4;  // B, G, R, unused
            // The weights add up to 1000, so white stays 255 and black stays 0.
            picture.gray[static_cast<std::size_t>(y) * ink.width + x] =
                static_cast<std::uint8_t>((pixel[2] * 299 + pixel[1] * 587 + pixel[0] * 114) / 1000);
        }
    }
    cairo_destroy(cairo);
    cairo_surface_destroy(surface);
    g_object_unref(layout);
    cairo_destroy(probe_cairo);
    cairo_surface_destroy(probe);
    return picture;
}

double BestMatch(const Picture& screen, const Picture& text, int* best_left, int* best_top) {
    const int w = text.width, h = text.height;
    if (w == 0 || h == 0 || screen.width < w || screen.height < h) return 0;
    const double n = static_cast<double>(w) * h;
    double text_sum = 0, text_squares = 0;
    for (std::uint8_t value : text.gray) {
        text_sum += value;
        text_squares += static_cast<double>(value) * value;
    }
    // The sum of squared differences from the mean, without a second pass: two pixels of 0 and 255
    // give 65025 - 255 * 255 / 2 = 32512.5.
    const double text_spread = text_squares - text_sum * text_sum / n;
    // A picture of one even gray has no pattern to correlate and would make the divisor below
    // zero.
    if (text_spread <= 0) return 0;
    // Below any absolute correlation, so the first window that is not flat is taken; it stays -1
    // when every window is flat.
    double best = -1;
    for (int top = 0; top + h <= screen.height; ++top) {
        for (int left = 0; left + w <= screen.width; ++left) {
            double sum = 0, squares = 0, products = 0;
            for (int y = 0; y < h; ++y) {
                const std::uint8_t* row = &screen.gray[static_cast<std::size_t>(top + y) * screen.width + left];
                const std::uint8_t* pattern = &text.gray[static_cast<std::size_t>(y) * w];
                for (int x = 0; x < w; ++x) {
                    sum += row[x];
                    squares += static_cast<double>(row[x]) * row[x];
                    products += static_cast<double>(row[x]) * pattern[x];
                }
            }
            const double spread = squares - sum * sum / n;
            if (spread <= 0) continue;
            // Light on dark (a selected row) matches as well as dark on light.
            const double correlation = std::fabs(products - sum * text_sum / n) / std::sqrt(spread * text_spread);
            // Strictly greater, so among equal scores the topmost place wins, then the leftmost.
            if (correlation > best) {
                best = correlation;
                if (best_left != nullptr) *best_left = left;
                if (best_top != nullptr) *best_top = top;
            }
        }
    }
    return best;
}

}  // namespace dialog_tests
