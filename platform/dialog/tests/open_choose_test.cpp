// Choosing a file in the open-file dialog by typing its path, as a person would.
#include "open_dialog_fixture.h"

#include <cstring>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "busy_main_context.h"

namespace dialog_tests {
namespace {

struct ChosenCase {
    const char* what;
    // Left empty when the typed name must not exist yet.
    std::vector<std::string> files;  // made in the folder beforehand
    std::string typed;               // relative to the folder
    DialogSetup setup;
    // Compared byte for byte with the returned path, so the Japanese name is written as escapes
    // while `files` and `typed` are UTF-8.
    std::string expected_cp932;  // relative to the folder, as code page 932 bytes
    DWORD expected_filter_index;
};

TEST_F(OpenDialogTest, TypedPathsComeBackAsCodePageBytesWithTheirOffsets) {
    // The first setup starts on the second filter, and the test expects index 2 back; the second
    // leaves out OFN_FILEMUSTEXIST so that a name with no file behind it is accepted.
    const DialogSetup all_files{2, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY};
    const DialogSetup may_be_new{1, OFN_HIDEREADONLY};
    // The bare names belong together: "movie" becomes "movie.avi", "README" stays as it is because
    // that file exists, and "fresh" gets the extension although neither form exists.
    const std::vector<ChosenCase> cases = {
        {"a video file", {"clip.avi"}, "clip.avi", {}, "clip.avi", 1},
        {"a text file under All Files", {"notes.txt", "clip.avi"}, "notes.txt", all_files, "notes.txt", 2},
        {"a typed name outside the filter", {"notes.txt"}, "notes.txt", {}, "notes.txt", 1},
        {"the default extension for a bare name", {"movie.avi"}, "movie", {}, "movie.avi", 1},
        {"a bare name that exists as it is", {"README"}, "README", {}, "README", 1},
        {"a new name without OFN_FILEMUSTEXIST", {}, "fresh", may_be_new, "fresh.avi", 1},
        {"a Japanese name",
         {"動画テスト.avi"},
         "動画テスト.avi",
         {},
         "\x93\xae\x89\xe6\x83\x65\x83\x58\x83\x67.avi",
         1},
    };
    for (const ChosenCase& test : cases) {
        SCOPED_TRACE(test.what);
        // A new folder for each case keeps the files of one case from changing how the next case's
        // name is resolved.
        TempFolder folder;
        for (const std::string& file : test.files) folder.AddFile(file);
        const std::string root = folder.Path();
        const DialogSetup setup = test.setup;
        DialogChild<OpenOutcome> child([root, setup](OpenOutcome* outcome) { RunDialog(root, setup, outcome); });
        Window chooser = WaitForChooser();
        ASSERT_NE(chooser, 0u);
        TypeLocation(chooser, root + "/" + test.typed);
        ASSERT_TRUE(child.Wait()) << "the dialog did not return";
        const OpenOutcome& outcome = *child.Reported();
        const std::string expected = root + "/" + test.expected_cp932;
        EXPECT_EQ(outcome.returned, TRUE);
        EXPECT_EQ(outcome.error, 0u);
        EXPECT_EQ(std::string(outcome.name), expected);
        // Offsets count bytes from the start of the whole path, so the name begins just after the
        // root and its slash.
        EXPECT_EQ(outcome.file_offset, root.size() + 1);
        // Searching raw code page 932 bytes works because a point is never the second byte of a
        // two-byte character. For "clip.avi" the point is at root.size() + 5, so the extension is
        // expected at root.size() + 6.
        const std::size_t point = expected.rfind('.');
        const std::size_t extension = point > root.size() + 1 ? point + 1 : expected.size();
        EXPECT_EQ(outcome.file_extension, extension);
        EXPECT_EQ(outcome.filter_index, test.expected_filter_index);
        EXPECT_TRUE(driver_.WindowsTitled(kTitleUtf8).empty()) << "the dialog stayed on the screen";
    }
}

struct AliasedCase {
    const char* what;
    // The order matters: the test takes the first path as the file the alias must lead back to,
    // and later ones are decoys.
    std::vector<std::string> files;  // made in the folder beforehand, the chosen one first
    std::string typed;               // relative to the folder
    // A regular expression that has to match everything after the root, folders included, so a
    // literal point needs a backslash.
    std::string taken;               // the code page 932 name after the folder: a pattern
};

// Names code page 932 cannot spell, typed as a person would, come back as short aliases the
// program can hold, and name the real file again on their way to a wide path call.
TEST_F(OpenDialogTest, NamesOutsideTheCodePageComeBackAsShortAliasesOfTheFile) {
    // Characters the code page lacks drop out, as do spaces, and the stem is cut to six before the
    // number: "Müller Straße" leaves MLLERSTRAE, hence MLLERS~1. A real file of that name pushes
    // the alias to ~2. Hangul leaves nothing to build on, so four hex digits stand in and only
    // their form is checked. In "café/x.avi" only the folder needs an alias, so "x.avi" keeps its
    // lower case.
    const std::vector<AliasedCase> cases = {
        {"an accented folder", {"café/x.avi"}, "café/x.avi", "CAF~1/x\\.avi"},
        {"a European name", {"Müller Straße.avi"}, "Müller Straße.avi", "MLLERS~1\\.AVI"},
        {"beside a decoy named like the alias",
         {"Müller Straße.avi", "MLLERS~1.AVI"},
         "Müller Straße.avi",
         "MLLERS~2\\.AVI"},
        {"hangul", {"한국어.avi"}, "한국어.avi", "[0-9A-F]{4}~1\\.AVI"},
        {"an emoji", {"🎬 clip.avi"}, "🎬 clip.avi", "CLIP~1\\.AVI"},
    };
    for (const AliasedCase& test : cases) {
        SCOPED_TRACE(test.what);
        TempFolder folder;
        std::vector<std::string> paths;
        for (const std::string& file : test.files) paths.push_back(folder.AddFile(file));
        const std::string root = folder.Path();
        DialogChild<OpenOutcome> child([root](OpenOutcome* outcome) { RunDialog(root, {}, outcome); });
        Window chooser = WaitForChooser();
        ASSERT_NE(chooser, 0u);
        TypeLocation(chooser, root + "/" + test.typed);
        ASSERT_TRUE(child.Wait()) << "the dialog did not return; a refusal is on the screen: "
                                  << driver_.WindowsTitled(kTitleUtf8).size();
        const OpenOutcome& outcome = *child.Reported();
        EXPECT_EQ(outcome.returned, TRUE);
        EXPECT_EQ(outcome.error, 0u);
        const std::string name = outcome.name;
        // Must stop the test on failure, since substr below throws when the name is shorter than
        // the root and its slash.
        ASSERT_EQ(name.compare(0, root.size() + 1, root + "/"), 0) << name;
        EXPECT_TRUE(std::regex_match(name.substr(root.size() + 1), std::regex(test.taken))) << name;
        // The last slash is used rather than the root's length, because in the accented folder
        // case the file name starts after the folder's alias.
        EXPECT_EQ(outcome.file_offset, name.rfind('/') + 1);
        // The alias, turned back into a wide path, must name the file that was typed, not the
        // decoy beside it.
        EXPECT_EQ(std::string(outcome.wide_utf8), paths.front());
        EXPECT_TRUE(driver_.WindowsTitled(kTitleUtf8).empty()) << "the dialog stayed on the screen";
    }
}

// A path of exactly `length` bytes under the test's folder, in folders of at most 100 bytes.
std::string PathOfLength(const std::string& root, std::size_t length) {
    // `length` must exceed the root by at least 5, for a slash and ".avi", or the unsigned
    // subtractions wrap round. With a root of 20 bytes and a length of 259, two folders of 100
    // bring the path to 222, and a name of 36 completes it.
    constexpr std::size_t kLongestName = 100;
    constexpr std::size_t kShortestName = 10;
    std::string path = root;
    while (length - path.size() - 1 > kLongestName) {
        // The 2 is for the slashes before this folder and before the file name. Holding back
        // kShortestName keeps the last name long enough: with 105 bytes left the folder gets 94
        // and the name 10, where a folder of 100 would leave only 4.
        const std::size_t folder = std::min(kLongestName, length - path.size() - 2 - kShortestName);
        path += "/" + std::string(folder, 'd');
    }
    const std::size_t name = length - path.size() - 1;
    return path + "/" + std::string(name - 4, 'x') + ".avi";
}

TEST_F(OpenDialogTest, PathOf259BytesFitsAndOneMoreFailsWithTheSizeNeeded) {
    // The pair straddles the limit: 259 bytes and the closing zero fill 260, and one byte more no
    // longer fits.
    for (const std::size_t length : {std::size_t{259}, std::size_t{260}}) {
        SCOPED_TRACE(length);
        const std::string path = PathOfLength(folder_.Path(), length);
        ASSERT_EQ(path.size(), length);
        // AddFile takes a name relative to the folder, so the root and its slash are cut off.
        folder_.AddFile(path.substr(folder_.Path().size() + 1));
        auto child = Open();
        Window chooser = WaitForChooser();
        ASSERT_NE(chooser, 0u);
        TypeLocation(chooser, path);
        ASSERT_TRUE(child->Wait(std::chrono::seconds(30))) << "the dialog did not return";
        const OpenOutcome& outcome = *child->Reported();
        if (length < kNameBufferSize) {
            EXPECT_EQ(outcome.returned, TRUE);
            EXPECT_EQ(outcome.error, 0u);
            EXPECT_EQ(std::string(outcome.name), path);
        } else {
            EXPECT_EQ(outcome.returned, FALSE);
            EXPECT_EQ(outcome.error, static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
            // On this failure the buffer holds a number instead of a path, copied out as a WORD
            // because a char array need not be aligned for one. For 260 bytes it is 261, the
            // closing zero included.
            WORD needed = 0;
            std::memcpy(&needed, outcome.name, sizeof needed);
            EXPECT_EQ(needed, length + 1) << "the first two bytes tell the size needed";
        }
    }
}

TEST_F(OpenDialogTest, TheDialogIsOffTheScreenWhenTheCallReturnsThoughTheMainContextIsBusy) {
    folder_.AddFile("clip.avi");
    const std::string root = folder_.Path();
    DialogChild<ReturnSeen> child([root](ReturnSeen* seen) {
        BusyMainContext busy;
        // Local to the child, since the test needs only the one flag that says the clip was
        // chosen.
        OpenOutcome outcome;
        RunDialog(root, {}, &outcome);
        seen->returned = outcome.returned == TRUE;
        // Keeps the process, and with it any window it left behind, until the test has looked at
        // the screen.
        seen->WaitUntilLookedAt();
    });
    Window chooser = WaitForChooser();
    ASSERT_NE(chooser, 0u);
    TypeLocation(chooser, root + "/clip.avi");
    ASSERT_TRUE(WaitForReturn(child)) << "the dialog did not return the clip";
    EXPECT_TRUE(driver_.WaitUntilGone(chooser, std::chrono::seconds(3)))
        << "the dialog stayed on the screen after the call returned";
    // Set only after the look at the window. If an assertion above ends the test early, the
    // destructor of `child` kills the waiting process.
    child.Reported()->may_end = true;
    EXPECT_TRUE(child.Wait());
}

}  // namespace
}  // namespace dialog_tests
