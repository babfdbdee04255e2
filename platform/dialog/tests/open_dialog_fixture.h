// What the tests of the open-file dialog share: a dialog run in a child process over a
// folder of the test's own, and the ways a person works it.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "desktop_driver.h"
#include "dialog_child.h"
#include "kernel.h"
#include "platform_api.h"
#include "temp_folder.h"
#include "text_picture.h"
#include "video_dialog_record.h"
#include "win32_dialog.h"

namespace dialog_tests {

constexpr DWORD kNameBufferSize = MAX_PATH;

struct OpenOutcome {
    BOOL returned = -1;
    DWORD error = 0xDEADu;
    char name[kNameBufferSize + 1] = {};
    WORD file_offset = 0;
    WORD file_extension = 0;
    DWORD filter_index = 0;
    // The name as the caller hands it to a wide path call (MultiByteToWideChar, CP_ACP), in
    // UTF-8: made in the dialog's process, which alone knows the aliases it gave.
    char wide_utf8[4 * kNameBufferSize] = {};
};

struct DialogSetup {
    DWORD filter_index = 1;
    DWORD flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    bool titled = true;
};

inline void RunDialog(const std::string& folder, const DialogSetup& setup, OpenOutcome* outcome) {
    char name[kNameBufferSize] = {};
    OPENFILENAMEA record = VideoDialogRecord(name, sizeof name, folder);
    record.nFilterIndex = setup.filter_index;
    record.Flags = setup.flags;
    if (!setup.titled) record.lpstrTitle = nullptr;
    outcome->returned = GetOpenFileNameA(&record);
    outcome->error = CommDlgExtendedError();
    std::memcpy(outcome->name, name, sizeof name);
    outcome->file_offset = record.nFileOffset;
    outcome->file_extension = record.nFileExtension;
    outcome->filter_index = record.nFilterIndex;
    if (outcome->returned != TRUE) return;
    WCHAR wide[kNameBufferSize];
    if (MultiByteToWideChar(CP_ACP, 0, name, -1, wide, kNameBufferSize) == 0) return;
    const std::string utf8 = platform::kernel::Utf16ToUtf8(reinterpret_cast<const char16_t*>(wide));
    std::snprintf(outcome->wide_utf8, sizeof outcome->wide_utf8, "%s", utf8.c_str());
}

class OpenDialogTest : public ::testing::Test {
protected:
    void SetUp() override { RequireTool("xdotool", "xdotool"); }

    std::unique_ptr<DialogChild<OpenOutcome>> Open(const DialogSetup& setup = {}) {
        const std::string folder = folder_.Path();
        return std::make_unique<DialogChild<OpenOutcome>>(
            [folder, setup](OpenOutcome* outcome) { RunDialog(folder, setup, outcome); });
    }

    Window WaitForChooser() {
        std::vector<Window> windows = driver_.WaitForWindows(kTitleUtf8, 1);
        EXPECT_EQ(windows.size(), 1u) << "the file dialog did not appear";
        return windows.empty() ? 0 : windows.front();
    }

    void TypeLocation(Window chooser, const std::string& path) {
        driver_.Focus(chooser);
        driver_.Keys("ctrl+l");
        driver_.Type(path);
        // The entry looks the folder up as it is typed, and takes Return only after that.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        driver_.Keys("Return");
    }

    // After a refused name: the dialog's message over the chooser, which is still open.
    Window WaitForRefusal(Window chooser) {
        std::vector<Window> windows = driver_.WaitForWindows(kTitleUtf8, 2);
        EXPECT_EQ(windows.size(), 2u) << "no message about the refused name";
        for (Window window : windows) {
            if (window != chooser) {
                EXPECT_EQ(driver_.TransientFor(window), chooser) << "the message belongs to the dialog";
                return window;
            }
        }
        return 0;
    }

    DesktopDriver driver_;
    TempFolder folder_;
};

// Where a line of the dialog's text is on the screen, and how sure that is.
struct Found {
    double match = 0;
    int x = 0;
    int y = 0;
};

inline Found FindText(DesktopDriver& driver, Window window, const std::string& text) {
    const Picture screen = driver.Grab(window);
    const Picture line = RenderText(text, kGtkFont);
    Found found;
    found.match = BestMatch(screen, line, &found.x, &found.y);
    int left, top, width, height;
    driver.RootPosition(window, &left, &top, &width, &height);
    found.x += left + line.width / 2;
    found.y += top + line.height / 2;
    return found;
}

// A grab of `window` kept beside the test (a grey PGM in its working folder), for a failure
// to show what was on the screen. The file's name, or what went wrong.
inline std::string SaveGrab(DesktopDriver& driver, Window window, const std::string& name) {
    const Picture screen = driver.Grab(window);
    const std::string path = name + ".pgm";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return "(cannot write " + path + ")";
    std::fprintf(file, "P5\n%d %d\n255\n", screen.width, screen.height);
    std::fwrite(screen.gray.data(), 1, screen.gray.size(), file);
    std::fclose(file);
    return "see " + path;
}

}  // namespace dialog_tests
