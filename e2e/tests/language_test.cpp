// The programs in the user's language: GTK's buttons from its own translations and the
// platform's words in Japanese or English, as the locale says; the programs' own texts
// stay as they are.
#include <filesystem>

#include "keyboard.h"
#include "program_test.h"
#include "startup_failure.h"
#include "text_match.h"

namespace e2e {
namespace {

struct LocaleCase {
    std::string locale;
    std::string cancel;   // GTK's button
    std::string refusal;  // the platform's words for a file that is not there
};

const std::vector<LocaleCase> kLocaleCases = {
    {"ja_JP.UTF-8", "キャンセル", "見つかりません"},
    {"C.UTF-8", "Cancel", "not found"},
};

class UsersLanguage : public StartupFailure {
protected:
    void SetUp() override {
        StartupFailure::SetUp();
        for (const LocaleCase& test : kLocaleCases) {
            ASSERT_TRUE(LocaleInstalled(test.locale))
                << "the locale " << test.locale << " is missing: scripts/setup.sh generates it";
        }
    }

    TextMatch WaitForText(WindowId window, const std::string& text) {
        TextMatch found;
        PollFor(
            5s,
            [&] {
                std::optional<Rect> area = desktop_.ClientRect(window);
                if (!area) return false;
                found = FindText(desktop_.Capture(*area), text);
                return found.score >= kTextScoreNeeded;
            },
            300ms);
        return found;
    }

    // The dialog's message about a refused name: a second window with the dialog's title.
    std::optional<WindowId> WaitForRefusal() {
        return PollFor(10s, [&]() -> std::optional<WindowId> {
            for (WindowId w : desktop_.ClientWindows()) {
                if (w != *dialog_ && desktop_.Title(w) == kDialogTitle) return w;
            }
            return std::nullopt;
        });
    }
};

// A name typed in "café" that no file there has is refused: the user is told so in their
// language.
TEST_F(UsersLanguage, DialogAndRefusalSpeakIt) {
    const std::string accented = "caf\xc3\xa9";
    ASSERT_TRUE(std::filesystem::create_directory(Folder() + "/" + accented));
    MakeClip(accented + "/here.avi", ClipLayout{});
    for (const LocaleCase& test : kLocaleCases) {
        SCOPED_TRACE(test.locale);
        ASSERT_NO_FATAL_FAILURE(StartAndWaitForDialog({accented, UsersLocale(test.locale)}));
        TextMatch cancel = WaitForText(*dialog_, test.cancel);
        EXPECT_GE(cancel.score, kTextScoreNeeded)
            << "the dialog's button does not read \"" << test.cancel << "\" (best match " << cancel.score << "); see "
            << SaveScreenshot("dialog-" + test.locale);

        ASSERT_TRUE(PressKey("ctrl+l"));
        SleepFor(200ms);
        // The name alone: the dialog is in that folder, beside the clip.
        ASSERT_TRUE(TypeText("missing.avi"));
        SleepFor(400ms);
        ASSERT_TRUE(PressKey("Return"));
        std::optional<WindowId> refusal = WaitForRefusal();
        ASSERT_TRUE(refusal.has_value()) << "no message about the name; see " << SaveScreenshot("no-refusal");
        TextMatch words = WaitForText(*refusal, test.refusal);
        EXPECT_GE(words.score, kTextScoreNeeded)
            << "the message does not say \"" << test.refusal << "\" (best match " << words.score << "); see "
            << SaveScreenshot("refusal-" + test.locale);

        // Return closes the message; Escape then closes the location entry and the dialog.
        desktop_.Activate(*refusal);
        ASSERT_TRUE(desktop_.WaitActive(*refusal, 5s));
        ASSERT_TRUE(PressKey("Return"));
        bool cancelled = false;
        for (int press = 0; press < 4 && !cancelled; ++press) {
            SleepFor(300ms);
            ASSERT_TRUE(PressKey("Escape"));
            cancelled = PollFor(1500ms, [&] { return !desktop_.FindByTitle(kDialogTitle).has_value(); });
        }
        ASSERT_TRUE(cancelled) << "Escape does not close the dialog after the message";
        // The programs' own box keeps its Japanese text in either language.
        ConfirmErrorBoxEndsProgram();
        PollFor(3s, [&] { return desktop_.ClientWindows().empty(); });
    }
}

}  // namespace
}  // namespace e2e
