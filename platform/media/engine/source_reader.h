// The source thread: reads the file, positions it for each segment, decodes the video,
// numbers and converts its frames, offers each to the sample grabber and queues it for the
// video scheduler; routes the sound's packets to the audio decoder. The only thread that
// reads the file or touches the video decoder.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <thread>

#include "engine/engine_context.h"

struct AVFrame;
struct AVPacket;

namespace platform::media {

class VideoConverter;

class SourceReader {
public:
    explicit SourceReader(EngineContext* context);
    // Joins the thread: after the engine quit and woke every thread.
    ~SourceReader();
    SourceReader(const SourceReader&) = delete;
    SourceReader& operator=(const SourceReader&) = delete;

    void Start();

private:
    // A decoded and converted frame kept for later: one that lies beyond the segment that
    // decoded it (the next segment starts with it when it continues), or the rewind picture.
    struct HeldFrame {
        bool valid = false;
        LONGLONG index = 0;
        VideoFrame frame;
    };

    void ThreadMain();
    void RunSegment(const Segment& segment);
    // Positions the file for the segment, the further back the higher `attempt` (which a
    // seek that must go further at once moves on). False when the file could not be
    // positioned at all.
    bool Seek(const Segment& segment, int* attempt);
    // The next attempt after a landing too late; false (the segment failed) when the file
    // cannot be positioned.
    bool SeekFurther(const Segment& segment, int* attempt);
    // The file failed under the segment: it ends with EC_ERRORABORT instead of a completion,
    // told once until a picture is delivered again.
    void FailSegment(const Segment& segment, HRESULT hr);
    // The file no longer holds the bytes the reader goes on from (cut under it, or its disk
    // gone), however much of it the reader's buffer still holds.
    bool PastTheFilesEnd();
    // The next decoded video frame: 1 got one, 0 the stream is drained, -1 superseded or
    // broken.
    int DecodeNext(const Segment& segment, AVFrame* frame);
    // Reads one packet and routes it: 1 read, 0 end of file, -1 superseded or broken. With
    // `hold_video` a video packet waits in `held_video_` instead of going to the decoder.
    int ReadPacket(const Segment& segment, bool hold_video = false);
    void SendVideo(const Segment& segment, AVPacket* packet);
    void RouteAudio(const Segment& segment, AVPacket* packet);
    void EndAudio(const Segment& segment);
    // The frame number of a decoded picture; -1 when it cannot be told yet.
    LONGLONG NumberOf(const AVFrame* decoded);
    bool ConvertFrame(const Segment& segment, AVFrame* decoded, LONGLONG index, VideoFrame* out);
    // The size of the window's own pictures, where it takes them (no grabber needs RGB24).
    bool ShownSize(int* width, int* height) const;
    // The bytes of one picture the queue will hold while playing.
    size_t QueuedPictureBytes() const;
    bool PushPicture(Generation generation, PictureItem picture);
    // A picture of the segment's own: while the queue is full, the sound that lies beside
    // later pictures in the file is read on (see SoundWanted).
    bool PushPlayedPicture(const Segment& segment, PictureItem picture);
    // The sound wants reading ahead of the picture at `picture_time`, and may be.
    bool SoundWanted(const Segment& segment, REFERENCE_TIME picture_time) const;
    // While the program looks at the frame just delivered, the next one is decoded.
    void DecodeAhead(const Segment& segment);

    EngineContext& context_;
    Playback& playback_;
    std::thread thread_;

    // Source thread only.
    std::unique_ptr<VideoConverter> converter_;
    HeldFrame decoded_ahead_;
    // The rewind picture: the first picture of the last segment that began with a seek (or
    // at the file's start) while positions were times, and where that segment began.
    HeldFrame rewind_picture_;
    REFERENCE_TIME rewind_picture_start_ = 0;
    bool video_drained_ = false;  // the decoder gave out everything; a seek must follow
    bool at_eof_ = false;
    bool landing_check_ = false;
    // What the landing of the last seek is checked against: the target's timestamp, and
    // how far after it a first picture may start (one frame).
    std::int64_t landing_target_ = 0;
    std::int64_t landing_tolerance_ = 1;
    // Pictures without a timestamp of their own (MPEG-PS leaves them off reference frames)
    // are numbered on from the last one that had one.
    bool anchored_ = false;
    LONGLONG last_number_ = -1;
    // Of files joined end to end, the part the last video packet was read from.
    std::int64_t reading_part_ = 0;
    // Until the frame table is made, such pictures are timed a frame after the last one.
    bool timed_ = false;
    REFERENCE_TIME last_picture_time_ = 0;
    std::deque<PacketPtr> held_audio_;  // audio read before the landing of a seek was checked
    // Video read ahead of its decoding for the sound beside it (a program stream lays its
    // sound a few tenths of a second after the pictures of the same time), in file order, and
    // their bytes; the decoder takes them before it reads on.
    std::deque<PacketPtr> held_video_;
    size_t held_video_bytes_ = 0;
    // The media time of the last sound of the segment read; before any, a time before the
    // segment's start.
    REFERENCE_TIME sound_read_to_ = 0;
    bool video_ended_ = false;  // the decoder was told the file's end
    bool audio_done_ = false;
    bool first_run_done_ = false;
    bool error_told_ = false;
    bool decoding_ahead_ = false;  // see FailSegment
};

}  // namespace platform::media
