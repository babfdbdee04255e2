// The files the tests hand to the programs, made at test time in a temporary folder.
#pragma once

#include <string>

namespace e2e {

// How a made clip is laid out: its length in frames, its rate and its picture size.
struct ClipLayout {
    int frames = 20;
    int framesPerSecond = 10;
    int width = 320;
    int height = 240;
};

// A video clip with a sine tone, each frame drawn by DrawCodedFrame with its own index.
// Empty string on success, otherwise what went wrong (ffmpeg's words included).
std::string MakeCodedClip(const std::string& path, const ClipLayout& layout);

// Sound and no video: a sine tone of `seconds`, coded as the file name's extension says
// (".wav" plain samples, ".mp3" MPEG audio). Empty string on success, as above.
std::string MakeSoundOnlyClip(const std::string& path, int seconds);

// A folder of its own under /tmp, removed again by the destructor.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& Path() const { return path_; }
    // Writes a small file; false when it cannot.
    bool WriteFile(const std::string& name, const std::string& contents) const;

private:
    std::string path_;
};

}  // namespace e2e
