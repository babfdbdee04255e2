// One opened media file: libavformat over our own reader, so that every blocking read can
// be given up (a release never waits on a read) and open errors keep their cause.
#pragma once

#include <sys/types.h>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "file/asf_padding.h"
#include "file/frame_table.h"
#include "platform_api.h"

struct AVDictionary;
struct AVFormatContext;
struct AVIOContext;

namespace platform::media {

// How the frames of a video stream are told apart.
enum class FrameTiming {
    // Every packet has its presentation time.
    kPresentation,
    // Reference frames have none, but every packet has a decoding time one frame slot
    // after the last (AVI with B-frames): a frame is stamped with the decoding time of the
    // packet that brought it out of the decoder.
    kDecodeSlots,
    // Some packets have no time at all (MPEG-PS): times were worked out from decoding
    // times, and pictures without one are counted on from one that has it.
    kGuessed,
};

class MediaFile {
public:
    // Opens and probes `utf8_path`. Negative HRESULTs: the file is missing, unreadable or of
    // no format FFmpeg knows.
    static HRESULT Open(const std::string& utf8_path, std::unique_ptr<MediaFile>* out);
    // A second opening of `leader`'s file, which gives up whenever `leader` is aborted; what
    // the first opening measured of the file is not measured again.
    static HRESULT OpenAgain(const MediaFile& leader, std::unique_ptr<MediaFile>* out);
    // The same, for a look at the first packets alone: the demuxer's header, nothing probed,
    // so the streams' parameters are `leader`'s (and streams a header does not list come late).
    static HRESULT OpenPacketsAgain(const MediaFile& leader, std::unique_ptr<MediaFile>* out);
    // How many openings of files this process has made, of every kind above. A diagnostic, as
    // SeekCount is: a graph that plays through its one opening is meant to make no other.
    static long long OpeningCount();
    ~MediaFile();
    MediaFile(const MediaFile&) = delete;
    MediaFile& operator=(const MediaFile&) = delete;

    AVFormatContext* Context() const { return context_; }
    const std::string& Path() const { return path_; }
    bool Seekable() const { return seekable_; }
    // Makes every read under way or to come fail at once. Any thread.
    void Abort() { aborted_ = true; }
    bool Aborted() const { return aborted_ || (leader_ && leader_->aborted_); }
    // Gives up whenever `leader` is aborted too (a second opening of the same file).
    void FollowAborts(const MediaFile* leader) { leader_ = leader; }
    // The file is shorter than when it was opened (cut while it plays), or cannot be looked
    // at any more (its disk gone). Given the byte a reader goes on from, only when the file now
    // ends at or before it: what the reader's buffer still holds from there on is gone from
    // the file. Any thread.
    bool Shrunk(std::int64_t reading_at = INT64_MAX) const;

private:
    enum class Opening {
        kFirst,        // probed, after the pictures of streams found late are measured
        kAgain,        // probed: the file is one a first opening measured
        kDemuxerOnly,  // not probed: the demuxer alone, for a look at the packets
    };
    MediaFile() = default;
    static HRESULT OpenAs(const std::string& utf8_path, Opening opening, std::unique_ptr<MediaFile>* out);
    // Whether every video stream that the demuxer finds only while reading (MPEG-PS, FLV: no
    // header lists them) has a picture within the limits, by its parser, as far as probing
    // will read. Probing opens their decoders without the graph's limits: a header claiming a
    // huge picture would be allocated before anyone looks at it.
    bool LateStreamsFit() const;
    static int Read(void* opaque, std::uint8_t* buf, int size);
    static std::int64_t Seek(void* opaque, std::int64_t offset, int whence);
    static int Interrupted(void* opaque);
    static bool FindStreamInfo(AVFormatContext* context);
    static int RefuseNestedOpen(AVFormatContext* context, AVIOContext** pb, const char* url, int flags,
                                AVDictionary** options);

    std::string path_;
    int fd_ = -1;
    bool seekable_ = false;
    off_t size_at_open_ = 0;
    AsfPadding asf_padding_;
    std::atomic<bool> aborted_{false};
    const MediaFile* leader_ = nullptr;
    AVIOContext* io_ = nullptr;
    AVFormatContext* context_ = nullptr;
};

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string PathToUtf8(const WCHAR* path);

}  // namespace platform::media
