// What every end-to-end test does: a private folder with the files it needs, the program
// started there, its dialog answered by keys, and on failure a record of what was on the
// screen (window list, screenshot, the program's output) for whoever looks next.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "clips.h"
#include "desktop.h"
#include "process.h"

namespace e2e {

using namespace std::chrono_literals;

// Texts the programs show, as the user reads them.
inline const std::string kDialogTitle = "動画ファイルを開く";
inline const std::string kErrorCaption = "Error";
inline const std::string kBuildFailedText = "フィルタ・グラフの作成に失敗";
inline const std::string kVideoFilterName = "動画ファイル";
// A real text in real glyphs scores about 0.9 and more; hex boxes or a wrong text stay far below.
inline constexpr double kTextScoreNeeded = 0.75;

// The program under test, as given on the test binary's command line.
const std::string& ProgramPath();
void SetProgramPath(const std::string& path);
// For a test binary that runs cases of each program: their paths by file name, noted from
// its command line, and the path of the one named (empty when the command line had none).
void NoteProgramPaths(int argc, char** argv);
std::string ProgramPathNamed(const std::string& name);
// "loopplayer", "windowplayer" or "framestepper": the program's file name.
std::string ProgramName();
// The main window's title of a windowed program; empty for loopplayer.
std::string MainWindowTitle();

// Where and how a program is started: a folder under the test's own ("" for that one) and
// changes to its environment (see ChildProcess::Start).
struct StartOptions {
    std::string subfolder;
    std::vector<std::string> environment;
};

// The environment of a user whose locale is `locale`, with nothing that overrides it.
std::vector<std::string> UsersLocale(const std::string& locale);
// Whether the C library can enter the locale; the tests that need one fail without it.
bool LocaleInstalled(const std::string& locale);

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    const std::string& Folder() const { return folder_.Path(); }
    bool WriteFile(const std::string& name, const std::string& contents) { return folder_.WriteFile(name, contents); }
    // Makes a coded clip in the folder; fails the test when it cannot.
    std::string MakeClip(const std::string& name, const ClipLayout& layout);

    // Starts the program in the folder and waits for its file dialog; the dialog is then
    // active and takes the keys.
    void StartAndWaitForDialog(const StartOptions& options = {});
    // Ctrl+L, the path, Return: the dialog closes.
    void ChooseInDialog(const std::string& path);
    // The error box: captioned "Error", the text in real glyphs. Returns its window.
    WindowId ExpectErrorBox(const std::string& text);
    // Closes the window whose closing ends the program: the main window, or in loopplayer
    // the renderer's.
    void CloseProgram();
    // Waits for the end of the program and expects exit code 0.
    void ExpectCleanExit(std::chrono::milliseconds timeout = 15s);
    // True while some program plays a stream into the desktop's sound server (the null sink).
    bool SoundStreamPlaying();
    // In a test binary for the three programs, before SetUp: makes the named one the
    // program under test; fails when the command line did not give its path.
    void UseProgram(const std::string& name);
    // The visible window titled `title` or, for "", one that shows a frame of the clip (the
    // renderer's own); nothing when none comes within the time.
    std::optional<WindowId> WaitForVideoWindow(const std::string& title, std::chrono::milliseconds timeout = 15s);
    // Saves a screenshot for the record and says where.
    std::string SaveScreenshot(const std::string& what);

    Desktop desktop_;
    ChildProcess program_;
    std::optional<WindowId> dialog_;

private:
    TempFolder folder_;
    TempFolder logs_;  // apart, so that the dialog shows the user's files only
};

}  // namespace e2e
