// The dialogs in the user's language: GTK's words from its catalogues, the platform's own
// in Japanese or English, and the rest of the locale as the program had it.
#include "open_dialog_fixture.h"

#include <locale.h>
#include <stdlib.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "win32_user.h"

namespace dialog_tests {
namespace {

constexpr std::size_t kLocaleNameSize = 64;

// What the child's locale was after its dialog, category by category.
struct LocaleOutcome {
    OpenOutcome open;
    int box_returned = -1;
    char ctype[kLocaleNameSize] = {};
    char messages[kLocaleNameSize] = {};
    char numeric[kLocaleNameSize] = {};
    char time[kLocaleNameSize] = {};
    char collate[kLocaleNameSize] = {};
};

void Record(int category, char* name) {
    const char* current = setlocale(category, nullptr);
    std::strncpy(name, current != nullptr ? current : "(none)", kLocaleNameSize - 1);
}

void RecordLocale(LocaleOutcome* outcome) {
    Record(LC_CTYPE, outcome->ctype);
    Record(LC_MESSAGES, outcome->messages);
    Record(LC_NUMERIC, outcome->numeric);
    Record(LC_TIME, outcome->time);
    Record(LC_COLLATE, outcome->collate);
}

// The environment a user of `locale` has, and nothing that would override it.
void EnterUsersLocale(const std::string& locale) {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LC_MESSAGES", "LC_NUMERIC", "LANGUAGE"}) unsetenv(name);
    setenv("LANG", locale.c_str(), 1);
}

struct LocaleCase {
    std::string locale;
    std::string cancel;         // GTK's button
    std::string refusal;        // a piece of the platform's words for a missing file
    std::string other_refusal;  // the same piece in the other language
    std::string caption;        // the platform's caption for a box given none
};

const std::vector<LocaleCase> kLocaleCases = {
    {"ja_JP.UTF-8", "キャンセル", "見つかりません", "not found", "エラー"},
    {"C.UTF-8", "Cancel", "not found", "見つかりません", "Error"},
};

class DialogLanguageTest : public OpenDialogTest {
protected:
    void SetUp() override {
        OpenDialogTest::SetUp();
        for (const LocaleCase& test : kLocaleCases) {
            locale_t probe = newlocale(LC_ALL_MASK, test.locale.c_str(), nullptr);
            if (probe == nullptr) {
                FAIL() << "the locale " << test.locale << " is missing: scripts/setup.sh generates it";
            }
            freelocale(probe);
        }
    }
};

TEST_F(DialogLanguageTest, ChooserAndRefusalSpeakTheUsersLanguage) {
    for (const LocaleCase& test : kLocaleCases) {
        SCOPED_TRACE(test.locale);
        TempFolder folder;
        const std::string root = folder.Path();
        const std::string locale = test.locale;
        DialogChild<LocaleOutcome> child([root, locale](LocaleOutcome* outcome) {
            EnterUsersLocale(locale);
            RunDialog(root, {}, &outcome->open);
            RecordLocale(outcome);
        });
        Window chooser = WaitForChooser();
        ASSERT_NE(chooser, 0u);
        Found cancel;
        EXPECT_TRUE(WaitFor([&] {
            cancel = FindText(driver_, chooser, test.cancel);
            return cancel.match > 0.95;
        })) << "GTK's button does not read "
            << test.cancel << ": " << cancel.match;

        TypeLocation(chooser, root + "/missing.avi");
        Window message = WaitForRefusal(chooser);
        ASSERT_NE(message, 0u);
        Found refusal;
        EXPECT_TRUE(WaitFor([&] {
            refusal = FindText(driver_, message, test.refusal);
            return refusal.match > 0.95;
        })) << "the refusal does not say \""
            << test.refusal << "\": " << refusal.match << "; " << SaveGrab(driver_, message, "refusal-" + locale);
        EXPECT_LT(FindText(driver_, message, test.other_refusal).match, 0.9) << "the refusal is in the other language";

        driver_.Focus(message);
        driver_.Keys("Return");
        EXPECT_TRUE(driver_.WaitUntilGone(message));
        driver_.Focus(chooser);
        driver_.Keys("Escape");  // GTK's first Escape only puts the location bar away
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        driver_.Keys("Escape");
        ASSERT_TRUE(child.Wait()) << "the dialog did not return";
        const LocaleOutcome& outcome = *child.Reported();
        EXPECT_EQ(outcome.open.returned, FALSE);
        // The text categories come from the environment; numbers and the rest stay C.
        EXPECT_STREQ(outcome.ctype, test.locale.c_str());
        EXPECT_STREQ(outcome.messages, test.locale.c_str());
        EXPECT_STREQ(outcome.numeric, "C");
        EXPECT_STREQ(outcome.time, "C");
        EXPECT_STREQ(outcome.collate, "C");
    }
}

TEST_F(DialogLanguageTest, BoxWithoutCaptionIsCaptionedInTheUsersLanguage) {
    for (const LocaleCase& test : kLocaleCases) {
        SCOPED_TRACE(test.locale);
        const std::string locale = test.locale;
        DialogChild<LocaleOutcome> child([locale](LocaleOutcome* outcome) {
            EnterUsersLocale(locale);
            outcome->box_returned = MessageBoxA(nullptr, "no caption", nullptr, MB_OK);
            RecordLocale(outcome);
        });
        std::vector<Window> boxes = driver_.WaitForWindows(test.caption, 1);
        ASSERT_EQ(boxes.size(), 1u) << "no box captioned " << test.caption;
        EXPECT_GT(FindText(driver_, boxes[0], "OK").match, 0.95) << "no OK button";
        driver_.Focus(boxes[0]);
        driver_.Keys("Return");
        ASSERT_TRUE(child.Wait()) << "the box did not return";
        EXPECT_EQ(child.Reported()->box_returned, IDOK);
        EXPECT_STREQ(child.Reported()->ctype, test.locale.c_str());
        EXPECT_STREQ(child.Reported()->numeric, "C");
    }
}

}  // namespace
}  // namespace dialog_tests
