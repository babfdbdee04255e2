// One opened media file: libavformat over our own reader, so that every blocking read can
// be given up (a release never waits on a read) and open errors keep their cause.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform_api.h"

struct AVFormatContext;
struct AVIOContext;

namespace platform::media {

class MediaFile {
public:
    // Opens and probes `utf8_path`. Negative HRESULTs: the file is missing, unreadable or of
    // no format FFmpeg knows.
    static HRESULT Open(const std::string& utf8_path, std::unique_ptr<MediaFile>* out);
    ~MediaFile();
    MediaFile(const MediaFile&) = delete;
    MediaFile& operator=(const MediaFile&) = delete;

    AVFormatContext* Context() const { return context_; }
    const std::string& Path() const { return path_; }
    bool Seekable() const { return seekable_; }
    // Makes every read under way or to come fail at once. Any thread.
    void Abort() { aborted_ = true; }
    bool Aborted() const { return aborted_; }

    // 100 ns from the file's start (start_time subtracted) to its end; 0 when unknown.
    REFERENCE_TIME Duration() const;
    // The file's start in the time base of stream `index`.
    std::int64_t StartIn(int index) const;

    // Presentation times of every frame of video stream `index`, in its time base: from the
    // container's index where that is exact, else from reading every packet of the stream
    // without decoding. False when the file cannot be read that way. `guessed` tells that
    // some packets had no presentation time and the times were worked out from decoding
    // times (MPEG-PS).
    bool VideoFrameTimes(int index, std::vector<std::int64_t>* times, bool* guessed) const;

private:
    MediaFile() = default;
    static int Read(void* opaque, std::uint8_t* buf, int size);
    static std::int64_t Seek(void* opaque, std::int64_t offset, int whence);
    static int Interrupted(void* opaque);
    bool ExactIndexTimes(int index, std::vector<std::int64_t>* times) const;

    std::string path_;
    int fd_ = -1;
    bool seekable_ = false;
    std::atomic<bool> aborted_{false};
    AVIOContext* io_ = nullptr;
    AVFormatContext* context_ = nullptr;
};

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string PathToUtf8(const WCHAR* path);

}  // namespace platform::media
