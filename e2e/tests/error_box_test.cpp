// The error box looks like a message box: a caption with no minimise or maximise, and its
// text standing clear of the top as in GTK's own message dialogs.
#include <algorithm>

#include "keyboard.h"
#include "program_test.h"
#include "startup_failure.h"

namespace e2e {
namespace {

// _MOTIF_WM_HINTS: flags, functions, decorations, as Motif defined them.
constexpr long kMotifHasFunctions = 1L << 0;
constexpr long kMotifHasDecorations = 1L << 1;
constexpr long kMotifFunctionAll = 1L << 0;
constexpr long kMotifFunctionMinimise = 1L << 3;
constexpr long kMotifFunctionMaximise = 1L << 4;
constexpr long kMotifFunctionClose = 1L << 5;
constexpr long kMotifDecorationAll = 1L << 0;
constexpr long kMotifDecorationMinimise = 1L << 5;
constexpr long kMotifDecorationMaximise = 1L << 6;
constexpr size_t kMotifItems = 3;
// GTK's message dialog keeps this gap between its text and its buttons, and its own title
// bar gives about as much above the text.
constexpr int kMessageDialogSpacing = 20;
// Text is dark grey on the light background; the buttons' frames are lighter than this.
constexpr int kInkLevel = 110;

class ErrorBox : public StartupFailure {};

// Rows of the picture that hold ink, top first.
std::vector<bool> InkRows(const Image& picture) {
    std::vector<bool> rows(static_cast<size_t>(picture.height), false);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width && !rows[y]; ++x) {
            Rgb c = picture.At(x, y);
            rows[y] = (c.r + c.g + c.b) / 3 < kInkLevel;
        }
    }
    return rows;
}

TEST_F(ErrorBox, HasNoMinimiseOrMaximiseAndItsTextStandsClearOfTheTop) {
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForDialog());
    ASSERT_TRUE(PressKey("Escape"));
    WindowId box = ExpectErrorBox(kBuildFailedText);
    ASSERT_NE(box, 0u);

    std::vector<long> motif = desktop_.Property32(box, "_MOTIF_WM_HINTS");
    ASSERT_GE(motif.size(), kMotifItems) << "the box gives the window manager no Motif hints";
    EXPECT_EQ(motif[0] & (kMotifHasFunctions | kMotifHasDecorations), kMotifHasFunctions | kMotifHasDecorations);
    EXPECT_EQ(motif[1] & (kMotifFunctionAll | kMotifFunctionMinimise | kMotifFunctionMaximise), 0);
    EXPECT_NE(motif[1] & kMotifFunctionClose, 0) << "the box cannot be closed";
    EXPECT_EQ(motif[2] & (kMotifDecorationAll | kMotifDecorationMinimise | kMotifDecorationMaximise), 0);
    std::vector<std::string> actions = desktop_.AllowedActions(box);
    for (const char* refused :
         {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_RESIZE"}) {
        EXPECT_EQ(std::count(actions.begin(), actions.end(), refused), 0) << "the window manager offers " << refused;
    }
    EXPECT_EQ(std::count(actions.begin(), actions.end(), "_NET_WM_ACTION_CLOSE"), 1);

    std::optional<Rect> area = desktop_.ClientRect(box);
    ASSERT_TRUE(area.has_value());
    std::vector<bool> ink = InkRows(desktop_.Capture(*area));
    auto text_top = std::find(ink.begin(), ink.end(), true);
    auto text_bottom = std::find(text_top, ink.end(), false);
    auto button_text = std::find(text_bottom, ink.end(), true);
    ASSERT_NE(button_text, ink.end()) << "no text and button text in the box; see " << SaveScreenshot("box");
    const int above = static_cast<int>(text_top - ink.begin());
    const int below = static_cast<int>(button_text - text_bottom);
    std::printf("the box's text: %d px below the top, %d px above the button's\n", above, below);
    EXPECT_GE(above, kMessageDialogSpacing) << "the text is pressed to the top; see " << SaveScreenshot("box");
    desktop_.Activate(box);
    ASSERT_TRUE(desktop_.WaitActive(box, 5s));
    ASSERT_TRUE(PressKey("Return"));
    ExpectCleanExit();
}

}  // namespace
}  // namespace e2e
