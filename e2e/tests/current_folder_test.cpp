// A program started in a folder whose name code page 932 cannot spell, as a home folder
// with an accented letter is: the dialog opens there, and a video elsewhere still plays.
#include <filesystem>

#include "keyboard.h"
#include "program_test.h"
#include "text_match.h"

namespace e2e {
namespace {

// "café": GetCurrentDirectoryA gives its short alias, which the dialog reads back as this folder.
const std::string kAccentedFolder = "caf\xc3\xa9";

class CurrentFolder : public ProgramTest {};

TEST_F(CurrentFolder, NameWithoutCodePageFormOpensTheDialogThere) {
    ASSERT_TRUE(std::filesystem::create_directory(Folder() + "/" + kAccentedFolder));
    // The first row comes selected, light on dark; the clip looked for is the second.
    MakeClip(kAccentedFolder + "/a-first.avi", ClipLayout{});
    MakeClip(kAccentedFolder + "/here.avi", ClipLayout{});
    std::string elsewhere = MakeClip("elsewhere.avi", ClipLayout{});
    // The dialog comes, not the stage 3 box.
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForDialog({kAccentedFolder, {}}));
    TextMatch listed;
    PollFor(
        5s,
        [&] {
            std::optional<Rect> area = desktop_.ClientRect(*dialog_);
            if (!area) return false;
            listed = FindText(desktop_.Capture(*area), "here.avi");
            return listed.score >= kTextScoreNeeded;
        },
        300ms);
    EXPECT_GE(listed.score, kTextScoreNeeded) << "the dialog does not list the current folder's clip (best match "
                                              << listed.score << "); see " << SaveScreenshot("dialog");
    ASSERT_NO_FATAL_FAILURE(ChooseInDialog(elsewhere));
    std::optional<WindowId> box = desktop_.WaitForTitle(kErrorCaption, 3s);
    EXPECT_FALSE(box.has_value()) << "the clip chosen elsewhere did not play";
    ASSERT_TRUE(program_.Running()) << program_.Describe();
    CloseProgram();
    ExpectCleanExit();
}

}  // namespace
}  // namespace e2e
