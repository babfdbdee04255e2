// Working the open-file dialog: cancelling, closing, names it refuses, the type list, folders.
#include "open_dialog_fixture.h"
#include "win32_kernel.h"

#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace dialog_tests {
namespace {

// Works the open-file dialog with keys and mouse and checks what GetOpenFileNameA reports after a
// cancel, a refused name, a change of filter or a walk through folders. The dialog runs in a child
// process, started by Open or directly with RunDialog when a case needs its own folder, and it
// fills an OpenOutcome there. The test finds the window, acts on it, and reads the outcome once
// Wait has succeeded. What the list shows is judged by matching rendered text against a grab of
// the window, with polling where the list needs time to fill.
TEST_F(OpenDialogTest, EscapeCancelsWithoutError) {
    folder_.AddFile("clip.avi");
    auto child = Open();
    Window chooser = WaitForChooser();
    ASSERT_NE(chooser, 0u);
    driver_.Focus(chooser);
    driver_.Keys("Escape");
    ASSERT_TRUE(child->Wait()) << "the dialog did not return";
    EXPECT_EQ(child->Reported()->returned, FALSE);
    EXPECT_EQ(child->Reported()->error, 0u);
    EXPECT_EQ(child->Reported()->name[0], '\0');
}

// WaitForChooser looks for the title the other tests use, so this test waits for the default title
// itself.
TEST_F(OpenDialogTest, NoTitleGivesTheDefaultOne) {
    DialogSetup untitled;
    untitled.titled = false;
    auto child = Open(untitled);
    std::vector<Window> windows = driver_.WaitForWindows("Open", 1);
    ASSERT_EQ(windows.size(), 1u) << "no dialog titled Open";
    driver_.Focus(windows[0]);
    driver_.Keys("Escape");
    ASSERT_TRUE(child->Wait()) << "the dialog did not return";
    EXPECT_EQ(child->Reported()->returned, FALSE);
}

TEST_F(OpenDialogTest, ClosingTheWindowCancelsWithoutError) {
    auto child = Open();
    Window chooser = WaitForChooser();
    ASSERT_NE(chooser, 0u);
    // alt+F4 means something only to a window manager; on a bare desktop the close request goes to
    // the window directly.
    if (driver_.HasWindowManager()) {
        driver_.Focus(chooser);
        driver_.Keys("alt+F4");  // the window manager's own close
    } else {
        driver_.RequestClose(chooser);
    }
    ASSERT_TRUE(child->Wait()) << "the dialog did not return";
    EXPECT_EQ(child->Reported()->returned, FALSE);
    // Zero separates a cancel from a failure. OpenOutcome starts with 0xDEAD here, so zero also
    // shows that the child got as far as storing it.
    EXPECT_EQ(child->Reported()->error, 0u);
}

struct RefusedCase {
    const char* what;
    std::string existing;  // made beforehand, "" for none
    std::string typed;
};

TEST_F(OpenDialogTest, RefusedNamesKeepTheDialogOpenWithAMessage) {
    const std::vector<RefusedCase> cases = {
        {"a missing file", "", "missing.avi"},
        {"a missing file in a folder code page 932 cannot spell", "café/here.avi", "café/missing.avi"},
    };
    for (const RefusedCase& test : cases) {
        SCOPED_TRACE(test.what);
        TempFolder folder;
        if (!test.existing.empty()) folder.AddFile(test.existing);
        const std::string root = folder.Path();
        DialogChild<OpenOutcome> child([root](OpenOutcome* outcome) { RunDialog(root, {}, outcome); });
        Window chooser = WaitForChooser();
        ASSERT_NE(chooser, 0u);
        TypeLocation(chooser, root + "/" + test.typed);
        Window message = WaitForRefusal(chooser);
        ASSERT_NE(message, 0u);
        driver_.Focus(message);
        driver_.Keys("Return");
        EXPECT_TRUE(driver_.WaitUntilGone(message));
        EXPECT_TRUE(child.Running()) << "the dialog closed on a refused name";
        EXPECT_EQ(driver_.WindowsTitled(kTitleUtf8).size(), 1u);
        driver_.Focus(chooser);
        driver_.Keys("Escape");  // GTK's first Escape only puts the location bar away
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        driver_.Keys("Escape");
        ASSERT_TRUE(child.Wait()) << "the dialog did not return";
        EXPECT_EQ(child.Reported()->returned, FALSE);
        EXPECT_EQ(child.Reported()->error, 0u);
        EXPECT_EQ(child.Reported()->name[0], '\0');
    }
}

TEST_F(OpenDialogTest, AllFilesShowsWhatTheVideoFilterHides) {
    folder_.AddFile("clip.AVI");
    folder_.AddFile("notes.txt");
    auto child = Open();
    Window chooser = WaitForChooser();
    ASSERT_NE(chooser, 0u);

    // The video filter lists the clip, whatever the case of its extension, and not the text.
    Found clip, notes;
    // The list fills some time after the window appears, so the search is repeated. `clip` keeps
    // the last attempt, which the failure text prints.
    const bool listed = WaitFor([&] {
        clip = FindText(driver_, chooser, "clip.AVI");
        return clip.match > 0.95;
    });
    EXPECT_TRUE(listed) << "the video file is not listed: " << clip.match;
    // Looked for only after the clip has shown; in a list not yet filled, the absence of the text
    // file would prove nothing.
    notes = FindText(driver_, chooser, "notes.txt");
    EXPECT_LT(notes.match, 0.9) << "the text file is listed under the video filter";

    // Open the type list where it shows the video filter's name and take the next entry.
    const Found type_list = FindText(driver_, chooser, "動画ファイル");
    // An ASSERT, because the click below uses the position of this match, and a poor match would
    // send it anywhere.
    ASSERT_GT(type_list.match, 0.95) << "the type list does not show the video filter";
    driver_.Click(type_list.x, type_list.y);
    // Gives the list time to open before the keys arrive. Down then moves from the first filter to
    // the second.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    driver_.Keys("Down");
    driver_.Keys("Return");

    // Besides waiting for the new filter to take effect, this refreshes the position in `notes`
    // that the double click uses.
    EXPECT_TRUE(WaitFor([&] {
        notes = FindText(driver_, chooser, "notes.txt");
        return notes.match > 0.95;
    })) << "All Files does not list the text file: "
        << notes.match;
    EXPECT_GT(FindText(driver_, chooser, "All Files").match, 0.95) << "the type list does not say All Files";

    // Chosen with the mouse, as it is listed.
    driver_.DoubleClick(notes.x, notes.y);
    ASSERT_TRUE(child->Wait()) << "the dialog did not return";
    EXPECT_EQ(child->Reported()->returned, TRUE);
    EXPECT_EQ(std::string(child->Reported()->name), folder_.Path() + "/notes.txt");
    // The dialog was opened with index 1, so 2 shows that the user's choice of filter was written
    // back to the record.
    EXPECT_EQ(child->Reported()->filter_index, 2u);
}

// Where a listed name shows, waiting for the list to show it.
Found WaitForListed(DesktopDriver& driver, Window chooser, const std::string& name) {
    Found found;
    // The result of the wait is dropped on purpose: after a timeout `found` holds the last, poor
    // match, and callers judge by its score.
    WaitFor([&] {
        found = FindText(driver, chooser, name);
        return found.match > 0.95;
    });
    return found;
}

// A folder, typed or confirmed in the list, opens in the dialog; a file confirmed in the list
// with Return is the answer.
TEST_F(OpenDialogTest, FoldersOpenInTheDialogAndReturnTakesAListedFile) {
    folder_.AddFile("clip.avi");
    folder_.AddFile("zfolder/inner.avi");
    folder_.AddFile("zfolder/other.avi");
    folder_.AddFile("zfolder/deeper/last.avi");
    folder_.AddFile("zfolder/deeper/spare.avi");
    auto child = Open();
    Window chooser = WaitForChooser();
    ASSERT_NE(chooser, 0u);

    TypeLocation(chooser, folder_.Path() + "/zfolder/");
    // "deeper" exists only inside zfolder, so seeing it listed proves that the typed folder was
    // opened.
    const Found deeper = WaitForListed(driver_, chooser, "deeper");
    ASSERT_GT(deeper.match, 0.95) << "the typed folder did not open";
    EXPECT_GT(FindText(driver_, chooser, "inner.avi").match, 0.95);
    EXPECT_TRUE(child->Running()) << "the dialog closed on a folder";

    // The click selects the row and gives the list the focus, so that Return acts on this entry.
    driver_.Click(deeper.x, deeper.y);
    driver_.Keys("Return");
    // last.avi lies only in the deeper folder, so its appearance proves the second step down.
    const Found last = WaitForListed(driver_, chooser, "last.avi");
    ASSERT_GT(last.match, 0.95) << "Return on a listed folder did not open it";
    EXPECT_TRUE(child->Running()) << "the dialog closed on a folder";

    driver_.Click(last.x, last.y);
    driver_.Keys("Return");
    ASSERT_TRUE(child->Wait()) << "the dialog did not return";
    EXPECT_EQ(child->Reported()->returned, TRUE);
    EXPECT_EQ(child->Reported()->error, 0u);
    EXPECT_EQ(std::string(child->Reported()->name), folder_.Path() + "/zfolder/deeper/last.avi");
    EXPECT_TRUE(driver_.WindowsTitled(kTitleUtf8).empty()) << "the dialog stayed on the screen";
}

struct AliasedFolderCase {
    const char* what;
    std::string current;  // the current folder, which code page 932 cannot spell
    std::string decoy;    // a real folder beside it, named like the first alias it could get
    std::string alias;    // its alias as GetCurrentDirectoryA gives it
};

// The current folder's name as GetCurrentDirectoryA gives it, a short alias for what the code
// page cannot spell, opens the dialog on that folder, not on the real folder of that name.
TEST_F(OpenDialogTest, ShortAliasOfTheCurrentFolderOpensOnIt) {
    const std::vector<AliasedFolderCase> cases = {
        {"an accented letter", "caf\xc3\xa9", "CAF~1", "CAF~2"},
        {"an emoji", "\xf0\x9f\x8e\xac clips", "CLIPS~1", "CLIPS~2"},
    };
    for (const AliasedFolderCase& test : cases) {
        SCOPED_TRACE(test.what);
        TempFolder folder;
        folder.AddFile(test.current + "/here.avi");
        folder.AddFile(test.decoy + "/decoy.avi");
        const std::string current = folder.Path() + "/" + test.current;
        const std::string expected = folder.Path() + "/" + test.alias;
        DialogChild<OpenOutcome> child([current, expected](OpenOutcome* outcome) {
            char directory[MAX_PATH] = {};
            if (chdir(current.c_str()) != 0 || GetCurrentDirectoryA(MAX_PATH, directory) != expected.size() ||
                expected != directory) {
                outcome->error = ERROR_PATH_NOT_FOUND;
                return;
            }
            RunDialog(directory, {}, outcome);
        });
        Window chooser = WaitForChooser();
        ASSERT_NE(chooser, 0u) << "no dialog; the current directory came as " << child.Reported()->error;
        Found here;
        EXPECT_TRUE(WaitFor([&] {
            here = FindText(driver_, chooser, "here.avi");
            return here.match > 0.95;
        })) << "the current folder's file is not listed: "
            << here.match;
        EXPECT_LT(FindText(driver_, chooser, "decoy.avi").match, 0.9) << "the dialog opened on the other folder";
        driver_.Focus(chooser);
        driver_.Keys("Escape");
        ASSERT_TRUE(child.Wait()) << "the dialog did not return";
        EXPECT_EQ(child.Reported()->returned, FALSE);
        EXPECT_EQ(child.Reported()->error, 0u);
    }
}

}  // namespace
}  // namespace dialog_tests
