// Both dialogs over an owner window: transient for it, the owner taking no input while
// they run, and the owner's thread still serving its window (paints, posted messages).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "desktop_driver.h"
#include "dialog_child.h"
#include "temp_folder.h"
#include "video_dialog_record.h"
#include "win32_dialog.h"
#include "win32_user.h"
#include "window.h"

namespace dialog_tests {
namespace {

constexpr char kOwnerTitle[] = "Dialog owner";
// In the WM_APP range, which Win32 leaves to applications, so no system message can arrive with
// this number.
constexpr UINT kGraphEvent = WM_APP + 1;
constexpr int kPostGraphEvent = 1;
constexpr int kPostClose = 2;

// Written by the child while the test reads it from the parent process, and shared inside the
// child by two threads, hence the atomics. The start value -1 means not reported yet, which the
// test can tell from 0 and 1.
struct OwnerOutcome {
    std::atomic<unsigned long> owner_xid{0};
    std::atomic<int> paints{0};
    std::atomic<int> clicks{0};
    // A box for one request: the test fills it and the poster empties it. A second request stored
    // before the poster has looked would replace the first, so the test waits for the effect of
    // one before it asks for the next.
    std::atomic<int> post_request{0};
    std::atomic<int> posted_seen{0};
    std::atomic<int> enabled_when_posted{-1};
    std::atomic<int> enabled_after{-1};
    std::atomic<int> returned{-1};
};

OwnerOutcome* outcome_of_child = nullptr;  // the child's window procedure reports here

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        BeginPaint(hwnd, &paint);
        EndPaint(hwnd, &paint);
        ++outcome_of_child->paints;
        return 0;
    }
    case WM_LBUTTONDOWN: ++outcome_of_child->clicks; return 0;
    // WM_CLOSE goes to DefWindowProcA, which destroys the window; the quit message posted here
    // then ends the loop in RunOwnedDialog.
    case WM_DESTROY: PostQuitMessage(0); return 0;
    case kGraphEvent:
        // State first, counter second: the test waits for posted_seen to rise and then reads
        // enabled_when_posted, so the other order could let it read -1.
        outcome_of_child->enabled_when_posted = IsWindowEnabled(hwnd) ? 1 : 0;
        ++outcome_of_child->posted_seen;
        return 0;
    default: return DefWindowProcA(hwnd, message, wparam, lparam);
    }
}

using ShowDialog = int (*)(HWND owner, const std::string& folder);

int ShowFileDialog(HWND owner, const std::string& folder) {
    char name[MAX_PATH] = {};
    OPENFILENAMEA record = VideoDialogRecord(name, sizeof name, folder);
    record.hwndOwner = owner;
    return GetOpenFileNameA(&record);
}

int ShowMessageBox(HWND owner, const std::string&) { return MessageBoxA(owner, "owned", "Error", MB_OK); }

void RunOwnedDialog(OwnerOutcome* outcome, ShowDialog show, const std::string& folder) {
    // Must come before CreateWindowExA, which can already send messages to OwnerProc, and
    // OwnerProc has no other way to the record.
    outcome_of_child = outcome;
    WNDCLASSA window_class = {};
    window_class.lpfnWndProc = OwnerProc;
    window_class.lpszClassName = "DialogOwner";
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    if (RegisterClassA(&window_class) == 0) return;
    HWND owner = CreateWindowExA(0, "DialogOwner", kOwnerTitle, WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                                 nullptr, nullptr);
    if (owner == nullptr) return;
    ShowWindow(owner, SW_SHOW);
    UpdateWindow(owner);
    // Stored before the dialog is shown, so once the test has found the dialog the number is there
    // to compare with.
    outcome->owner_xid = platform::window::NativeWindowOf(owner);

    // Stands for the graph's streaming thread: posts to the window when the test asks.
    std::atomic<bool> done{false};
    // The call to show() holds the owner's thread until the dialog closes, so the messages have to
    // come from a second thread. PostMessageA only queues them; the loop that runs inside the
    // dialog has to dispatch them.
    std::thread poster([&] {
        while (!done) {
            // Reading and clearing in one step posts each request once and cannot wipe out one
            // stored in between.
            const int request = outcome->post_request.exchange(0);
            if (request == kPostGraphEvent) PostMessageA(owner, kGraphEvent, 0, 0);
            if (request == kPostClose) PostMessageA(owner, WM_CLOSE, 0, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    const int returned = show(owner, folder);
    // Stored before returned, because the test waits for returned to leave -1 and then reads
    // enabled_after.
    outcome->enabled_after = IsWindowEnabled(owner) ? 1 : 0;
    outcome->returned = returned;
    // On with the owner's own loop, until the test closes the window.
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    // The poster uses done, owner and outcome by reference, so it has to be stopped and joined
    // before this function's locals go.
    done = true;
    poster.join();
}

// The keys close the dialog and cancelled_result is what the call must then return: Escape gives
// FALSE from the file dialog, Return gives IDOK from the box.
struct OwnedCase {
    const char* what;
    ShowDialog show;
    const char* title;
    const char* cancel_keys;
    int cancelled_result;
};

TEST(OwnedDialogs, OwnerIsDisabledYetServedWhileTheDialogRuns) {
    RequireTool("xdotool", "xdotool");
    const OwnedCase cases[] = {
        {"file dialog", ShowFileDialog, kTitleUtf8, "Escape", FALSE},
        {"message box", ShowMessageBox, "Error", "Return", IDOK},
    };
    for (const OwnedCase& test : cases) {
        SCOPED_TRACE(test.what);
        DesktopDriver driver;
        TempFolder folder;
        const std::string root = folder.Path();
        const ShowDialog show = test.show;
        DialogChild<OwnerOutcome> child([show, root](OwnerOutcome* outcome) { RunOwnedDialog(outcome, show, root); });
        OwnerOutcome& outcome = *child.Reported();

        std::vector<Window> owners = driver.WaitForWindows(kOwnerTitle, 1);
        ASSERT_EQ(owners.size(), 1u) << "the owner window did not appear";
        std::vector<Window> dialogs = driver.WaitForWindows(test.title, 1);
        ASSERT_EQ(dialogs.size(), 1u) << "the dialog did not appear";
        ASSERT_NE(outcome.owner_xid.load(), 0u);
        EXPECT_EQ(driver.TransientFor(dialogs[0]), outcome.owner_xid.load());

        // Uncovering part of the owner makes the X server ask it to paint again.
        const int paints = outcome.paints;
        XClearArea(driver.XDisplay(), outcome.owner_xid, 0, 0, 0, 0, True);
        // Xlib buffers requests, and the wait below only reads a counter, so without the flush the
        // clear might never reach the server.
        XFlush(driver.XDisplay());
        EXPECT_TRUE(WaitFor([&] { return outcome.paints > paints; })) << "the owner did not repaint";

        outcome.post_request = kPostGraphEvent;
        EXPECT_TRUE(WaitFor([&] { return outcome.posted_seen > 0; })) << "a posted message was not dispatched";
        EXPECT_EQ(outcome.enabled_when_posted, 0) << "the owner was not disabled";

        int x, y, width, height;
        ASSERT_TRUE(driver.RootPosition(outcome.owner_xid, &x, &y, &width, &height));
        driver.Click(x + 10, y + 10);
        driver.Focus(dialogs[0]);
        driver.Keys(test.cancel_keys);
        ASSERT_TRUE(WaitFor([&] { return outcome.returned != -1; })) << "the dialog did not return";
        EXPECT_EQ(outcome.clicks, 0) << "the owner took a click while the dialog ran";
        EXPECT_EQ(outcome.returned, test.cancelled_result);
        EXPECT_EQ(outcome.enabled_after, 1) << "the owner was not enabled again";

        // The same click reaches the owner once the dialog is gone.
        driver.Click(x + 10, y + 10);
        // Exactly 1 also shows that the earlier click did not arrive late, and that the point does
        // lie on the owner, so the zero above was not a miss.
        EXPECT_TRUE(WaitFor([&] { return outcome.clicks == 1; })) << "the owner takes no clicks at all";
        outcome.post_request = kPostClose;
        EXPECT_TRUE(child.Wait()) << "the owner's loop did not end";
    }
}

struct SurvivalOutcome {
    std::atomic<unsigned long> window_xid{0};
    std::atomic<int> box_returned{-1};
    std::atomic<int> window_gone{0};
    std::atomic<int> survived{0};
    std::atomic<int> handler_kept{-1};
};

// The process-wide X error handler in place now.
XErrorHandler CurrentErrorHandler() {
    // Xlib has no call that only reads the handler, so another is set to get the old one back,
    // which is then restored at once. In between, Xlib's default handler is in place.
    XErrorHandler current = XSetErrorHandler(nullptr);
    XSetErrorHandler(current);
    return current;
}

// After GTK has started, the platform's X error handler is back in place, and X errors caused
// by our own windows do not end the process.
TEST(OwnedDialogs, ErrorsOfOurOwnWindowsDoNotEndTheProcessAfterGtkStarted) {
    RequireTool("xdotool", "xdotool");
    DesktopDriver driver;
    DialogChild<SurvivalOutcome> child([](SurvivalOutcome* outcome) {
        WNDCLASSA window_class = {};
        window_class.lpfnWndProc = DefWindowProcA;
        window_class.lpszClassName = "Doomed";
        if (RegisterClassA(&window_class) == 0) return;
        HWND window = CreateWindowExA(0, "Doomed", "Doomed", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                                      nullptr, nullptr);
        if (window == nullptr) return;
        ShowWindow(window, SW_SHOW);
        outcome->window_xid = platform::window::NativeWindowOf(window);
        // Taken before MessageBoxA starts GTK, as the handler to compare with afterwards.
        const XErrorHandler platform_handler = CurrentErrorHandler();
        outcome->box_returned = MessageBoxA(nullptr, "GTK has started", "Error", MB_OK);
        outcome->handler_kept = CurrentErrorHandler() == platform_handler ? 1 : 0;
        while (outcome->window_gone == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Requests for a window that someone else destroyed: each one an X error.
        SetWindowTextA(window, "still here");
        ShowWindow(window, SW_HIDE);
        ShowWindow(window, SW_SHOW);
        InvalidateRect(window, nullptr, TRUE);
        // X errors come back asynchronously. Twenty turns of 10 ms give them some 200 ms to arrive
        // and be handled before survived is set.
        for (int i = 0; i < 20; ++i) {
            platform::window::PumpPendingMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        outcome->survived = 1;
    });
    SurvivalOutcome& outcome = *child.Reported();
    std::vector<Window> boxes = driver.WaitForWindows("Error", 1);
    ASSERT_EQ(boxes.size(), 1u) << "the box did not appear";
    driver.Focus(boxes[0]);
    driver.Keys("Return");
    ASSERT_TRUE(WaitFor([&] { return outcome.box_returned == IDOK; })) << "the box did not return";

    ASSERT_NE(outcome.window_xid.load(), 0u);
    XDestroyWindow(driver.XDisplay(), outcome.window_xid);
    // Waits until the server has carried out the destruction, so window_gone is not raised while
    // the window still exists.
    XSync(driver.XDisplay(), False);
    outcome.window_gone = 1;
    EXPECT_TRUE(child.Wait()) << "the process ended on an X error";
    EXPECT_EQ(outcome.survived, 1);
    EXPECT_EQ(outcome.handler_kept, 1) << "GTK's X error handler is still in place of the platform's";
}

}  // namespace
}  // namespace dialog_tests
