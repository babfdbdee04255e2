// The X server going away under each program, while it plays, while its file dialog is open
// and while its error box is: the program ends through its own teardown with exit code 0.
// Each case runs on a desktop of its own, which the test kills.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "frame_watch.h"
#include "keyboard.h"
#include "killable_display.h"
#include "program_test.h"

namespace e2e {
namespace {

enum class When { kPlaying, kDialogOpen, kErrorBoxOpen };

struct Case {
    const char* program;
    When when;
};

std::string Describe(const Case& c) {
    const char* when = c.when == When::kPlaying      ? "_Playing"
                       : c.when == When::kDialogOpen ? "_DialogOpen"
                                                     : "_ErrorBoxOpen";
    return std::string(c.program) + when;
}
std::string CaseName(const ::testing::TestParamInfo<Case>& info) { return Describe(info.param); }
void PrintTo(const Case& c, std::ostream* out) { *out << Describe(c); }

// The private desktop comes first, so that the program test's own connection is to it.
struct OnKillableDisplay {
    KillableDisplay display_;
};

class DisplayLoss : protected OnKillableDisplay, public ProgramTest, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override {
        ASSERT_EQ(display_.Problem(), "");
        ASSERT_NO_FATAL_FAILURE(UseProgram(GetParam().program));
        ASSERT_NO_FATAL_FAILURE(ProgramTest::SetUp());
        OutliveServer(desktop_);
    }

    // Some window of the program shows the clip's frames.
    bool Playing() {
        return PollFor(15s, [&] {
            for (WindowId w : desktop_.ClientWindows())
                if (desktop_.Viewable(w) && FrameShownIn(desktop_, w)) return true;
            return false;
        });
    }
};

TEST_P(DisplayLoss, TheProgramEndsThroughItsTeardownWithExitCodeZero) {
    ClipLayout layout;
    std::string clip = MakeClip("clip.avi", layout);
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForDialog());
    if (GetParam().when == When::kPlaying) {
        ASSERT_NO_FATAL_FAILURE(ChooseInDialog(clip));
        ASSERT_TRUE(Playing()) << "no window shows the clip's frames";
    }
    if (GetParam().when == When::kErrorBoxOpen) {
        ASSERT_TRUE(PressKey("Escape"));  // a cancel: the stage 3 box
        ASSERT_NE(ExpectErrorBox(kBuildFailedText), 0u);
    }

    display_.KillServer();
    ASSERT_NO_FATAL_FAILURE(ExpectCleanExit(20s));
    const std::string output = program_.LogTail(16000);
    for (const char* crash : {"XIO:", "Fatal IO error", "AddressSanitizer", "runtime error", "terminate called",
                              "Segmentation", "Aborted", "CRITICAL"}) {
        EXPECT_EQ(output.find(crash), std::string::npos) << "the program printed \"" << crash << "\":\n" << output;
    }
    // A dialog that the display took away is a failed stage 3, told where it still can be.
    if (GetParam().when == When::kDialogOpen) {
        EXPECT_NE(output.find(kBuildFailedText), std::string::npos) << "no stage 3 message:\n" << output;
    }
}

INSTANTIATE_TEST_SUITE_P(AllPrograms, DisplayLoss,
                         ::testing::Values(Case{"loopplayer", When::kPlaying}, Case{"windowplayer", When::kPlaying},
                                           Case{"framestepper", When::kPlaying}, Case{"loopplayer", When::kDialogOpen},
                                           Case{"windowplayer", When::kDialogOpen},
                                           Case{"framestepper", When::kDialogOpen},
                                           Case{"loopplayer", When::kErrorBoxOpen},
                                           Case{"windowplayer", When::kErrorBoxOpen},
                                           Case{"framestepper", When::kErrorBoxOpen}),
                         CaseName);

}  // namespace
}  // namespace e2e
