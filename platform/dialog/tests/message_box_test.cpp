// The message box on a real desktop: the programs' three error boxes, looked at on the
// screen, answered from the keyboard and by closing.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "busy_main_context.h"
#include "desktop_driver.h"
#include "dialog_child.h"
#include "text_picture.h"
#include "win32_user.h"

namespace dialog_tests {
namespace {

// The child fills this in memory shared with the test. The start value -1 is neither IDOK nor
// IDCANCEL, so a call that never returned cannot pass for an answer. The field is a plain int, so
// read it only after Wait() has seen the child end.
struct BoxOutcome {
    int returned = -1;
};

// One text in two encodings: `cp932` is what the child hands to MessageBoxA, `utf8` is what the
// test renders to compare with the screen. The two must be changed together.
struct ErrorText {
    const char* cp932;
    const char* utf8;
};

// A hex escape runs on over any hex digits that follow it, so plain text after one has to start a
// new literal.
const ErrorText kErrorTexts[] = {
    {"\x83\x41\x83\x76\x83\x8a\x82\xcc\x8f\x89\x8a\xfa\x89\xbb\x82\xc9\x8e\xb8\x94\x73", "アプリの初期化に失敗"},
    {"\x44\x69\x72\x65\x63\x74\x53\x68\x6f\x77\x82\xcc\x8f\x89\x8a\xfa\x89\xbb\x82\xc9\x8e\xb8\x94\x73",
     "DirectShowの初期化に失敗"},
    {"\x83\x74\x83\x42\x83\x8b\x83\x5e\x81\x45\x83\x4f\x83\x89\x83\x74\x82\xcc\x8d\xec\x90\xac\x82\xc9\x8e"
     "\xb8\x94\x73",
     "フィルタ・グラフの作成に失敗"},
};

class MessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override { RequireTool("xdotool", "xdotool"); }

    // Forks a child that sits in MessageBoxA and returns at once, while the box is still coming
    // up. Keep the result alive as long as the box is needed, since its destructor kills a child
    // that has not ended. DialogChild can be neither copied nor moved, hence the pointer.
    static std::unique_ptr<DialogChild<BoxOutcome>> Show(const char* text, UINT type = MB_OK) {
        return std::make_unique<DialogChild<BoxOutcome>>(
            [text, type](BoxOutcome* outcome) { outcome->returned = MessageBoxA(nullptr, text, "Error", type); });
    }

    // A forked child inherits a copy of this, so child bodies must leave it alone: two processes
    // talking over one X connection would garble it.
    DesktopDriver driver_;
};

TEST_F(MessageBoxTest, ErrorBoxesShowTheirTextInRealGlyphs) {
    for (const ErrorText& error : kErrorTexts) {
        SCOPED_TRACE(error.utf8);
        auto child = Show(error.cp932);
        // An empty result means time-out, so the size is checked before boxes[0] is used. Every
        // box here has the same title, so one child must be gone before the next is shown.
        std::vector<Window> boxes = driver_.WaitForWindows("Error", 1);
        ASSERT_EQ(boxes.size(), 1u) << "the box did not appear";
        EXPECT_EQ(driver_.TransientFor(boxes[0]), 0u) << "a box without an owner stands alone";

        const Picture screen = driver_.Grab(boxes[0]);
        const double glyphs = BestMatch(screen, RenderText(error.utf8, kGtkFont));
        const double boxes_drawn = BestMatch(screen, RenderText(error.utf8, kGtkFont, /*fallback=*/false));
        std::printf("%s: match with the glyphs %.3f, with missing-glyph boxes %.3f\n", error.utf8, glyphs, boxes_drawn);
        EXPECT_GT(glyphs, 0.95) << "the text on the screen is not the text in real glyphs";
        // A high score alone could come from a loose match, so the real glyphs must also win
        // clearly: with 0.97 for them, the missing-glyph picture has to stay below 0.67.
        EXPECT_GT(glyphs, boxes_drawn + 0.3) << "the screen looks like missing-glyph boxes";
        EXPECT_GT(BestMatch(screen, RenderText("OK", kGtkFont)), 0.95) << "no OK button";
        EXPECT_LT(BestMatch(screen, RenderText("Cancel", kGtkFont)), 0.9) << "a box of MB_OK has only OK";

        driver_.Focus(boxes[0]);
        driver_.Keys("Return");
        ASSERT_TRUE(child->Wait()) << "the box did not return";
        EXPECT_EQ(child->Reported()->returned, IDOK);
    }
}

TEST_F(MessageBoxTest, EveryWayOfClosingAnOkBoxAnswersOk) {
    // "Escape" is also the key name given to xdotool; "close" only selects the branch that sends
    // the close request.
    for (const char* way : {"Escape", "close"}) {
        SCOPED_TRACE(way);
        auto child = Show("closing");
        std::vector<Window> boxes = driver_.WaitForWindows("Error", 1);
        ASSERT_EQ(boxes.size(), 1u) << "the box did not appear";
        if (std::string(way) == "close") {
            driver_.RequestClose(boxes[0]);
        } else {
            driver_.Focus(boxes[0]);
            driver_.Keys(way);
        }
        ASSERT_TRUE(child->Wait()) << "the box did not return";
        EXPECT_EQ(child->Reported()->returned, IDOK);
    }
}

TEST_F(MessageBoxTest, OkCancelBoxTellsTheAnswers) {
    // Escape gives IDCANCEL here, though the same key gives IDOK on a box with only OK.
    for (const auto& [keys, expected] : {std::pair<const char*, int>{"Return", IDOK}, {"Escape", IDCANCEL}}) {
        SCOPED_TRACE(keys);
        auto child = Show("ok or cancel", MB_OKCANCEL);
        std::vector<Window> boxes = driver_.WaitForWindows("Error", 1);
        ASSERT_EQ(boxes.size(), 1u) << "the box did not appear";
        driver_.Focus(boxes[0]);
        driver_.Keys(keys);
        ASSERT_TRUE(child->Wait()) << "the box did not return";
        EXPECT_EQ(child->Reported()->returned, expected);
    }
}

TEST_F(MessageBoxTest, TheBoxIsOffTheScreenWhenTheCallReturnsThoughTheMainContextIsBusy) {
    DialogChild<ReturnSeen> child([](ReturnSeen* seen) {
        BusyMainContext busy;
        seen->returned = MessageBoxA(nullptr, "busy", "Error", MB_OK) == IDOK;
        // The child stays alive after the call, because the X server removes a process's windows
        // when it ends, and that would hide a box left on the screen.
        seen->WaitUntilLookedAt();
    });
    std::vector<Window> boxes = driver_.WaitForWindows("Error", 1);
    ASSERT_EQ(boxes.size(), 1u) << "the box did not appear";
    driver_.Focus(boxes[0]);
    driver_.Keys("Return");
    ASSERT_TRUE(WaitForReturn(child)) << "the box did not answer OK";
    EXPECT_TRUE(driver_.WaitUntilGone(boxes[0], std::chrono::seconds(3)))
        << "the box stayed on the screen after the call returned";
    child.Reported()->may_end = true;
    EXPECT_TRUE(child.Wait());
}

}  // namespace
}  // namespace dialog_tests
