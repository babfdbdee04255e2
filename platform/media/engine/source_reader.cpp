#include "engine/source_reader.h"

#include <algorithm>
#include <climits>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "media.h"
#include "log/media_log.h"
#include "file/media_time.h"
#include "graph/sample_grabber.h"
#include "convert/video_converter.h"

namespace platform::media {

namespace {

// Decoded frames waiting for their time; a few are enough to ride out a slow frame (the
// decoder's threads hold more in the making), and more than this many bytes of them only
// hold memory: four pictures for a 720p window, two of 1080p RGB24 or for a 4K window.
constexpr size_t kPictureQueue = 4;
constexpr size_t kPictureQueueBytes = 16 << 20;
constexpr size_t kFewestQueuedPictures = 2;
// Stepping frames: one being shown, one ready.
constexpr size_t kSteppingPictureQueue = 2;
// Pictures held besides the queue: the one being converted, the one decoded ahead, the
// grabber's, the scheduler's hand-over and the window's pending and shown ones.
constexpr size_t kPicturesBesideQueue = 6;

// The queue for pictures of `bytes` each.
size_t PlayingQueue(size_t bytes) {
    return std::clamp<size_t>(kPictureQueueBytes / std::max<size_t>(bytes, 1), kFewestQueuedPictures, kPictureQueue);
}
constexpr size_t kSoundQueue = 256;
// While the pictures queued wait for their time, the sound is read on this far past the
// newest (the sound device must have it before it is due), holding the video read with it up
// to the bounds below: sound further away in the file than that comes when it comes.
constexpr REFERENCE_TIME kSoundReadAhead = 5000000;  // 500 ms
constexpr size_t kHeldVideoPackets = 256;
constexpr size_t kHeldVideoBytes = 16 << 20;
// Seeks that land late back off by these many seconds; after the last, from the start.
constexpr int kBackoffSeconds[] = {0, 1, 3, 10};
constexpr int kBackoffAttempts = sizeof(kBackoffSeconds) / sizeof(kBackoffSeconds[0]);
// Then from the start: to the first frame's timestamp (exact where the file has an index),
// and last by opening the file afresh (MPEG-PS lands late by timestamp even there, and some
// files' indexes are wrong).
constexpr int kFirstFrameAttempt = kBackoffAttempts;
constexpr int kSeekAttempts = kBackoffAttempts + 2;

std::atomic<long long> seeks_made{0};

}  // namespace

long long SeekCount() { return seeks_made; }

SourceReader::SourceReader(EngineContext* context) : context_(*context), playback_(*context->playback) {
    if (playback_.HasVideo())
        converter_ = std::make_unique<VideoConverter>(
            playback_.video_format.width, playback_.video_format.height,
            PlayingQueue(static_cast<size_t>(playback_.video_format.stride) * playback_.video_format.height) +
                kPicturesBesideQueue);
}

SourceReader::~SourceReader() {
    if (thread_.joinable()) thread_.join();
}

void SourceReader::Start() { thread_ = std::thread(&SourceReader::ThreadMain, this); }

void SourceReader::ThreadMain() {
    for (;;) {
        Segment segment;
        {
            std::unique_lock<std::mutex> lock(context_.mutex);
            context_.source_wake.wait(lock, [this] {
                return context_.quit || (context_.pending && context_.state != State_Stopped);
            });
            if (context_.quit) return;
            segment = context_.segment;
            context_.pending = false;
            context_.source_can_continue = false;
            // What an older segment left in the queues goes; a step that decodes on keeps
            // the queues as they are.
            const size_t pictures = segment.frames_mode ? kSteppingPictureQueue : PlayingQueue(QueuedPictureBytes());
            if (segment.continues) {
                context_.pictures.Resize(pictures);
            } else {
                context_.pictures.Flush(pictures);
                context_.sound.Flush(kSoundQueue);
            }
        }
        RunSegment(segment);
    }
}

bool SourceReader::Seek(const Segment& segment, int* attempt) {
    Playback& p = playback_;
    AVFormatContext* context = p.ReadingContext();
    held_audio_.clear();
    held_video_.clear();
    held_video_bytes_ = 0;
    decoded_ahead_ = HeldFrame();
    ++seeks_made;
    int err = -1;
    if (p.HasVideo()) {
        // Where the segment's first picture lies, by its number where the frames are
        // counted, else by its time; a landing after it goes further back.
        int index = p.video_stream;
        const AVStream* stream = context->streams[index];
        const bool numbered = p.HasFrameTable();
        const std::int64_t first = numbered ? p.Frames()->TimeOf(0) : p.video_start;
        // Before the first picture, that picture is the one to land on.
        const std::int64_t target = std::max(
            first, numbered ? p.Frames()->TimeOf(segment.start_frame) : p.FromMediaTime(index, segment.start_time));
        // Where the segment's sound starts before the first picture, the sound is sought: in
        // the file it lies before that picture, which a seek by the picture would skip.
        const bool sound_first = segment.audio && p.ToMediaTime(index, first) > segment.start_time;
        landing_target_ = target;
        landing_tolerance_ = std::max<std::int64_t>(1, TicksFromUnits(p.video_format.average_frame_time, stream->time_base));
        reading_part_ = 0;
        if (*attempt < kBackoffAttempts) {
            std::int64_t back = TicksFromUnits(kBackoffSeconds[*attempt] * kUnitsPerSecond, stream->time_base);
            std::int64_t at = target - back;
            // Joined files repeat their times: a key frame found by its byte instead.
            const bool joined = numbered && p.Frames()->Joined();
            const std::int64_t key_pos = joined ? p.Frames()->KeyFrameAtOrBefore(at) : -1;
            if (*attempt == 0 && sound_first && !joined) {
                err = av_seek_frame(context, p.audio_stream, p.FromMediaTime(p.audio_stream, segment.start_time),
                                    AVSEEK_FLAG_BACKWARD);
            } else if (key_pos >= 0) {
                err = av_seek_frame(context, index, key_pos, AVSEEK_FLAG_BYTE);
                reading_part_ = p.Frames()->PartAt(key_pos);
            } else if (!joined && (*attempt == 0 || at > first)) {
                err = av_seek_frame(context, index, at, AVSEEK_FLAG_BACKWARD);
            } else {
                *attempt = kFirstFrameAttempt;
            }
        }
        if (err < 0 && *attempt <= kFirstFrameAttempt) {
            *attempt = kFirstFrameAttempt;
            err = numbered && p.Frames()->Joined() ? av_seek_frame(context, index, 0, AVSEEK_FLAG_BYTE)
                                                   : avformat_seek_file(context, index, INT64_MIN, first, first, 0);
        }
        if (err < 0 || *attempt > kFirstFrameAttempt) {
            *attempt = kSeekAttempts - 1;
            err = p.StartReadingAfresh() ? 0 : avformat_seek_file(context, index, INT64_MIN, first, first, 0);
        }
        landing_check_ = *attempt < kSeekAttempts - 1;
        if (*attempt > 0)
            MediaLog(LogLevel::kInfo, "the seek to %lld landed late: now %s", static_cast<long long>(target),
                     *attempt < kBackoffAttempts ? "further back" : "from the start");
    } else {
        int index = p.audio_stream;
        err = av_seek_frame(context, index, p.FromMediaTime(index, segment.start_time), AVSEEK_FLAG_BACKWARD);
        landing_check_ = false;
    }
    if (p.video_codec) avcodec_flush_buffers(p.video_codec);
    anchored_ = false;
    timed_ = false;
    last_number_ = -1;
    video_drained_ = false;
    video_ended_ = false;
    at_eof_ = false;
    return err >= 0;
}

bool SourceReader::SeekFurther(const Segment& segment, int* attempt) {
    ++*attempt;
    if (Seek(segment, attempt)) return true;
    FailSegment(segment, VFW_E_INVALID_FILE_FORMAT);
    return false;
}

void SourceReader::FailSegment(const Segment& segment, HRESULT hr) {
    // The file's end met while decoding ahead is the next step's to tell, which finds it at
    // its start: after this segment's completion, not racing it.
    if (decoding_ahead_ && PastTheFilesEnd()) return;
    {
        std::lock_guard<std::mutex> lock(context_.mutex);
        if (context_.Stale(segment.generation) || error_told_) return;
        error_told_ = true;
        // The decoder cannot go on from here: the next step seeks.
        context_.source_can_continue = false;
    }
    MediaLog(LogLevel::kError, "%s cannot be read any more: playback stops", playback_.file->Path().c_str());
    context_.events->Queue(EC_ERRORABORT, hr, 0);
}

bool SourceReader::PastTheFilesEnd() { return playback_.file->Shrunk(avio_tell(playback_.ReadingContext()->pb)); }

int SourceReader::ReadPacket(const Segment& segment, bool hold_video) {
    // A small file sits whole in the reader's buffer and is never read again: the file's end
    // is looked for at every packet, as a read from the file would meet it.
    if (PastTheFilesEnd()) {
        FailSegment(segment, VFW_E_INVALID_FILE_FORMAT);
        return -1;
    }
    AVPacket* packet = av_packet_alloc();
    if (!packet) return -1;
    int err = av_read_frame(playback_.ReadingContext(), packet);
    if (err < 0) {
        av_packet_free(&packet);
        if (err == AVERROR_EXIT || context_.quit) return -1;
        // The file itself failed, or was cut while it plays; what was read has been played.
        if (err == AVERROR(EIO) || playback_.file->Shrunk()) {
            FailSegment(segment, VFW_E_INVALID_FILE_FORMAT);
            return -1;
        }
        // The end, or a cut or broken tail: play what decoded.
        return 0;
    }
    if (packet->stream_index == playback_.audio_stream) {
        RouteAudio(segment, packet);
    } else if (packet->stream_index == playback_.video_stream && hold_video) {
        held_video_bytes_ += static_cast<size_t>(std::max(0, packet->size));
        held_video_.emplace_back(packet);
        return 1;
    } else if (packet->stream_index == playback_.video_stream) {
        SendVideo(segment, packet);
    }
    av_packet_free(&packet);
    return 1;
}

void SourceReader::SendVideo(const Segment& segment, AVPacket* packet) {
    // Frames before the target are decoded only when something after them needs them.
    std::int64_t target = playback_.HasFrameTable() ? playback_.Frames()->TimeOf(segment.start_frame) : 0;
    // Counting pictures on needs every one of them decoded.
    bool before = playback_.HasFrameTable() && playback_.frame_timing == FrameTiming::kPresentation &&
                  packet->pts != AV_NOPTS_VALUE &&
                  packet->pts < target;
    playback_.video_codec->skip_frame = before ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
    // Of files joined end to end, each picture carries the part it was read from: the
    // decoder hands it on with the picture, in the order pictures come out.
    if (playback_.HasFrameTable() && playback_.Frames()->Joined() && packet->pos >= 0)
        reading_part_ = playback_.Frames()->PartAt(packet->pos);
    playback_.video_codec->reordered_opaque = reading_part_;
    avcodec_send_packet(playback_.video_codec, packet);
}

void SourceReader::RouteAudio(const Segment& segment, AVPacket* packet) {
    if (!segment.audio || audio_done_) return;
    AVPacket* copy = av_packet_clone(packet);
    if (!copy) return;
    if (landing_check_) {
        held_audio_.emplace_back(copy);
        return;
    }
    std::int64_t ts = copy->pts != AV_NOPTS_VALUE ? copy->pts : copy->dts;
    const REFERENCE_TIME at = ts != AV_NOPTS_VALUE ? playback_.ToMediaTime(playback_.audio_stream, ts) : sound_read_to_;
    bool beyond = ts != AV_NOPTS_VALUE && at > segment.stop_time;
    {
        std::unique_lock<std::mutex> lock(context_.mutex);
        if (!context_.sound.Push(lock, segment.generation, {PacketPtr(copy), segment.start_time, segment.stop_time}))
            return;
    }
    sound_read_to_ = std::max(sound_read_to_, at);
    if (beyond) EndAudio(segment);
}

void SourceReader::EndAudio(const Segment& segment) {
    if (!segment.audio || audio_done_) return;
    audio_done_ = true;
    {
        std::lock_guard<std::mutex> lock(context_.mutex);
        if (context_.Stale(segment.generation)) return;
        context_.sound.PushLast(segment.generation, {nullptr, segment.start_time, segment.stop_time});
    }
}

int SourceReader::DecodeNext(const Segment& segment, AVFrame* frame) {
    AVCodecContext* codec = playback_.video_codec;
    for (;;) {
        if (video_drained_) return 0;
        int err = avcodec_receive_frame(codec, frame);
        if (err == 0) return 1;
        if (err == AVERROR_EOF) {
            video_drained_ = true;
            return 0;
        }
        // Broken pictures are left out; the stream goes on.
        if (context_.Stale(segment.generation)) return -1;
        if (!held_video_.empty()) {
            PacketPtr packet = std::move(held_video_.front());
            held_video_.pop_front();
            held_video_bytes_ -= std::min(held_video_bytes_, static_cast<size_t>(std::max(0, packet->size)));
            SendVideo(segment, packet.get());
            continue;
        }
        if (at_eof_) {
            // What the decoder still holds comes out after the end is told.
            if (video_ended_) {
                video_drained_ = true;
                return 0;
            }
            video_ended_ = true;
            avcodec_send_packet(codec, nullptr);
            continue;
        }
        int read = ReadPacket(segment);
        if (read < 0) return -1;
        if (read == 0) {
            at_eof_ = true;
            EndAudio(segment);
        }
    }
}

LONGLONG SourceReader::NumberOf(const AVFrame* decoded) {
    if (!playback_.HasFrameTable()) return ++last_number_;
    // A picture's own timestamp; where pictures may lack one, only that (the guesses from
    // decoding times are off after a seek), else the next number after the last picture's.
    // Where they may lack one, the parser hands some a neighbour's too (MPEG-PS): once one
    // picture is numbered, those that follow are counted on, as they are decoded.
    const FrameTable* frames = playback_.Frames();
    const bool guessed = playback_.frame_timing == FrameTiming::kGuessed;
    std::int64_t ts = guessed ? decoded->pts : FrameTimestamp(decoded);
    if (ts != AV_NOPTS_VALUE && !(guessed && anchored_)) {
        anchored_ = true;
        // Of joined files, on the line of the part its own packet was read from (ReadPacket).
        last_number_ = frames->Nearest(frames->OnLine(ts, decoded->reordered_opaque));
    } else if (anchored_) {
        ++last_number_;
    } else {
        return -1;
    }
    return last_number_;
}

bool SourceReader::ShownSize(int* width, int* height) const {
    return !playback_.grabber && playback_.video_renderer->ShownSize(width, height);
}

size_t SourceReader::QueuedPictureBytes() const {
    if (!converter_) return 0;  // no pictures
    int width = 0, height = 0;
    return ShownSize(&width, &height) ? static_cast<size_t>(ShownStride(width)) * height : converter_->FrameBytes();
}

bool SourceReader::ConvertFrame(const Segment& segment, AVFrame* decoded, LONGLONG index, VideoFrame* out) {
    // One conversion a frame: for the window alone it goes straight to the window's size.
    int shown_width = 0, shown_height = 0;
    const bool shown = ShownSize(&shown_width, &shown_height);
    auto pixels = shown ? converter_->ConvertShown(decoded, shown_width, shown_height) : converter_->Convert(decoded);
    if (!pixels) return false;
    if (shown) {
        out->layout = PixelLayout::kShown;
        out->shown_width = shown_width;
        out->shown_height = shown_height;
        out->shown_stride = ShownStride(shown_width);
    }
    int stream_index = playback_.video_stream;
    std::int64_t ts = FrameTimestamp(decoded);
    out->pixels = std::move(pixels);
    out->frame_number = index;
    out->generation = segment.generation;
    out->picture_width = decoded->width;
    out->picture_height = decoded->height;
    if (playback_.HasFrameTable()) {
        playback_.TimeOfFrame(index, &out->media_time);
    } else if (ts != AV_NOPTS_VALUE) {
        out->media_time = std::max<REFERENCE_TIME>(0, playback_.ToMediaTime(stream_index, ts));
    } else if (timed_) {
        // Not at the segment's start, which would make it and all like it late at once.
        out->media_time = last_picture_time_ + std::max<REFERENCE_TIME>(1, playback_.video_format.average_frame_time);
    } else {
        out->media_time = segment.start_time;
    }
    timed_ = true;
    last_picture_time_ = out->media_time;
    return true;
}

bool SourceReader::PushPicture(Generation generation, PictureItem picture) {
    std::unique_lock<std::mutex> lock(context_.mutex);
    return context_.pictures.Push(lock, generation, std::move(picture));
}

bool SourceReader::SoundWanted(const Segment& segment, REFERENCE_TIME picture_time) const {
    return segment.audio && !audio_done_ && !at_eof_ && !landing_check_ && held_video_.size() < kHeldVideoPackets &&
           held_video_bytes_ < kHeldVideoBytes && sound_read_to_ < picture_time + kSoundReadAhead;
}

bool SourceReader::PushPlayedPicture(const Segment& segment, PictureItem picture) {
    std::unique_lock<std::mutex> lock(context_.mutex);
    while (context_.pictures.Full() && !context_.Stale(segment.generation) &&
           SoundWanted(segment, picture.frame.media_time)) {
        lock.unlock();
        const int read = ReadPacket(segment, true);
        if (read < 0) return false;
        if (read == 0) {
            at_eof_ = true;
            EndAudio(segment);
        }
        lock.lock();
    }
    return context_.pictures.Push(lock, segment.generation, std::move(picture));
}

void SourceReader::RunSegment(const Segment& segment) {
    Playback& p = playback_;
    audio_done_ = !segment.audio;
    sound_read_to_ = segment.start_time - kSoundReadAhead;
    LONGLONG last_index = -1;        // of the last picture handed on
    REFERENCE_TIME last_time = 0;
    LONGLONG shown_through = -1;     // decoded pictures up to this one are already out
    // A rewind to where the last segment began: its first picture goes out before the seek.
    // (Not with a grabber, which must see every picture as decoded.)
    if (!segment.continues && !segment.frames_mode && segment.video && !p.grabber && rewind_picture_.valid &&
        rewind_picture_start_ == segment.start_time && rewind_picture_.index >= segment.start_frame &&
        rewind_picture_.index < segment.stop_frame) {
        PictureItem picture;
        picture.frame = rewind_picture_.frame;
        picture.frame.generation = segment.generation;
        picture.at_once = true;
        {
            std::lock_guard<std::mutex> lock(context_.mutex);
            if (context_.Stale(segment.generation)) return;
            context_.last_delivered = rewind_picture_.index;
        }
        if (!PushPicture(segment.generation, std::move(picture))) return;
        shown_through = last_index = rewind_picture_.index;
        last_time = rewind_picture_.frame.media_time;
    }
    int attempt = 0;  // of the seek, see Seek
    if (!segment.continues) {
        bool at_start = !first_run_done_ && segment.start_frame == 0 && segment.start_time == 0;
        if (!at_start) {
            if (!p.seekable) {
                // Nothing more can be read: the segment ends at once.
                video_drained_ = true;
                at_eof_ = true;
            } else if (!Seek(segment, &attempt)) {
                FailSegment(segment, VFW_E_INVALID_FILE_FORMAT);
                return;
            }
        }
    }
    first_run_done_ = true;
    // Every step and seek starts where the file still is: not even a frame decoded ahead
    // comes from past its end.
    if (PastTheFilesEnd()) {
        FailSegment(segment, VFW_E_INVALID_FILE_FORMAT);
        return;
    }

    AVFrame* decoded = av_frame_alloc();
    if (!decoded) return;
    bool video_done = !segment.video;
    bool superseded = false;
    while (!video_done) {
        LONGLONG index;
        VideoFrame frame;
        if (decoded_ahead_.valid) {
            index = decoded_ahead_.index;
            frame = decoded_ahead_.frame;
            frame.generation = segment.generation;
            decoded_ahead_.valid = false;
        } else {
            int got = DecodeNext(segment, decoded);
            if (got < 0) {
                superseded = true;
                break;
            }
            if (got == 0) {
                // Not one picture could be numbered before the end: the seek came too late.
                if (landing_check_ && attempt + 1 < kSeekAttempts) {
                    if (!SeekFurther(segment, &attempt)) {
                        superseded = true;
                        break;
                    }
                    continue;
                }
                break;
            }
            index = NumberOf(decoded);
            if (index < 0) {
                av_frame_unref(decoded);
                continue;
            }
            if (landing_check_) {
                // A demuxer that landed after the target (MPEG-PS lands a GOP late) is sent
                // back further; the frames it gave are of no use. Uncounted frames tell by
                // their time; one without a time cannot tell and is of no use either.
                const std::int64_t stamp = FrameTimestamp(decoded);
                if (!p.HasFrameTable() && stamp == AV_NOPTS_VALUE) {
                    av_frame_unref(decoded);
                    continue;
                }
                const bool late = p.HasFrameTable() ? index > segment.start_frame
                                                    : stamp > landing_target_ + landing_tolerance_;
                if (late && attempt + 1 < kSeekAttempts) {
                    av_frame_unref(decoded);
                    if (!SeekFurther(segment, &attempt)) {
                        superseded = true;
                        break;
                    }
                    continue;
                }
                landing_check_ = false;
                std::deque<PacketPtr> held;
                held.swap(held_audio_);
                for (PacketPtr& packet : held) RouteAudio(segment, packet.get());
            }
            if (index < segment.start_frame || index <= shown_through) {
                av_frame_unref(decoded);
                continue;
            }
            if (!p.HasFrameTable() && FrameTimestamp(decoded) != AV_NOPTS_VALUE) {
                // Uncounted frames keep to the segment by their times: those over before it
                // starts are left out, and it ends at the first one after its stop (unless it
                // plays to the end, which the container's length may put too early).
                const REFERENCE_TIME at = p.ToMediaTime(p.video_stream, FrameTimestamp(decoded));
                if (at + std::max<REFERENCE_TIME>(1, p.FrameDuration(index, at)) <= segment.start_time) {
                    av_frame_unref(decoded);
                    continue;
                }
                if (!segment.to_end && at > segment.stop_time) {
                    av_frame_unref(decoded);
                    break;
                }
            }
            bool converted = ConvertFrame(segment, decoded, index, &frame);
            av_frame_unref(decoded);
            if (!converted) continue;
        }
        if (index <= shown_through) continue;  // the rewind picture, already out
        if (index > segment.stop_frame) {
            decoded_ahead_ = {true, index, frame};
            break;
        }
        SampleGrabber::Grab grab = p.grabber ? p.grabber->Receive(frame) : SampleGrabber::Grab::kPass;
        if (grab == SampleGrabber::Grab::kRefuse) {
            decoded_ahead_ = {true, index, frame};
            break;
        }
        bool last = grab == SampleGrabber::Grab::kPassAndEnd || index >= segment.stop_frame;
        {
            std::lock_guard<std::mutex> lock(context_.mutex);
            if (context_.Stale(segment.generation)) {
                superseded = true;
                break;
            }
            context_.last_delivered = index;
            error_told_ = false;
            // Known before the end of stream goes out, so the step that follows the
            // completion finds the decoder ready to go on.
            if (last && !segment.audio) context_.source_can_continue = !video_drained_ && p.HasFrameTable();
        }
        const bool first = last_index < 0;
        PictureItem picture{frame};
        picture.at_once = first && !segment.frames_mode && frame.media_time > segment.start_time;
        if (!PushPlayedPicture(segment, std::move(picture))) {
            superseded = true;
            break;
        }
        if (first && !segment.continues && !segment.frames_mode) {
            // A copy of its own: held for long, a buffer of the converter's pool would leave
            // the pool one short and every picture would need a new one.
            rewind_picture_ = {true, index, frame};
            rewind_picture_.frame.pixels = CopyPixels(frame.pixels->Data(), frame.pixels->Size());
            rewind_picture_start_ = segment.start_time;
        }
        last_index = index;
        last_time = frame.media_time;
        if (last) video_done = true;
    }
    av_frame_free(&decoded);
    if (superseded) return;
    if (!video_done && !segment.audio) {
        std::lock_guard<std::mutex> lock(context_.mutex);
        if (!context_.Stale(segment.generation)) context_.source_can_continue = !video_drained_ && p.HasFrameTable() && decoded_ahead_.valid;
    }
    if (p.HasVideo()) {
        PictureItem end;
        end.frame.generation = segment.generation;
        end.end = true;
        // The segment ends when its last picture has had its time on the screen.
        if (last_index >= 0 && !segment.frames_mode) end.last_until = last_time + p.FrameDuration(last_index, last_time);
        if (!PushPicture(segment.generation, std::move(end))) return;
    }
    // The sound may run on past the last picture.
    while (!audio_done_) {
        if (at_eof_) {
            EndAudio(segment);
            break;
        }
        int read = ReadPacket(segment);
        if (read < 0) return;
        if (read == 0) {
            at_eof_ = true;
            EndAudio(segment);
        }
    }
    if (!segment.audio) DecodeAhead(segment);
}

void SourceReader::DecodeAhead(const Segment& segment) {
    // While the program looks at the frame just delivered, the next one is decoded, so a
    // step costs a hand-over instead of a decode.
    {
        std::lock_guard<std::mutex> lock(context_.mutex);
        if (!context_.source_can_continue || context_.Stale(segment.generation)) return;
    }
    if (decoded_ahead_.valid || video_drained_) return;
    AVFrame* decoded = av_frame_alloc();
    if (!decoded) return;
    decoding_ahead_ = true;
    while (!decoded_ahead_.valid) {
        int got = DecodeNext(segment, decoded);
        if (got <= 0) break;
        LONGLONG index = NumberOf(decoded);
        if (index < 0) {
            av_frame_unref(decoded);
            continue;
        }
        VideoFrame frame;
        if (ConvertFrame(segment, decoded, index, &frame)) decoded_ahead_ = {true, index, frame};
        av_frame_unref(decoded);
    }
    decoding_ahead_ = false;
    av_frame_free(&decoded);
    std::lock_guard<std::mutex> lock(context_.mutex);
    // A drained decoder with nothing in hand cannot go on.
    if (!decoded_ahead_.valid && video_drained_ && context_.generation == segment.generation) context_.source_can_continue = false;
}

}  // namespace platform::media
