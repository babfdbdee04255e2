// Every top-level window of a program carries the ICCCM WM_NAME beside _NET_WM_NAME, so
// that tools and window managers that read only the former (xdotool search --name, older
// taskbars, xwininfo) see it too, in any locale and with Japanese titles.
#include "keyboard.h"
#include "program_test.h"
#include "startup_failure.h"

namespace e2e {
namespace {

// "動画.avi": the renderer's own window is titled with the file's name.
const std::string kJapaneseClip = "\xe5\x8b\x95\xe7\x94\xbb.avi";

// Checks WM_NAME by two routes: read directly together with its property type, and through
// xdotool, as an outside tool sees it.
class WindowNames : public StartupFailure {
protected:
    // STRING holds Latin-1 text only, so a title with Japanese characters is expected as
    // COMPOUND_TEXT. The fatal assertion ends this helper alone; the calling test goes on.
    void ExpectIcccmName(WindowId window, const std::string& title, const std::string& type) {
        std::string found_type;
        std::optional<std::string> name = desktop_.IcccmName(window, &found_type);
        ASSERT_TRUE(name.has_value()) << "\"" << title << "\" has no WM_NAME";
        EXPECT_EQ(*name, title);
        EXPECT_EQ(found_type, type) << "WM_NAME of \"" << title << "\"";
    }

    void ExpectFoundByName(WindowId window, const std::string& title) {
        std::string found;
        RunTool({"xdotool", "search", "--name", title}, &found);
        // xdotool prints window ids in decimal, so the id is looked for as decimal text; further
        // matches beside it do no harm.
        EXPECT_NE(found.find(std::to_string(window)), std::string::npos)
            << "xdotool search --name does not find \"" << title << "\": " << found;
    }
};

TEST_F(WindowNames, DialogMainAndRendererWindowsInAnyLocale) {
    std::string clip = MakeClip(kJapaneseClip, ClipLayout{});
    for (const std::string locale : {"C", "ja_JP.UTF-8"}) {
        SCOPED_TRACE(locale);
        ASSERT_TRUE(LocaleInstalled(locale)) << "the locale " << locale << " is missing: scripts/setup.sh generates it";
        ASSERT_NO_FATAL_FAILURE(StartAndWaitForDialog({"", UsersLocale(locale)}));
        ExpectIcccmName(*dialog_, kDialogTitle, "COMPOUND_TEXT");
        ExpectFoundByName(*dialog_, kDialogTitle);
        if (!MainWindowTitle().empty()) {
            std::optional<WindowId> main = desktop_.FindByTitle(MainWindowTitle());
            ASSERT_TRUE(main.has_value());
            ExpectIcccmName(*main, MainWindowTitle(), "STRING");
        }
        ASSERT_NO_FATAL_FAILURE(ChooseInDialog(clip));
        // Without a main window the renderer's window is a top-level one and is checked here,
        // since it appears only once a clip is chosen.
        if (MainWindowTitle().empty()) {
            std::optional<WindowId> renderer = desktop_.WaitForTitle(kJapaneseClip, 10s);
            ASSERT_TRUE(renderer.has_value()) << "no video window titled with the clip's name";
            ExpectIcccmName(*renderer, kJapaneseClip, "COMPOUND_TEXT");
            ExpectFoundByName(*renderer, kJapaneseClip);
        }
        ASSERT_TRUE(program_.Running()) << program_.Describe();
        CloseProgram();
        ExpectCleanExit();
        // The next locale finds its windows by title, so this run's should be gone first. The
        // result is not examined: after 3 seconds the loop goes on regardless.
        PollFor(3s, [&] { return desktop_.ClientWindows().empty(); });
    }
}

TEST_F(WindowNames, ErrorBox) {
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForDialog({"", UsersLocale("C")}));
    // Escape cancels the dialog, and the program answers with its error box.
    ASSERT_TRUE(PressKey("Escape"));
    std::optional<WindowId> box = desktop_.WaitForTitle(kErrorCaption, 15s);
    ASSERT_TRUE(box.has_value()) << "no error box";
    ExpectIcccmName(*box, kErrorCaption, "STRING");
    ConfirmErrorBoxEndsProgram();
}

}  // namespace
}  // namespace e2e
