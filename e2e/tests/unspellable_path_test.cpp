// Each program started in a folder code page 932 cannot spell ("café"), as a European home
// folder is, choosing there by typing its name a clip whose name the code page cannot spell
// either: the clip plays, and loopplayer's renderer window shows the clip's real name, not the
// short alias the program held. A real file named like that alias lies beside it. The binary
// takes the three programs' paths as its arguments.
#include <gtest/gtest.h>

#include <filesystem>

#include "frame_watch.h"
#include "program_test.h"

namespace e2e {
namespace {

const std::string kAccentedFolder = "caf\xc3\xa9";
// Not a video: had the alias of the clip named it, the program would show its error box.
const std::string kDecoy = "MLLERS~1.AVI";

struct NameCase {
    const char* program;
    const char* window_title;  // the window that shows the clip; "" for the renderer's own
    const char* label;
    std::string clip;  // in the accented folder
};

const char* const kWindowTitles[][2] = {
    {"loopplayer", ""}, {"windowplayer", "Pictorn 2"}, {"framestepper", "Pictorn 3"}};
const std::pair<const char*, std::string> kNames[] = {
    {"German",
     "M\xc3\xbcller Stra\xc3\x9f"
     "e.avi"},
    {"Korean", "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4.avi"},
    {"Emoji", "\xf0\x9f\x8e\xac clip.avi"},
};

std::vector<NameCase> AllCases() {
    std::vector<NameCase> cases;
    for (const auto& program : kWindowTitles) {
        for (const auto& [label, clip] : kNames) cases.push_back({program[0], program[1], label, clip});
    }
    return cases;
}

void PrintTo(const NameCase& c, std::ostream* out) { *out << c.program << " " << c.label; }
std::string Name(const ::testing::TestParamInfo<NameCase>& info) {
    return std::string(info.param.program) + "_" + info.param.label;
}

class UnspellablePath : public ProgramTest, public ::testing::WithParamInterface<NameCase> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(UseProgram(GetParam().program));
        ProgramTest::SetUp();
    }
};

TEST_P(UnspellablePath, ClipChosenByNameInTheCurrentFolderPlaysUnderItsRealName) {
    ASSERT_TRUE(std::filesystem::create_directory(Folder() + "/" + kAccentedFolder));
    ClipLayout layout;
    MakeClip(kAccentedFolder + "/" + GetParam().clip, layout);
    ASSERT_TRUE(WriteFile(kAccentedFolder + "/" + kDecoy, "not a video\n"));
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForDialog({kAccentedFolder, {}}));
    // The bare name: the dialog opened on the current folder, which reached it as an alias.
    ASSERT_NO_FATAL_FAILURE(ChooseInDialog(GetParam().clip));

    std::optional<WindowId> window = WaitForVideoWindow(GetParam().window_title);
    ASSERT_TRUE(window.has_value()) << "no window shows the clip; an error box: "
                                    << desktop_.FindByTitle(kErrorCaption).has_value() << "; see "
                                    << SaveScreenshot("no-video");
    EXPECT_FALSE(desktop_.FindByTitle(kErrorCaption).has_value()) << "an error box beside the picture";
    FrameHistory history =
        WatchFrames(desktop_, *window, 15s, [](const FrameHistory& h) { return h.frames.size() >= 3; });
    EXPECT_GE(history.frames.size(), 3u) << "the clip does not play: " << history.Describe();
    if (std::string(GetParam().window_title).empty()) {
        const std::string title = desktop_.Title(*window);
        EXPECT_EQ(title, GetParam().clip)
            << "the renderer's window is titled \"" << title << "\", not after \"" << GetParam().clip << "\"";
    }

    CloseProgram();
    ExpectCleanExit(30s);
}

INSTANTIATE_TEST_SUITE_P(Programs, UnspellablePath, ::testing::ValuesIn(AllCases()), Name);

}  // namespace
}  // namespace e2e
