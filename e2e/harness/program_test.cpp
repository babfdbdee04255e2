/*
 * Drives one program under test through its desktop windows, from launch to exit. The path comes
 * from process-wide state that SetProgramPath or UseProgram must fill before SetUp checks it.
 * StartAndWaitForDialog launches the program and remembers its dialog in dialog_, which
 * ChooseInDialog requires; then come the error box or the video window, and CloseProgram with
 * ExpectCleanExit. TearDown records a failure before it ends the program and waits for the windows
 * to go, since the next SetUp insists on an empty desktop.
 */
#include "program_test.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <locale.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>

#include "frame_watch.h"
#include "keyboard.h"
#include "text_match.h"

namespace e2e {

namespace {

std::string g_programPath;
std::map<std::string, std::string> g_programsByName;

std::string ArtifactFolder() {
    const char* dir = std::getenv("PICTORN_E2E_ARTIFACTS");
    std::string path = dir != nullptr && *dir != 0 ? dir : "/tmp/pictorn-e2e-artifacts";
    std::error_code ignored;
    std::filesystem::create_directories(path, ignored);
    return path;
}

}  // namespace

const std::string& ProgramPath() { return g_programPath; }

// Where each thread of a program that does not end is waiting; gdb is a debugging aid here,
// so its absence only says so.
std::string ThreadStacks(pid_t pid) {
    std::string stacks;
    // gdb's exit code alone does not discard its output: the advice to install it appears just
    // when the call failed and printed nothing.
    if (RunTool({"gdb", "-p", std::to_string(pid), "-batch", "-ex", "thread apply all bt"}, &stacks) != 0 &&
        stacks.empty()) {
        return "(install gdb to see where its threads wait)";
    }
    return "its threads:\n" + stacks;
}

std::string ProgramName() { return std::filesystem::path(g_programPath).filename().string(); }

// An empty result means there is no main window to look for, so StartAndWaitForDialog skips its
// checks on the dialog's owner.
std::string MainWindowTitle() {
    std::string name = ProgramName();
    if (name == "windowplayer") return "Pictorn 2";
    if (name == "framestepper") return "Pictorn 3";
    return "";
}

// A failed assertion here makes GoogleTest skip the test body but still run TearDown.
void ProgramTest::SetUp() {
    ASSERT_FALSE(ProgramPath().empty()) << "usage: the test binary takes the program's path as its argument";
    ASSERT_TRUE(desktop_.Connected()) << "no X display: run the test under tools/with-desktop --wm --sound";
    ASSERT_FALSE(Folder().empty()) << "cannot make a temporary folder under /tmp";
    ASSERT_TRUE(HaveCommand("xdotool"))
        << "xdotool is missing: install the Debian package 'xdotool' (scripts/setup.sh does)";
    ASSERT_TRUE(desktop_.ClientWindows().empty()) << "the desktop is not empty before the test:\n"
                                                  << desktop_.Describe();
}

void ProgramTest::TearDown() {
    if (HasFailure()) {
        std::string shot = SaveScreenshot("failure");
        std::cerr << "---- what was seen ----\n"
                  << "program: " << ProgramPath() << " in " << Folder() << ", " << program_.Describe() << "\n"
                  << "windows:\n"
                  << desktop_.Describe() << "screenshot: " << shot << "\n"
                  << "program output:\n"
                  << program_.LogTail() << "\n-----------------------\n";
    }
    // A program still running here has failed already; it must not disturb the next test.
    if (program_.Running()) {
        for (WindowId w : desktop_.ClientWindows()) desktop_.Close(w);
        // Closing the windows gets 3 s to work, then comes SIGKILL; the second Wait gives the
        // killed process time to end.
        if (!program_.Wait(3s)) kill(program_.Pid(), SIGKILL);
        program_.Wait(3s);
    }
    // Windows can outlast their process for a moment, and the next SetUp fails on any that remain.
    PollFor(3s, [&] { return desktop_.ClientWindows().empty(); });
}

std::string ProgramTest::MakeClip(const std::string& name, const ClipLayout& layout) {
    std::string path = Folder() + "/" + name;
    std::string problem = MakeCodedClip(path, layout);
    EXPECT_EQ(problem, "");
    return path;
}

std::string ProgramTest::SaveScreenshot(const std::string& what) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // For windowplayer, a test named Plays and `what` "failure" this gives
    // windowplayer-Plays-failure.png; outside a running test the middle part is "test".
    std::string name =
        ProgramName() + "-" + (info != nullptr ? std::string(info->name()) : "test") + "-" + what + ".png";
    std::string path = ArtifactFolder() + "/" + name;
    if (!SavePng(desktop_.CaptureScreen(), path)) return "(could not save " + path + ")";
    return path;
}

std::vector<std::string> UsersLocale(const std::string& locale) {
    // LC_ALL, the LC_ categories and LANGUAGE take precedence over LANG, so they are blanked for
    // LANG to decide.
    return {"LC_ALL=", "LC_CTYPE=", "LC_MESSAGES=", "LC_NUMERIC=", "LANGUAGE=", "LANG=" + locale};
}

bool LocaleInstalled(const std::string& locale) {
    // A separate locale object tries the name without changing the test process's own locale.
    locale_t probe = newlocale(LC_ALL_MASK, locale.c_str(), nullptr);
    if (probe == nullptr) return false;
    freelocale(probe);
    return true;
}

// The fatal assertions end just this method, so a caller wraps it in ASSERT_NO_FATAL_FAILURE to
// stop the test as well.
void ProgramTest::StartAndWaitForDialog(const StartOptions& options) {
    std::string folder = options.subfolder.empty() ? Folder() : Folder() + "/" + options.subfolder;
    ASSERT_TRUE(program_.Start(ProgramPath(), folder, logs_.Path() + "/program.log", options.environment))
        << "cannot start " << ProgramPath() << " in " << folder;
    dialog_ = desktop_.WaitForTitle(kDialogTitle, 20s);
    ASSERT_TRUE(dialog_.has_value()) << "no window titled \"" << kDialogTitle << "\" appeared; the program "
                                     << program_.Describe();
    std::string owner = MainWindowTitle();
    if (!owner.empty()) {
        // The dialog is modal to the main window, which is on the screen behind it.
        std::optional<WindowId> main = desktop_.FindByTitle(owner);
        ASSERT_TRUE(main.has_value()) << "no main window \"" << owner << "\" while the dialog is open";
        EXPECT_TRUE(desktop_.Viewable(*main));
        EXPECT_EQ(desktop_.TransientFor(*dialog_), *main) << "the dialog is not owned by \"" << owner << "\"";
    }
    desktop_.Activate(*dialog_);
    // The keys ChooseInDialog sends name no window, so the dialog must hold the focus before this
    // returns.
    ASSERT_TRUE(desktop_.WaitActive(*dialog_, 5s)) << "the dialog does not take the focus";
    // GTK fills the folder's list after mapping; keys before that may go nowhere.
    SleepFor(400ms);
}

void ProgramTest::ChooseInDialog(const std::string& path) {
    ASSERT_TRUE(dialog_.has_value());
    ASSERT_TRUE(PressKey("ctrl+l"));
    SleepFor(200ms);
    ASSERT_TRUE(TypeText(path));
    SleepFor(200ms);
    ASSERT_TRUE(PressKey("Return"));
    auto gone = [&] { return !desktop_.FindByTitle(kDialogTitle).has_value(); };
    // A loaded machine may still be completing the typed name when Return comes, and GTK
    // then takes the key for the completion: a person presses it once more.
    bool closed = PollFor(3s, gone);
    // Return is repeated only if the dialog is still up after 3 s; otherwise the key could land in
    // whatever window came next.
    if (!closed) {
        ASSERT_TRUE(PressKey("Return"));
        closed = PollFor(10s, gone);
    }
    ASSERT_TRUE(closed) << "the dialog did not take \"" << path << "\"";
}

WindowId ProgramTest::ExpectErrorBox(const std::string& text) {
    std::optional<WindowId> box = desktop_.WaitForTitle(kErrorCaption, 15s);
    EXPECT_TRUE(box.has_value()) << "no box captioned \"" << kErrorCaption << "\" appeared; the program "
                                 << program_.Describe();
    // The checks in this method are non-fatal because it returns a value; 0 stands for no box and
    // skips the search for the text.
    if (!box) return 0;
    EXPECT_EQ(MissingGlyphs(text), 0) << "the desktop's fonts lack Japanese glyphs: install fonts-ipafont-gothic";
    // The box draws its text once it is mapped and exposed.
    TextMatch found;
    // The area is read afresh on each try, so a box that moves or resizes is still captured;
    // `found` keeps the last match for the message below.
    PollFor(
        5s,
        [&] {
            std::optional<Rect> area = desktop_.ClientRect(*box);
            if (!area) return false;
            found = FindText(desktop_.Capture(*area), text);
            return found.score >= kTextScoreNeeded;
        },
        200ms);
    EXPECT_GE(found.score, kTextScoreNeeded)
        << "the box does not show \"" << text << "\" in real glyphs (best match " << found.score << " in " << found.font
        << "); see " << SaveScreenshot("error-box");
    return *box;
}

bool ProgramTest::SoundStreamPlaying() {
    std::string streams;
    // The short list has one line per stream, so output from a successful pactl means something is
    // playing; requiring exit code 0 keeps an error message from counting.
    return RunTool({"pactl", "list", "short", "sink-inputs"}, &streams) == 0 && !streams.empty();
}

void ProgramTest::CloseProgram() {
    std::string title = MainWindowTitle();
    for (WindowId w : desktop_.ClientWindows()) {
        // A windowed program gets the request just at its main window; without a known title each
        // client window gets it. Nothing here waits for the program to end.
        if (title.empty() || desktop_.Title(w) == title) desktop_.Close(w);
    }
}

void ProgramTest::ExpectCleanExit(std::chrono::milliseconds timeout) {
    std::optional<int> status = program_.Wait(timeout);
    // ThreadStacks runs only on a timeout, as GoogleTest evaluates the message just then, while
    // the process is still there for gdb to attach to.
    ASSERT_TRUE(status.has_value()) << "the program is still running after " << timeout.count() << " ms\n"
                                    << ThreadStacks(program_.Pid());
    // `status` is a raw wait status: an end by signal fails WIFEXITED, so it does not pass as exit
    // code 0.
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "the program ended with " << program_.Describe();
}

void SetProgramPath(const std::string& path) { g_programPath = path; }

void NoteProgramPaths(int argc, char** argv) {
    // Starts at 1 to pass over the test binary's own path. "/build/framestepper" is stored under
    // "framestepper"; of two paths with the same file name the later one wins.
    for (int i = 1; i < argc; ++i) g_programsByName[std::filesystem::path(argv[i]).filename().string()] = argv[i];
}

std::string ProgramPathNamed(const std::string& name) {
    auto found = g_programsByName.find(name);
    return found == g_programsByName.end() ? std::string() : found->second;
}

void ProgramTest::UseProgram(const std::string& name) {
    const std::string path = ProgramPathNamed(name);
    ASSERT_FALSE(path.empty()) << "usage: the test binary takes the paths of loopplayer, windowplayer and "
                                  "framestepper as its arguments; "
                               << name << " is not among them";
    SetProgramPath(path);
}

std::optional<WindowId> ProgramTest::WaitForVideoWindow(const std::string& title, std::chrono::milliseconds timeout) {
    return PollFor(timeout, [&]() -> std::optional<WindowId> {
        for (WindowId w : desktop_.ClientWindows()) {
            if (!desktop_.Viewable(w)) continue;
            // Without a title the search goes by content: FrameShownIn must find a frame in the
            // window.
            if (title.empty() ? FrameShownIn(desktop_, w).has_value() : desktop_.Title(w) == title) return w;
        }
        return std::nullopt;
    });
}

}  // namespace e2e
