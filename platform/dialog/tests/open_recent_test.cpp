// The chosen file in the desktop's recent files, as the real system's dialog adds it to the
// recent documents; the list read from the disk after the dialog's process has ended.
#include "open_dialog_fixture.h"

#include <glib.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace dialog_tests {
namespace {

struct RecentCase {
    const char* what;
    std::string file;  // made in the folder, chosen by typing unless empty
    bool cancel;
    bool unwritable = false;  // the data folder is a file: the list cannot be stored
};

std::string UriOf(const std::string& path_utf8) {
    gchar* uri = g_filename_to_uri(path_utf8.c_str(), nullptr, nullptr);
    std::string text = uri != nullptr ? uri : "(no URI)";
    g_free(uri);
    return text;
}

std::string Contents(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(OpenDialogTest, AChosenFileIsAddedToTheRecentFilesAndACancelAddsNothing) {
    const std::vector<RecentCase> cases = {
        {"a video file", "clip.avi", false},
        {"a Japanese name, by its own name", "動画テスト.avi", false},
        {"a cancelled dialog", "clip.avi", true},
        {"a list that cannot be stored, which does not hold the dialog up", "clip.avi", false, true},
    };
    for (const RecentCase& test : cases) {
        SCOPED_TRACE(test.what);
        TempFolder home;
        TempFolder videos;
        const std::string chosen = videos.AddFile(test.file);
        std::string data_home = home.Path() + "/.local/share";
        if (test.unwritable) data_home = home.AddFile("share");
        else std::filesystem::create_directories(data_home);
        const std::string root = videos.Path();
        DialogChild<OpenOutcome> child([root, &home, &data_home](OpenOutcome* outcome) {
            setenv("HOME", home.Path().c_str(), 1);
            setenv("XDG_DATA_HOME", data_home.c_str(), 1);
            RunDialog(root, {}, outcome);
        });
        Window chooser = WaitForChooser();
        ASSERT_NE(chooser, 0u);
        if (test.cancel) {
            driver_.Focus(chooser);
            driver_.Keys("Escape");
        } else {
            TypeLocation(chooser, chosen);
        }
        // The process ends as soon as the call returns: no main loop runs after it.
        ASSERT_TRUE(child.Wait()) << "the dialog did not return";
        EXPECT_EQ(child.Reported()->returned, test.cancel ? FALSE : TRUE);
        const std::string recent = Contents(data_home + "/recently-used.xbel");
        if (test.unwritable) continue;
        if (test.cancel) {
            EXPECT_EQ(recent.find(UriOf(root)), std::string::npos) << recent;
        } else {
            EXPECT_NE(recent.find("href=\"" + UriOf(chosen) + "\""), std::string::npos)
                << "not in the recent files: " << UriOf(chosen) << "\n"
                << recent;
            EXPECT_NE(recent.find(" count=\"1\""), std::string::npos) << "one choice, counted once:\n" << recent;
        }
    }
}

}  // namespace
}  // namespace dialog_tests
