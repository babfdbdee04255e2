// The source thread: reads the file, positions it for each segment, decodes the video,
// numbers and converts its frames, offers each to the sample grabber and queues it for the
// video scheduler; routes the sound's packets to the audio decoder. The only thread that
// reads the file or touches the video decoder.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <thread>

#include "convert/video_converter.h"
#include "engine/engine_context.h"
#include "engine/frame_numbering.h"
#include "engine/seek_landing.h"

struct AVFrame;
struct AVPacket;

namespace platform::media {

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
        DecodedPicture decoded;  // for the grabber, where there is one
    };

    // Of the segment under way: the last picture handed on and its time, and the pictures
    // already out (the rewind picture).
    struct Progress {
        LONGLONG last_index = -1;
        REFERENCE_TIME last_time = 0;
        LONGLONG shown_through = -1;
        bool queued = false;  // a picture went to the video scheduler
    };
    // What became of a decoded picture.
    enum class Sorted {
        kUse,   // the segment's: converted and handed on
        kSkip,  // of no use: the next one
        kLate,  // the seek landed late: seek further back
        kPast,  // past the segment's stop: the segment's pictures are over
    };
    enum class Next { kPicture, kEnd, kStop };  // kStop: superseded or the file failed
    enum class Handed {
        kMore,  // handed on; more follow
        kLast,  // handed on, the segment's last
        // Short of the segment's last: a picture past it or refused by the grabber (kept for
        // the next segment), or the stream ended.
        kShort,
        kStop,  // superseded or broken
    };

    void ThreadMain();
    void RunSegment(const Segment& segment);
    // The rewind picture goes out at once where the segment starts where it was taken; false
    // when the segment was superseded.
    bool SendRewindPicture(const Segment& segment, Progress* progress);
    // Positions the file for the segment unless it continues or the file is where it opened;
    // false (the segment failed) when it cannot be.
    bool Position(const Segment& segment);
    // The segment's pictures to the grabber and the scheduler: kLast when its last went out.
    Handed PlayVideo(const Segment& segment, Progress* progress);
    Next NextPicture(const Segment& segment, AVFrame* decoded, LONGLONG shown_through, HeldFrame* picture);
    Next DecodePicture(const Segment& segment, AVFrame* decoded, LONGLONG shown_through, HeldFrame* picture);
    // Numbers a decoded picture and judges by it the landing of the last seek and whether the
    // segment wants it.
    Sorted Sort(const Segment& segment, const AVFrame* decoded, LONGLONG shown_through, LONGLONG* index);
    Handed HandOn(const Segment& segment, const HeldFrame& picture, Progress* progress);
    // The sound read on to the segment's end; false when the file failed or the graph quits.
    bool RunOnSound(const Segment& segment);
    // Positions the file for the segment, as far back as its landing asks. False when the
    // file could not be positioned at all.
    bool Seek(const Segment& segment);
    bool SeekVideo(const Segment& segment);
    SeekLanding::Aim AimOf(const Segment& segment) const;
    // One way of positioning the file: FFmpeg's result (negative: it failed).
    int SeekBy(const SeekLanding::Move& move);
    // The next attempt after a landing too late; false (the segment failed) when the file
    // cannot be positioned.
    bool SeekFurther(const Segment& segment);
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
    // The renderer's pixels of the picture, where it wants them (RendererWantsPixels); false
    // when it does and they cannot be made.
    bool MakePixels(const Segment& segment, const AVFrame* decoded, VideoFrame* out);
    // Makes what the frame's takers need of it: the grabber the decoded picture itself, the
    // renderer its pixels (of a grabber's steps, only those the window has time to watch).
    bool ConvertFrame(const Segment& segment, AVFrame* decoded, LONGLONG index, HeldFrame* out);
    // The renderer's pixels for this frame (`shown`: made for its window): always while
    // playing; of a grabber's steps watched in a window, one a frame interval of the film.
    bool RendererWantsPixels(const Segment& segment, bool shown);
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
    // The segment's end to the video scheduler, or, for a step whose picture the watching
    // window did not take, straight to the graph; false when superseded.
    bool EndVideo(const Segment& segment, const Progress& progress);

    EngineContext& context_;
    Playback& playback_;
    std::thread thread_;

    // Source thread only.
    std::unique_ptr<VideoConverter> converter_;
    std::chrono::steady_clock::time_point watched_until_{};  // see RendererWantsPixels
    HeldFrame decoded_ahead_;
    // The rewind picture: the first picture of the last segment that began with a seek (or
    // at the file's start) while positions were times, and where that segment began.
    HeldFrame rewind_picture_;
    REFERENCE_TIME rewind_picture_start_ = 0;
    bool video_drained_ = false;  // the decoder gave out everything; a seek must follow
    bool at_eof_ = false;
    SeekLanding landing_;
    FrameNumbering numbering_;
    // Of files joined end to end, the part the last video packet was read from.
    std::int64_t reading_part_ = 0;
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
