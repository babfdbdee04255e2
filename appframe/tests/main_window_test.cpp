// CreateMainWindow and the message loop.
#include "appframe.h"
#include "scripted.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using scripted::Outcome;
using scripted::Script;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// Logs the message number before passing the message on, so the log shows both that the procedure
// was reached and what the default handling then caused.
LRESULT CALLBACK TestWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    scripted::Note("proc " + std::to_string(message));
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Takes the script by value because it adds the procedure's name, without which the log could not
// show the pointer as the fixed text that the expected calls contain.
Outcome Create(Script script)
{
    script.Name(reinterpret_cast<const void*>(&TestWndProc), "TestWndProc");
    return scripted::RunBody(script, [] {
        // SW_SHOWMAXIMIZED is 3, and the expected ShowWindow(HWND#1,3) thereby checks that the
        // caller's show command is passed through.
        bool ok = CreateMainWindow(scripted::ModuleHandle(), SW_SHOWMAXIMIZED, "Pictorn 9", TestWndProc);
        // The second word compares the global with the scripted main window. After a failure both
        // are null, which reads "false main null"; success reads "true main".
        scripted::Note(std::string(ok ? "true" : "false") + (g_hWnd == scripted::MainWindow() ? " main" : " other") +
                       (g_hWnd == NULL ? " null" : ""));
        return 0;
    });
}

// 0x1003 is CS_BYTEALIGNCLIENT (0x1000) with CS_HREDRAW (2) and CS_VREDRAW (1); the 6 is
// COLOR_WINDOW + 1. The title serves as the class name, so it must match the class name in the
// creation call.
const char kRegister[] = "RegisterClassA({0x1003,TestWndProc,0,0,HINSTANCE#1,0,HCURSOR#1,6,0,\"Pictorn 9\"})";
// 0x00cf0000 is WS_OVERLAPPEDWINDOW, and -2147483648 is CW_USEDEFAULT (0x80000000) printed as a
// signed int.
const char kCreate[] =
    "CreateWindowExA(0x00000000,\"Pictorn 9\",\"Pictorn 9\",0x00cf0000,-2147483648,-2147483648,"
    "640,480,0,0,HINSTANCE#1,0)";

} // namespace

TEST(CreateMainWindow, RegistersCreatesAndShowsTheWindow)
{
    Outcome out = Create(Script());
    ASSERT_TRUE(out.finished) << out.abnormal;
    EXPECT_THAT(out.calls, ElementsAre("LoadCursorA(0,#32512)", kRegister, kCreate, "ShowWindow(HWND#1,3)",
                                       "UpdateWindow(HWND#1)", "note: true main"));
}

// A change to the script and the complete call list that must follow from it, including the
// closing note.
struct CreateCase {
    const char* name;
    std::function<void(Script&)> arrange;
    std::vector<std::string> calls;
};

class CreateMainWindowCase : public ::testing::TestWithParam<CreateCase> {};

TEST_P(CreateMainWindowCase, Result)
{
    Script script;
    GetParam().arrange(script);
    Outcome out = Create(script);
    ASSERT_TRUE(out.finished) << out.abnormal;
    EXPECT_THAT(out.calls, ElementsAreArray(GetParam().calls));
}

// Both failing cases end without ShowWindow or UpdateWindow. A missing cursor only puts 0 in the
// class record. In SizedWhileCreated the size 0x01b90270 packs height 441 (0x1b9) over width 624
// (0x270): 441 * 65536 + 624 = 28902000, as logged. That message reaches the procedure before
// CreateWindowExA returns, so before g_hWnd is assigned: a window procedure cannot count on the
// global yet.
INSTANTIATE_TEST_SUITE_P(
    All, CreateMainWindowCase,
    ::testing::Values(CreateCase{"ClassNotRegistered",
                                 [](Script& s) { s.Fail("RegisterClassA", 0); },
                                 {"LoadCursorA(0,#32512)", kRegister, "note: false main null"}},
                      // Without a window nothing could end the message loop: stage 1 fails.
                      CreateCase{"WindowNotCreated",
                                 [](Script& s) { s.Fail("CreateWindowExA", 0); },
                                 {"LoadCursorA(0,#32512)", kRegister, kCreate, "note: false main null"}},
                      CreateCase{"NoCursorIsNoFailure",
                                 [](Script& s) { s.Fail("LoadCursorA", 0); },
                                 {"LoadCursorA(0,#32512)",
                                  "RegisterClassA({0x1003,TestWndProc,0,0,HINSTANCE#1,0,0,6,0,\"Pictorn 9\"})", kCreate,
                                  "ShowWindow(HWND#1,3)", "UpdateWindow(HWND#1)", "note: true main"}},
                      CreateCase{
                          "SizedWhileCreated",
                          [](Script& s) { s.sent_on_create = {scripted::Message(WM_SIZE, SIZE_RESTORED, 0x01b90270)}; },
                          {"LoadCursorA(0,#32512)", kRegister, kCreate, "send(HWND#1,WM_SIZE,0,28902000)",
                           "note: proc 5", "DefWindowProcA(HWND#1,WM_SIZE,0,28902000)", "ShowWindow(HWND#1,3)",
                           "UpdateWindow(HWND#1)", "note: true main"}}),
    [](const ::testing::TestParamInfo<CreateCase>& info) { return std::string(info.param.name); });

// The list starts at the first GetMessageA, which leaves out the creation calls. Each message must
// be translated before it is dispatched, since TranslateMessage is what makes character messages
// out of key presses.
TEST(RunMessageLoop, TranslatesAndDispatchesEachMessageUntilTheQuitMessage)
{
    Script script;
    script.Name(reinterpret_cast<const void*>(&TestWndProc), "TestWndProc");
    // The second key press comes after WM_CLOSE on purpose: the window is destroyed by then, so
    // the message is still fetched, translated and dispatched, but no "proc 256" note follows it.
    script.messages = {scripted::Message(WM_KEYDOWN, 65, 1), scripted::Message(WM_CLOSE),
                       scripted::Message(WM_KEYDOWN, 66, 1)};
    script.sent_on_create = {};
    Outcome out = scripted::RunBody(script, [] {
        CreateMainWindow(scripted::ModuleHandle(), SW_SHOW, "Pictorn 9", TestWndProc);
        RunMessageLoop();
        return 0;
    });
    ASSERT_TRUE(out.finished) << out.abnormal;
    // The test's procedure passes WM_CLOSE on, which destroys the window but posts no quit:
    // the loop ends only when the queue runs dry.
    EXPECT_THAT(out.From("GetMessageA"),
                ElementsAre("GetMessageA(0,0,0)", "TranslateMessage(HWND#1,WM_KEYDOWN,65,1)",
                            "DispatchMessageA(HWND#1,WM_KEYDOWN,65,1)", "note: proc 256",
                            "DefWindowProcA(HWND#1,WM_KEYDOWN,65,1)", "GetMessageA(0,0,0)",
                            "TranslateMessage(HWND#1,WM_CLOSE,0,0)", "DispatchMessageA(HWND#1,WM_CLOSE,0,0)",
                            "note: proc 16", "DefWindowProcA(HWND#1,WM_CLOSE,0,0)", "send(HWND#1,WM_DESTROY,0,0)",
                            "note: proc 2", "DefWindowProcA(HWND#1,WM_DESTROY,0,0)", "GetMessageA(0,0,0)",
                            "TranslateMessage(HWND#1,WM_KEYDOWN,66,1)", "DispatchMessageA(HWND#1,WM_KEYDOWN,66,1)",
                            "GetMessageA(0,0,0)"));
}
