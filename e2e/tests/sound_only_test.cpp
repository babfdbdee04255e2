// A file of sound alone, as a music player's files come (an mp3, an mp3 in AVI, an m4a
// under All Files), with or without cover art. loopplayer and windowplayer play it, looping,
// under the renderer's window: the cover art where the file has one, else black; closing
// the window ends the program as with a video. framestepper steps through a video's frames
// and finds none: it shows the box, cover art or not, as for any file with no video stream.
#include <cstdio>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "program_test.h"
#include "startup_failure.h"

namespace e2e {
namespace {

constexpr int kToneSeconds = 2;
// The cover art's colour: far from black and from every grey.
constexpr Rgb kCoverColour{0x20, 0x80, 0xE0};
constexpr int kColourTolerance = 40;

struct SoundFile {
    const char* name;
    bool cover;  // carries a picture of kCoverColour as its cover art
};

void PrintTo(const SoundFile& file, std::ostream* out) { *out << file.name; }

const std::vector<SoundFile>& SoundFiles() {
    static const std::vector<SoundFile> files = {
        {"tone.mp3", false}, {"tone_in.avi", false}, {"tone.m4a", false}, {"covered.m4a", true}, {"covered.mp3", true},
    };
    return files;
}

// Makes `file` in `folder`; empty string on success, else what went wrong.
std::string MakeSoundFile(const std::string& folder, const SoundFile& file) {
    if (!HaveCommand("ffmpeg")) return "ffmpeg is missing: install the Debian package 'ffmpeg' (scripts/setup.sh does)";
    const std::string name = file.name;
    const std::string path = folder + "/" + name;
    const std::string extension = name.substr(name.find_last_of('.'));
    const std::string tone = "sine=frequency=440:sample_rate=44100:duration=" + std::to_string(kToneSeconds);
    const std::string codec = extension == ".m4a" ? "aac" : "libmp3lame";
    const std::string plain = file.cover ? folder + "/plain" + extension : path;
    std::string output;
    if (RunTool({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", tone, "-c:a", codec, plain}, &output) != 0)
        return "ffmpeg could not make " + plain + ": " + output;
    if (!file.cover) return "";
    const std::string cover = folder + "/cover.png";
    char colour[16];
    std::snprintf(colour, sizeof colour, "0x%02X%02X%02X", kCoverColour.r, kCoverColour.g, kCoverColour.b);
    if (RunTool({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                 std::string("color=c=") + colour + ":s=160x120", "-frames:v", "1", cover},
                &output) != 0)
        return "ffmpeg could not make " + cover + ": " + output;
    std::vector<std::string> argv = {"ffmpeg", "-loglevel", "error",          "-y",          "-i",   plain,
                                     "-i",     cover,       "-map",           "0",           "-map", "1",
                                     "-c",     "copy",      "-disposition:v", "attached_pic"};
    if (extension == ".mp3") argv.insert(argv.end(), {"-id3v2_version", "3"});
    argv.push_back(path);
    if (RunTool(argv, &output) != 0) return "ffmpeg could not make " + path + ": " + output;
    return "";
}

class SoundOnlyFile : public StartupFailure, public ::testing::WithParamInterface<SoundFile> {
protected:
    // The window the sound plays under: the renderer's own (titled with the file's name)
    // for loopplayer, the main window for windowplayer.
    std::optional<WindowId> WaitForSoundWindow(const std::string& title) {
        return PollFor(10s, [&]() -> std::optional<WindowId> {
            std::optional<WindowId> w = desktop_.FindByTitle(title);
            if (w && desktop_.Viewable(*w)) return w;
            return std::nullopt;
        });
    }

    // Whether the middle of the window's client area shows `colour` now.
    bool Shows(WindowId window, Rgb colour) {
        std::optional<Rect> area = desktop_.ClientRect(window);
        if (!area || area->width <= 0 || area->height <= 0) return false;
        Image image = desktop_.Capture(*area);
        return Distance(image.MeanAround(image.width / 2, image.height / 2, 4), colour) <= kColourTolerance;
    }
};

TEST_P(SoundOnlyFile, PlaysUnderItsCoverArtOrBlackUntilTheWindowIsClosed) {
    const SoundFile& file = GetParam();
    ASSERT_EQ(MakeSoundFile(Folder(), file), "");
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForDialog());
    ASSERT_NO_FATAL_FAILURE(ChooseInDialog(Folder() + "/" + file.name));
    if (ProgramName() == "framestepper") {
        // No video frame to step through: the box, as for any file with no video stream.
        ConfirmErrorBoxEndsProgram();
        return;
    }
    const std::string title = ProgramName() == "loopplayer" ? file.name : MainWindowTitle();
    std::optional<WindowId> window = WaitForSoundWindow(title);
    ASSERT_TRUE(window.has_value()) << "no window titled " << title << " is shown for the sound";
    EXPECT_FALSE(desktop_.FindByTitle(kErrorCaption).has_value()) << "an error box instead of the sound";
    const Rgb expected = file.cover ? kCoverColour : Rgb{0, 0, 0};
    EXPECT_TRUE(PollFor(10s, [&] { return Shows(*window, expected); }))
        << "the window does not show " << (file.cover ? "the cover art" : "black");
    EXPECT_TRUE(PollFor(5s, [&] { return SoundStreamPlaying(); })) << "no sound stream reaches the sound server";
    // Past the tone's end: it loops, and the window stays.
    std::this_thread::sleep_for(std::chrono::seconds(kToneSeconds + 1));
    EXPECT_TRUE(desktop_.Viewable(*window)) << "the window went away at the end of the sound";
    EXPECT_TRUE(PollFor(5s, [&] { return SoundStreamPlaying(); })) << "the sound does not play again";

    desktop_.Close(*window);
    ExpectCleanExit();
}

INSTANTIATE_TEST_SUITE_P(Files, SoundOnlyFile, ::testing::ValuesIn(SoundFiles()),
                         [](const ::testing::TestParamInfo<SoundFile>& info) {
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 if (c == '.') c = '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace e2e
