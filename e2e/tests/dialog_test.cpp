// The file dialog of every program, and what follows when no video comes out of it (see
// startup_failure.h).
#include "keyboard.h"
#include "program_test.h"
#include "startup_failure.h"
#include "text_match.h"

namespace e2e {
namespace {

class Dialog : public StartupFailure {};

TEST_F(Dialog, CancellingShowsTheErrorBoxAndOkEndsTheProgram) {
    MakeClip("clip.avi", ClipLayout{});
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForDialog());
    ASSERT_TRUE(PressKey("Escape"));
    ConfirmErrorBoxEndsProgram();
}

TEST_F(Dialog, ATextFileChosenUnderAllFilesEndsTheSameWay) {
    ASSERT_TRUE(WriteFile("notes.txt", "not a video\n"));
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForDialog());
    ASSERT_NO_FATAL_FAILURE(ChooseInDialog(Folder() + "/notes.txt"));
    ConfirmErrorBoxEndsProgram();
}

// Only an existing file can be confirmed: a typed name of none leaves the dialog open.
TEST_F(Dialog, AMissingFileIsNotTaken) {
    MakeClip("clip.avi", ClipLayout{});
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForDialog());
    ASSERT_TRUE(PressKey("ctrl+l"));
    SleepFor(200ms);
    ASSERT_TRUE(TypeText(Folder() + "/missing.avi"));
    SleepFor(200ms);
    ASSERT_TRUE(PressKey("Return"));
    bool closed = PollFor(2s, [&] { return !desktop_.FindByTitle(kDialogTitle).has_value(); });
    ASSERT_FALSE(closed) << "the dialog took the name of a file that does not exist";
    ASSERT_FALSE(desktop_.FindByTitle(kErrorCaption).has_value());
    // GTK says so in a box of its own over the dialog. Escape closes that box, then the
    // location entry, then the dialog: the user presses it until the dialog is gone.
    bool cancelled = false;
    for (int press = 0; press < 4 && !cancelled; ++press) {
        ASSERT_TRUE(PressKey("Escape"));
        cancelled = PollFor(1500ms, [&] { return !desktop_.FindByTitle(kDialogTitle).has_value(); });
    }
    ASSERT_TRUE(cancelled) << "Escape does not close the dialog after the missing file";
    ConfirmErrorBoxEndsProgram();
}

// The dialog opens on the folder the program was started in, showing only video files: its
// first row, taken as it stands, is the clip. The text file's name comes first under "All
// Files", and another folder would show other files.
TEST_F(Dialog, OpensOnTheCurrentFolderShowingVideoFilesOnly) {
    ASSERT_TRUE(WriteFile("a-notes.txt", "not a video\n"));
    MakeClip("clip.avi", ClipLayout{});
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForDialog());
    // The type list, at the foot of the dialog, reads "動画ファイル".
    TextMatch filter;
    PollFor(
        5s,
        [&] {
            std::optional<Rect> area = desktop_.ClientRect(*dialog_);
            if (!area) return false;
            Rect foot{area->x + area->width / 2, area->y + area->height - 110, area->width / 2, 110};
            filter = FindText(desktop_.Capture(foot), kVideoFilterName);
            return filter.score >= kTextScoreNeeded;
        },
        300ms);
    EXPECT_GE(filter.score, kTextScoreNeeded)
        << "the type list does not show \"" << kVideoFilterName << "\" (best match " << filter.score << "); see "
        << SaveScreenshot("dialog-filter");
    bool taken = PollFor(8s, [&] {
        PressKey("Return");
        return PollFor(1s, [&] { return !desktop_.FindByTitle(kDialogTitle).has_value(); });
    });
    ASSERT_TRUE(taken) << "Return on the dialog as it opened chose nothing; see " << SaveScreenshot("dialog");
    // The clip plays: the program runs on with no error box.
    std::optional<WindowId> box = desktop_.WaitForTitle(kErrorCaption, 3s);
    EXPECT_FALSE(box.has_value()) << "the file taken was not the clip";
    ASSERT_TRUE(program_.Running()) << program_.Describe();
    CloseProgram();
    ExpectCleanExit();
}

}  // namespace
}  // namespace e2e
