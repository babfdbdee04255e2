// One opened media file: libavformat over our own reader, so that every blocking read can
// be given up (a release never waits on a read) and open errors keep their cause.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>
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

    // How the frames of video stream `index` are told apart, from its first packets.
    FrameTiming ProbeFrameTiming(int index) const;
    // Presentation times of every frame of video stream `index`, in its time base, as the
    // decoder stamps them (best effort): from the container's index where it lists every
    // frame (AVI, MP4 and MOV), else from reading every packet of the stream without
    // decoding. `timing` comes from ProbeFrameTiming and is corrected when the whole stream
    // says otherwise. False when the file cannot be read that way, or was aborted.
    // `use_index` false: always the scan (the tests hold the two against each other).
    // Where files joined end to end start their times again (guessed times only), `joins`
    // gets their parts, laid one after the other.
    bool VideoFrameTimes(int index, FrameTiming* timing, std::vector<std::int64_t>* times, bool use_index = true,
                         FrameTable::Joins* joins = nullptr) const;

private:
    enum class Opening {
        kFirst,         // probed, after the pictures of streams found late are measured
        kAgain,         // probed: the file is one a first opening measured
        kDemuxerOnly,   // not probed: the demuxer alone, for a look at the packets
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
    struct PacketTimes {
        std::vector<std::int64_t> pts, dts, pos;  // per packet, in decoding order (pos -1: not known)
        std::vector<bool> key;
        bool all_pts = true;
        bool dts_each_later = true;  // every packet has one, each after the last
    };
    // Reads the packets of stream `index` without decoding, all of them or the first
    // `limit`, on an opening of its own that gives up when this one is aborted; `as_stored`
    // takes only the times the file holds, none that the demuxer works out.
    bool ScanPackets(int index, bool as_stored, size_t limit, PacketTimes* out) const;
    // The guessed times of packets [first, last) of one part, and the delay they were given.
    static std::vector<std::int64_t> GuessedTimes(const PacketTimes& scanned, size_t first, size_t last,
                                                  std::int64_t* delay);
    static std::vector<std::int64_t> JoinedGuessedTimes(const PacketTimes& scanned, FrameTable::Joins* joins);
    bool IndexTimes(int index, FrameTiming timing, std::vector<std::int64_t>* times) const;
    // How many packets the decoder takes in after the first before its first frame comes
    // out; `fallback` when no frame comes out of the first packets.
    size_t FirstFrameDelay(int index, size_t fallback) const;
    // Decoding slots (in decoding order) to the stamps the decoder gives their frames.
    void AddDecoderDelay(int index, std::vector<std::int64_t>* slots) const;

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
