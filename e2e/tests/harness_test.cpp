// The harness's own ground: what the end-to-end tests conclude from a screenshot is only as
// good as the frame code and the text search.
#include <gtest/gtest.h>

#include <cairo.h>
#include <pango/pangocairo.h>

#include <fstream>
#include <sstream>

#include "clips.h"
#include "frame_code.h"
#include "frame_watch.h"
#include "process.h"
#include "text_match.h"

namespace e2e {
namespace {

// A picture of the given size filled with one colour.
Image Plain(int width, int height, Rgb colour) {
    // Pixels are stored row by row from the top, three bytes each in the order red, green, blue,
    // with no padding between rows; the indexing in Paste and Mirrored relies on this.
    Image image;
    image.width = width;
    image.height = height;
    for (int i = 0; i < width * height; ++i) {
        image.rgb.push_back(static_cast<std::uint8_t>(colour.r));
        image.rgb.push_back(static_cast<std::uint8_t>(colour.g));
        image.rgb.push_back(static_cast<std::uint8_t>(colour.b));
    }
    return image;
}

// The piece must lie wholly inside the target, since nothing is clipped. With a target 800 wide
// and an offset of (100, 50), the piece's first pixel lands at byte (50 * 800 + 100) * 3 = 120300.
void Paste(Image& onto, const Image& piece, int ox, int oy) {
    for (int y = 0; y < piece.height; ++y) {
        for (int x = 0; x < piece.width; ++x) {
            for (int c = 0; c < 3; ++c) {
                onto.rgb[((static_cast<size_t>(oy + y) * onto.width) + ox + x) * 3 + c] =
                    piece.rgb[((static_cast<size_t>(y) * piece.width) + x) * 3 + c];
            }
        }
    }
}

// Vertical swaps top and bottom, otherwise left and right are swapped: at a width of 320, column 0
// is read from column 319. The copy gives the result its size, and the loops then overwrite every
// byte of it.
Image Mirrored(const Image& image, bool vertical) {
    Image out = image;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            int sx = vertical ? x : image.width - 1 - x;
            int sy = vertical ? image.height - 1 - y : y;
            for (int c = 0; c < 3; ++c) {
                out.rgb[(static_cast<size_t>(y) * image.width + x) * 3 + c] =
                    image.rgb[(static_cast<size_t>(sy) * image.width + sx) * 3 + c];
            }
        }
    }
    return out;
}

// Each frame is drawn directly at the size it is read at, so a failure here lies in the drawing or
// the reading, not in scaling or compression.
TEST(FrameCode, ReadsBackEveryIndexAtTheSizesWindowsGive) {
    struct Size {
        int width, height;
    };
    for (Size size : {Size{320, 240}, Size{638, 455}, Size{1278, 979}, Size{100, 60}}) {
        for (int index : {0, 1, 2, 19, 128, 255}) {
            EXPECT_EQ(ReadCodedFrame(DrawCodedFrame(index, size.width, size.height)), index)
                << size.width << "x" << size.height;
        }
    }
}

TEST(FrameCode, FindsTheFrameInsideALargerPictureOnlyWhereItIs) {
    Image screen = Plain(800, 600, Rgb{246, 245, 244});
    // The frame covers columns 100 to 419 and rows 50 to 289.
    Paste(screen, DrawCodedFrame(37, 320, 240), 100, 50);
    EXPECT_EQ(ReadCodedFrame(screen, 100, 50, 320, 240), 37);
    EXPECT_TRUE(CodedFrameReachesCorners(screen, 100, 50, 320, 240));
    // The video drawn at its own size in the corner of a bigger client area does not fill it.
    EXPECT_FALSE(CodedFrameReachesCorners(screen, 100, 50, 640, 455));
    // This area ends at column 739 and row 504, still inside the 800x600 picture, so it is refused
    // for what it shows and not for running off the edge.
    EXPECT_EQ(ReadCodedFrame(screen, 100, 50, 640, 455), std::nullopt);
}

// A mirrored frame keeps all its colours and only moves them, so the reader has to check where
// they stand and return nothing rather than a wrong number.
TEST(FrameCode, RejectsFlippedMirroredAndPlainPictures) {
    Image frame = DrawCodedFrame(5, 320, 240);
    EXPECT_EQ(ReadCodedFrame(Mirrored(frame, true)), std::nullopt);
    EXPECT_EQ(ReadCodedFrame(Mirrored(frame, false)), std::nullopt);
    for (Rgb colour : {Rgb{0, 0, 0}, Rgb{255, 255, 255}, Rgb{246, 245, 244}, Rgb{0, 0, 255}}) {
        EXPECT_EQ(ReadCodedFrame(Plain(320, 240, colour)), std::nullopt);
    }
}

// The clips as the decoders give them back: compression must not move a cell's colour out of reach.
TEST(FrameCode, SurvivesTheClipsCompression) {
    ASSERT_TRUE(HaveCommand("ffmpeg")) << "ffmpeg is missing: install the Debian package 'ffmpeg'";
    TempFolder folder;
    ClipLayout layout;
    layout.frames = 24;
    std::string clip = folder.Path() + "/clip.avi";
    ASSERT_EQ(MakeCodedClip(clip, layout), "");
    std::string raw = folder.Path() + "/decoded.rgb";
    // Raw rgb24 output has no headers: the frames follow each other at three bytes a pixel, in the
    // same layout as Image.
    ASSERT_EQ(RunTool({"ffmpeg", "-loglevel", "error", "-i", clip, "-f", "rawvideo", "-pix_fmt", "rgb24", raw}), 0);
    std::ifstream in(raw, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::string data = bytes.str();
    const size_t frameBytes = static_cast<size_t>(layout.width) * layout.height * 3;
    // An exact size proves that no frame was lost or added, and keeps the slices taken below
    // within the data.
    ASSERT_EQ(data.size(), frameBytes * layout.frames);
    for (int i = 0; i < layout.frames; ++i) {
        Image frame;
        frame.width = layout.width;
        frame.height = layout.height;
        frame.rgb.assign(data.begin() + static_cast<long>(frameBytes * i),
                         data.begin() + static_cast<long>(frameBytes * (i + 1)));
        EXPECT_EQ(ReadCodedFrame(frame), i);
    }
    std::string probe;
    // ffprobe prints the type of each stream, so a clip with sound has "audio" in the output.
    ASSERT_EQ(RunTool({"ffprobe", "-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0", clip}, &probe),
              0);
    EXPECT_NE(probe.find("audio"), std::string::npos) << "the clip has no sound: " << probe;
}

// A label as GTK draws it: the text in the given font, dark grey on the dialog's background.
Image Label(const std::string& text, const char* font, int width, int height, int x, int y) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 246 / 255.0, 245 / 255.0, 244 / 255.0);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.18, 0.2, 0.21);
    cairo_move_to(cr, x, y);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    // At 96 dots per inch a 10 point font is 10 * 96 / 72, about 13.3 pixels high.
    pango_cairo_context_set_resolution(pango_layout_get_context(layout), 96);
    // A layout does not notice changes made to its context by itself; without this call it could
    // keep measurements from the earlier resolution.
    pango_layout_context_changed(layout);
    PangoFontDescription* description = pango_font_description_from_string(font);
    pango_layout_set_font_description(layout, description);
    // The layout holds its own copy of the description, so this one can be freed at once.
    pango_font_description_free(description);
    pango_layout_set_text(layout, text.c_str(), -1);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
    // Cairo may still hold drawing back; the flush must come before the pixels are read directly.
    cairo_surface_flush(surface);
    Image image;
    image.width = width;
    image.height = height;
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // Rows may be padded, so they are stepped through by the stride and not by width * 4.
    int stride = cairo_image_surface_get_stride(surface);
    for (int yy = 0; yy < height; ++yy) {
        for (int xx = 0; xx < width; ++xx) {
            const unsigned char* p = data + static_cast<size_t>(yy) * stride + xx * 4;
            // Each pixel is a 32-bit word with red above green above blue; on a little-endian
            // machine the bytes lie as blue, green, red, unused, hence the reversed order.
            image.rgb.insert(image.rgb.end(), {p[2], p[1], p[0]});
        }
    }
    // The pixel data belongs to the surface, which can go only now that everything is copied.
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return image;
}

TEST(TextMatch, FindsTheTextWhereverItIsAndNotAnother) {
    const std::string wanted = "フィルタ・グラフの作成に失敗";
    // Without these glyphs the label itself would be drawn as boxes, and the scores below would
    // prove nothing.
    ASSERT_EQ(MissingGlyphs(wanted), 0) << "no Japanese glyphs: install fonts-ipafont-gothic";
    TextMatch found = FindText(Label(wanted, "Sans Bold 10", 300, 60, 37, 15), wanted);
    EXPECT_GT(found.score, 0.9);
    EXPECT_EQ(found.font, "Sans Bold 10");

    // Both wrong texts end in the same characters as the wanted one, so a partial match must stay
    // well under the 0.9 that the right text passes.
    EXPECT_LT(FindText(Label("アプリの初期化に失敗", "Sans Bold 10", 300, 60, 37, 15), wanted).score, 0.6);
    EXPECT_LT(FindText(Label("DirectShowの初期化に失敗", "Sans 10", 300, 60, 10, 15), wanted).score, 0.6);
    // Characters without glyphs: Pango's hex boxes in their place.
    EXPECT_GT(MissingGlyphs("\xEE\x80\x80\xEE\x80\x81"), 0);
    // Fourteen boxes, as many as the wanted text has characters: a row of similar length must not
    // pass for it.
    EXPECT_LT(FindText(Label("\xEE\x80\x80\xEE\x80\x81\xEE\x80\x82\xEE\x80\x83\xEE\x80\x84\xEE\x80\x85\xEE\x80\x86"
                             "\xEE\x80\x87\xEE\x80\x88\xEE\x80\x89\xEE\x80\x8A\xEE\x80\x8B\xEE\x80\x8C\xEE\x80\x8D",
                             "Sans Bold 10", 300, 60, 37, 15),
                       wanted)
                  .score,
              0.6);
}

// Rounds of a 12-frame clip, as screenshots of a stepper see it, with what the check says.
TEST(FrameWatch, SteppingForwardAllowsLongStridesAndCatchesAStepBack) {
    // In strides of seven, 7 is followed by 14 - 12 = 2, which is a step on past the end and not
    // five back; twelve such strides meet every frame once. The last case never steps back but
    // fails too, because the odd frames never show.
    struct Case {
        const char* what;
        std::vector<int> frames;
        bool forward;
    } cases[] = {
        {"one frame at a time", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0}, true},
        {"strides of seven, more than half the clip", {0, 7, 2, 9, 4, 11, 6, 1, 8, 3, 10, 5, 0}, true},
        {"two frames back",
         {0, 1, 2, 3, 4, 5, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0},
         false},
        {"every other frame", {0, 2, 4, 6, 8, 10, 0, 2, 4, 6, 8, 10, 0}, false},
    };
    for (const Case& c : cases) {
        FrameHistory history;
        // Only the order of the frames is filled in, so the verdict cannot rest on times or sample
        // counts.
        history.frames = c.frames;
        std::string verdict = CheckSteppingForward(history, 12, 1);
        // An empty verdict means the history was accepted; otherwise it holds the complaint.
        EXPECT_EQ(verdict.empty(), c.forward) << c.what << ": " << verdict;
    }
}

}  // namespace
}  // namespace e2e
