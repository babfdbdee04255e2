// What follows when no video comes out of the start: the box "フィルタ・グラフの作成に失敗"
// captioned "Error", and after OK the end with exit code 0.
#pragma once

#include "keyboard.h"
#include "program_test.h"

namespace e2e {

class StartupFailure : public ProgramTest {
protected:
    // OK on the box ends the program with exit code 0; a windowed program's main window stays
    // on the screen until then.
    void ConfirmErrorBoxEndsProgram() {
        WindowId box = ExpectErrorBox(kBuildFailedText);
        ASSERT_NE(box, 0u);
        EXPECT_EQ(desktop_.TransientFor(box), 0u) << "the box has an owner window; it is shown without one";
        if (!MainWindowTitle().empty()) {
            std::optional<WindowId> main = desktop_.FindByTitle(MainWindowTitle());
            EXPECT_TRUE(main && desktop_.Viewable(*main)) << "the main window is gone while the box is shown";
        }
        desktop_.Activate(box);
        ASSERT_TRUE(desktop_.WaitActive(box, 5s)) << "the box does not take the focus";
        ASSERT_TRUE(PressKey("Return"));
        ExpectCleanExit();
    }
};

}  // namespace e2e
