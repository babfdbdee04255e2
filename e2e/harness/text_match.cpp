#include "text_match.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <memory>
#include <vector>

namespace e2e {

namespace {

// GTK's own default: "Sans 10" at 96 dots per inch; labels may be bold or a little larger.
const char* const kCandidateFonts[] = {"Sans 9",  "Sans 10",  "Sans 11",  "Sans 12",  "Sans 13",  "Sans 14",
                                       "Sans Bold 9", "Sans Bold 10", "Sans Bold 11", "Sans Bold 12",
                                       "Sans Bold 13", "Sans Bold 14"};
constexpr double kDpi = 96.0;
constexpr int kInkBelow = 150;  // luminance under which a pixel counts as ink

struct Mask {
    int width = 0, height = 0;
    std::vector<std::uint8_t> ink;
    int count = 0;
    bool At(int x, int y) const { return ink[static_cast<size_t>(y) * width + x] != 0; }
};

int Luminance(int r, int g, int b) { return (299 * r + 587 * g + 114 * b) / 1000; }

PangoLayout* NewLayout(cairo_t* cr, const std::string& text, const char* font)
{
    PangoLayout* layout = pango_cairo_create_layout(cr);
    pango_cairo_context_set_resolution(pango_layout_get_context(layout), kDpi);
    pango_layout_context_changed(layout);
    PangoFontDescription* description = pango_font_description_from_string(font);
    pango_layout_set_font_description(layout, description);
    pango_font_description_free(description);
    pango_layout_set_text(layout, text.c_str(), -1);
    return layout;
}

// The text drawn black on white, cut to its ink.
Mask RenderText(const std::string& text, const char* font)
{
    cairo_surface_t* probe = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
    cairo_t* probeCr = cairo_create(probe);
    PangoLayout* measure = NewLayout(probeCr, text, font);
    int width, height;
    pango_layout_get_pixel_size(measure, &width, &height);
    g_object_unref(measure);
    cairo_destroy(probeCr);
    cairo_surface_destroy(probe);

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
    int left = width, right = -1, top = height, bottom = -1;
    auto inked = [&](int x, int y) {
        const unsigned char* p = data + static_cast<size_t>(y) * stride + x * 4;  // B G R X
        return Luminance(p[2], p[1], p[0]) < kInkBelow;
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (!inked(x, y)) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    Mask mask;
    if (right >= left) {
        mask.width = right - left + 1;
        mask.height = bottom - top + 1;
        mask.ink.resize(static_cast<size_t>(mask.width) * mask.height);
        for (int y = 0; y < mask.height; ++y) {
            for (int x = 0; x < mask.width; ++x) {
                bool on = inked(left + x, top + y);
                mask.ink[static_cast<size_t>(y) * mask.width + x] = on;
                mask.count += on;
            }
        }
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return mask;
}

Mask InkOf(const Image& picture)
{
    Mask mask;
    mask.width = picture.width;
    mask.height = picture.height;
    mask.ink.resize(static_cast<size_t>(mask.width) * mask.height);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            Rgb c = picture.At(x, y);
            bool on = Luminance(c.r, c.g, c.b) < kInkBelow;
            mask.ink[static_cast<size_t>(y) * mask.width + x] = on;
            mask.count += on;
        }
    }
    return mask;
}

// Dice coefficient of the template against the picture's window at (ox, oy).
double Overlap(const Mask& picture, const Mask& text, int ox, int oy)
{
    int both = 0, seen = 0;
    for (int y = 0; y < text.height; ++y) {
        for (int x = 0; x < text.width; ++x) {
            bool p = picture.At(ox + x, oy + y);
            seen += p;
            both += p && text.At(x, y);
        }
    }
    return 2.0 * both / (seen + text.count);
}

}  // namespace

int MissingGlyphs(const std::string& utf8Text)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
    cairo_t* cr = cairo_create(surface);
    PangoLayout* layout = NewLayout(cr, utf8Text, "Sans 10");
    int missing = pango_layout_get_unknown_glyphs_count(layout);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return missing;
}

TextMatch FindText(const Image& picture, const std::string& utf8Text)
{
    TextMatch best;
    Mask seen = InkOf(picture);
    for (const char* font : kCandidateFonts) {
        Mask text = RenderText(utf8Text, font);
        if (text.count == 0 || text.width > seen.width || text.height > seen.height) continue;
        // The template's first inked pixel of its top row must land on ink: that leaves only
        // a few thousand places to compare.
        int anchorX = 0;
        while (!text.At(anchorX, 0)) ++anchorX;
        for (int y = 0; y + text.height <= seen.height; ++y) {
            for (int x = anchorX; x - anchorX + text.width <= seen.width; ++x) {
                if (!seen.At(x, y)) continue;
                double score = Overlap(seen, text, x - anchorX, y);
                if (score > best.score) best = TextMatch{score, font, x - anchorX, y};
            }
        }
    }
    return best;
}

}  // namespace e2e
