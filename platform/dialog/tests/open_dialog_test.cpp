// The open-file dialog on a real desktop, driven from the keyboard as a person would.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "desktop_driver.h"
#include "dialog_child.h"
#include "temp_folder.h"
#include "video_dialog_record.h"
#include "win32_dialog.h"

namespace dialog_tests {
namespace {

// Drives GetOpenFileNameA from the keyboard and checks its return value, error, name buffer and
// offsets. A child process calls RunDialog, which copies the results into an OpenOutcome that the
// test reads through shared(). The fixture supplies the steps in the order they are needed: open,
// wait for the chooser, type a location, perhaps wait for a refusal, then wait for the child. The
// outcome is read after Wait has succeeded, when the call is over. The cases cover accepted names,
// the limit of the buffer, cancelling and refused names.
constexpr DWORD kNameBufferSize = MAX_PATH;

// The starting values are ones the tests never expect: -1 is neither TRUE nor FALSE, and 0xDEAD is
// no error they look for. A child that ends too early therefore can't pass for a cancel.
struct OpenOutcome {
    BOOL returned = -1;
    DWORD error = 0xDEADu;
    // One byte more than RunDialog copies, so the text stays terminated even if the dialog filled
    // the whole buffer.
    char name[kNameBufferSize + 1] = {};
    WORD file_offset = 0;
    WORD file_extension = 0;
    DWORD filter_index = 0;
};

struct DialogSetup {
    DWORD filter_index = 1;
    DWORD flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
};

// Called inside the child; it blocks there until the dialog is answered, while the test process
// works the window.
void RunDialog(const std::string& folder, const DialogSetup& setup, OpenOutcome* outcome) {
    char name[kNameBufferSize] = {};
    // The record refers to `name`, so the array has to live until the call is over.
    OPENFILENAMEA record = VideoDialogRecord(name, sizeof name, folder);
    record.nFilterIndex = setup.filter_index;
    record.Flags = setup.flags;
    outcome->returned = GetOpenFileNameA(&record);
    // Asked for directly after the dialog, before another common dialog call could replace the
    // error.
    outcome->error = CommDlgExtendedError();
    // The whole buffer is copied, not a string: when the path is too long, it starts with a binary
    // size.
    std::memcpy(outcome->name, name, sizeof name);
    outcome->file_offset = record.nFileOffset;
    outcome->file_extension = record.nFileExtension;
    outcome->filter_index = record.nFilterIndex;
}

class OpenDialogTest : public ::testing::Test {
protected:
    void SetUp() override { RequireTool("xdotool", "xdotool"); }

    std::unique_ptr<DialogChild<OpenOutcome>> Open(const DialogSetup& setup = {}) {
        // Copied to a local so that the lambda captures the string itself and not a pointer to the
        // fixture.
        const std::string folder = folder_.path();
        return std::make_unique<DialogChild<OpenOutcome>>(
            [folder, setup](OpenOutcome* outcome) { RunDialog(folder, setup, outcome); });
    }

    // Returns 0 when no window came. EXPECT only records the failure, and ASSERT can't be used in
    // a function that returns a value, so callers have to stop on 0 themselves.
    Window WaitForChooser() {
        std::vector<Window> windows = driver_.WaitForWindows(kTitleUtf8, 1);
        EXPECT_EQ(windows.size(), 1u) << "the file dialog did not appear";
        return windows.empty() ? 0 : windows.front();
    }

    void TypeLocation(Window chooser, const std::string& path) {
        driver_.Focus(chooser);
        // Opens GTK's location entry, so the path is typed there and not into the search of the
        // file list.
        driver_.Keys("ctrl+l");
        driver_.Type(path);
        // The entry looks the folder up as it is typed, and takes Return only after that.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        driver_.Keys("Return");
    }

    // After a refused name: the dialog's message over the chooser, which is still open.
    Window WaitForRefusal(Window chooser) {
        // The message has the chooser's title, so two windows of that title are awaited, and the
        // one that isn't the chooser is taken whatever their order.
        std::vector<Window> windows = driver_.WaitForWindows(kTitleUtf8, 2);
        EXPECT_EQ(windows.size(), 2u) << "no message about the refused name";
        for (Window window : windows) {
            if (window != chooser) {
                EXPECT_EQ(driver_.TransientFor(window), chooser) << "the message belongs to the dialog";
                return window;
            }
        }
        // Reached when the chooser is the only window found, or none was; callers check for 0
        // before they send keys.
        return 0;
    }

    DesktopDriver driver_;
    // googletest builds a new fixture object for each test, so files made here aren't seen by the
    // next one.
    TempFolder folder_;
};

// `typed` and `expected_cp932` differ where the dialog adds the default extension or converts the
// name to code page 932.
struct ChosenCase {
    const char* what;
    std::vector<std::string> files;  // made in the folder beforehand
    std::string typed;               // relative to the folder
    DialogSetup setup;
    std::string expected_cp932;      // relative to the folder, as code page 932 bytes
    DWORD expected_filter_index;
};

TEST_F(OpenDialogTest, TypedPathsComeBackAsCodePageBytesWithTheirOffsets) {
    const DialogSetup all_files{2, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY};
    // Without OFN_FILEMUSTEXIST a name that isn't on disk is accepted, and the case using this
    // expects the default extension on it.
    const DialogSetup may_be_new{1, OFN_HIDEREADONLY};
    const std::vector<ChosenCase> cases = {
        {"a video file", {"clip.avi"}, "clip.avi", {}, "clip.avi", 1},
        {"a text file under All Files", {"notes.txt", "clip.avi"}, "notes.txt", all_files, "notes.txt", 2},
        {"a typed name outside the filter", {"notes.txt"}, "notes.txt", {}, "notes.txt", 1},
        {"the default extension for a bare name", {"movie.avi"}, "movie", {}, "movie.avi", 1},
        {"a bare name that exists as it is", {"README"}, "README", {}, "README", 1},
        {"a new name without OFN_FILEMUSTEXIST", {}, "fresh", may_be_new, "fresh.avi", 1},
        {"a Japanese name", {"動画テスト.avi"}, "動画テスト.avi", {},
         "\x93\xae\x89\xe6\x83\x65\x83\x58\x83\x67.avi", 1},
    };
    for (const ChosenCase& test : cases) {
        SCOPED_TRACE(test.what);
        // A folder for each case keeps the files of one from affecting another: a leftover
        // "movie.avi" or "README" could change how a bare name is completed.
        TempFolder folder;
        for (const std::string& file : test.files) folder.AddFile(file);
        const std::string root = folder.path();
        const DialogSetup setup = test.setup;
        DialogChild<OpenOutcome> child([root, setup](OpenOutcome* outcome) { RunDialog(root, setup, outcome); });
        Window chooser = WaitForChooser();
        ASSERT_NE(chooser, 0u);
        TypeLocation(chooser, root + "/" + test.typed);
        ASSERT_TRUE(child.Wait()) << "the dialog did not return";
        const OpenOutcome& outcome = *child.shared();
        const std::string expected = root + "/" + test.expected_cp932;
        EXPECT_EQ(outcome.returned, TRUE);
        EXPECT_EQ(outcome.error, 0u);
        EXPECT_EQ(std::string(outcome.name), expected);
        EXPECT_EQ(outcome.file_offset, root.size() + 1);
        // With a root of 10 bytes, "movie" comes back as movie.avi: the name starts at 11, the dot
        // is at 16 and the extension starts at 17.
        const std::size_t point = expected.rfind('.');
        const std::size_t extension = point > root.size() + 1 ? point + 1 : expected.size();
        EXPECT_EQ(outcome.file_extension, extension);
        EXPECT_EQ(outcome.filter_index, test.expected_filter_index);
        // By now the child has ended; a window of this title would have to come from somewhere
        // else.
        EXPECT_TRUE(driver_.WindowsTitled(kTitleUtf8).empty()) << "the dialog stayed on the screen";
    }
}

// A path of exactly `length` bytes under the test's folder, in folders of at most 100 bytes.
std::string PathOfLength(const std::string& root, std::size_t length) {
    constexpr std::size_t kLongestName = 100;
    constexpr std::size_t kShortestName = 10;
    std::string path = root;
    // Adds folders until the rest fits in one name. Each round uses up a slash and a folder, and
    // the last component always gets its own slash after the loop.
    while (length - path.size() - 1 > kLongestName) {
        // The minimum matters near the end: with 105 bytes left after the next slash, a folder of
        // 100 would leave only 4 for the name, so it gets 94 and the name gets 10.
        const std::size_t folder = std::min(kLongestName, length - path.size() - 2 - kShortestName);
        path += "/" + std::string(folder, 'd');
    }
    const std::size_t name = length - path.size() - 1;
    // Four bytes of the name belong to ".avi", so the total comes out at exactly `length`.
    return path + "/" + std::string(name - 4, 'x') + ".avi";
}

TEST_F(OpenDialogTest, PathOf259BytesFitsAndOneMoreFailsWithTheSizeNeeded) {
    for (const std::size_t length : {std::size_t{259}, std::size_t{260}}) {
        SCOPED_TRACE(length);
        const std::string path = PathOfLength(folder_.path(), length);
        // Checked first, since one byte more or less would move the path across the limit and test
        // the wrong branch.
        ASSERT_EQ(path.size(), length);
        folder_.AddFile(path.substr(folder_.path().size() + 1));
        auto child = Open();
        Window chooser = WaitForChooser();
        ASSERT_NE(chooser, 0u);
        TypeLocation(chooser, path);
        ASSERT_TRUE(child->Wait(std::chrono::seconds(30))) << "the dialog did not return";
        const OpenOutcome& outcome = *child->shared();
        // 259 takes this branch; 260 equals the buffer size and leaves no room for the terminating
        // null.
        if (length < kNameBufferSize) {
            EXPECT_EQ(outcome.returned, TRUE);
            EXPECT_EQ(outcome.error, 0u);
            EXPECT_EQ(std::string(outcome.name), path);
        } else {
            EXPECT_EQ(outcome.returned, FALSE);
            EXPECT_EQ(outcome.error, static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
            WORD needed = 0;
            std::memcpy(&needed, outcome.name, sizeof needed);
            // For the path of 260 bytes this is 261, which counts the terminating null.
            EXPECT_EQ(needed, length + 1) << "the first two bytes tell the size needed";
        }
    }
}

TEST_F(OpenDialogTest, EscapeCancelsWithoutError) {
    folder_.AddFile("clip.avi");
    auto child = Open();
    Window chooser = WaitForChooser();
    ASSERT_NE(chooser, 0u);
    driver_.Focus(chooser);
    driver_.Keys("Escape");
    ASSERT_TRUE(child->Wait()) << "the dialog did not return";
    EXPECT_EQ(child->shared()->returned, FALSE);
    // A cancel also returns FALSE, so only the zero error tells it from a dialog that failed.
    EXPECT_EQ(child->shared()->error, 0u);
    EXPECT_EQ(child->shared()->name[0], '\0');
}

TEST_F(OpenDialogTest, ClosingTheWindowCancelsWithoutError) {
    auto child = Open();
    Window chooser = WaitForChooser();
    ASSERT_NE(chooser, 0u);
    // Both ways lead to the same outcome; which one can be tried depends on whether the desktop
    // has a window manager to handle the key.
    if (driver_.HasWindowManager()) {
        driver_.Focus(chooser);
        driver_.Keys("alt+F4");  // the window manager's own close
    } else {
        driver_.RequestClose(chooser);
    }
    ASSERT_TRUE(child->Wait()) << "the dialog did not return";
    EXPECT_EQ(child->shared()->returned, FALSE);
    EXPECT_EQ(child->shared()->error, 0u);
}

// `existing` and `typed` are separate so that a name can be refused both when it is missing and
// when it is there.
struct RefusedCase {
    const char* what;
    std::string existing;  // made beforehand, "" for none
    std::string typed;
};

TEST_F(OpenDialogTest, RefusedNamesKeepTheDialogOpenWithAMessage) {
    const std::vector<RefusedCase> cases = {
        {"a missing file", "", "missing.avi"},
        {"a name code page 932 cannot spell", "über.avi", "über.avi"},
    };
    for (const RefusedCase& test : cases) {
        SCOPED_TRACE(test.what);
        TempFolder folder;
        // The empty string marks a case without a file and must not reach AddFile as a name.
        if (!test.existing.empty()) folder.AddFile(test.existing);
        const std::string root = folder.path();
        DialogChild<OpenOutcome> child([root](OpenOutcome* outcome) { RunDialog(root, {}, outcome); });
        Window chooser = WaitForChooser();
        ASSERT_NE(chooser, 0u);
        TypeLocation(chooser, root + "/" + test.typed);
        Window message = WaitForRefusal(chooser);
        ASSERT_NE(message, 0u);
        driver_.Focus(message);
        driver_.Keys("Return");
        // The message has to be gone before the keys below are sent, since they are meant for the
        // chooser.
        EXPECT_TRUE(driver_.WaitUntilGone(message));
        // A refusal must not end the call: the child is still inside GetOpenFileNameA and the user
        // can try again.
        EXPECT_TRUE(child.Running()) << "the dialog closed on a refused name";
        EXPECT_EQ(driver_.WindowsTitled(kTitleUtf8).size(), 1u);
        driver_.Focus(chooser);
        driver_.Keys("Escape");  // GTK's first Escape only puts the location bar away
        // Lets GTK deal with the first Escape before the second one, which is the one that cancels
        // the dialog.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        driver_.Keys("Escape");
        ASSERT_TRUE(child.Wait()) << "the dialog did not return";
        EXPECT_EQ(child.shared()->returned, FALSE);
        // The earlier refusal leaves no trace: after the cancel the error is zero and the name is
        // empty, as if nothing had been typed.
        EXPECT_EQ(child.shared()->error, 0u);
        EXPECT_EQ(child.shared()->name[0], '\0');
    }
}

}  // namespace
}  // namespace dialog_tests
