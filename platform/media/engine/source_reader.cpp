#include "engine/source_reader.h"

#include <pthread.h>

#include <algorithm>
#include <optional>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "convert/video_converter.h"
#include "engine/picture_budget.h"
#include "file/media_time.h"
#include "graph/sample_grabber.h"
#include "log/media_log.h"
#include "media.h"

namespace platform::media {

namespace {

constexpr size_t kSoundQueue = 256;
// While the pictures queued wait for their time, the sound is read on this far past the
// newest (the sound device must have it before it is due), holding the video read with it up
// to the bounds below: sound further away in the file than that comes when it comes.
constexpr REFERENCE_TIME kSoundReadAhead = 5000000;  // 500 ms
constexpr size_t kHeldVideoPackets = 256;
constexpr size_t kHeldVideoBytes = 16 << 20;
// A grabber's steps are watched at the film's rate, but no faster than a screen shows and,
// whatever the film says, never slower than five pictures a second.
constexpr REFERENCE_TIME kFastestWatch = kUnitsPerSecond / 60;
constexpr REFERENCE_TIME kSlowestWatch = kUnitsPerSecond / 5;

}  // namespace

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
    pthread_setname_np(pthread_self(), "pictorn-reader");
    for (;;) {
        Segment segment;
        {
            std::unique_lock<std::mutex> lock(context_.mutex);
            context_.source_wake.wait(
                lock, [this] { return context_.quit || (context_.pending && context_.state != State_Stopped); });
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

LONGLONG SourceReader::NumberOf(const AVFrame* decoded) {
    // Of joined files, on the line of the part its own packet was read from (ReadPacket).
    return numbering_.Number(playback_.HasFrameTable() ? playback_.Frames() : nullptr, playback_.frame_timing,
                             {decoded->pts, FrameTimestamp(decoded), decoded->reordered_opaque});
}

bool SourceReader::ShownSize(int* width, int* height) const {
    // The grabber keeps the decoded picture and makes its own RGB24: the renderer's pictures
    // are the window's, where it takes them.
    return playback_.video_renderer->ShownSize(width, height);
}

bool SourceReader::RendererWantsPixels(const Segment& segment, bool shown) {
    // A renderer that takes RGB24 may look at every picture; a window that takes its own
    // draws watched steps no faster than the film's rate, and is made no more.
    if (!segment.video_watch_only || !shown) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now < watched_until_) return false;
    const REFERENCE_TIME interval = std::clamp(playback_.video_format.average_frame_time, kFastestWatch, kSlowestWatch);
    watched_until_ = now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                               std::chrono::duration<REFERENCE_TIME, std::ratio<1, kUnitsPerSecond>>(interval));
    return true;
}

size_t SourceReader::QueuedPictureBytes() const {
    if (!converter_) return 0;  // no pictures
    int width = 0, height = 0;
    return ShownSize(&width, &height) ? static_cast<size_t>(ShownStride(width)) * height : converter_->FrameBytes();
}

bool SourceReader::MakePixels(const Segment& segment, const AVFrame* decoded, VideoFrame* out) {
    // One conversion a frame: for a window that takes them, straight to the window's size.
    int shown_width = 0, shown_height = 0;
    const bool shown = ShownSize(&shown_width, &shown_height);
    if (!RendererWantsPixels(segment, shown)) return true;
    auto pixels = shown ? converter_->ConvertShown(decoded, shown_width, shown_height) : converter_->Convert(decoded);
    if (!pixels) return false;
    out->layout = shown ? PixelLayout::kWindowReady : PixelLayout::kRgb24;
    out->shown_width = shown ? shown_width : 0;
    out->shown_height = shown ? shown_height : 0;
    out->shown_stride = shown ? ShownStride(shown_width) : 0;
    out->pixels = std::move(pixels);
    return true;
}

bool SourceReader::ConvertFrame(const Segment& segment, AVFrame* decoded, LONGLONG index, HeldFrame* held) {
    if (playback_.grabber) {
        // The grabber converts the picture itself, into the program's memory, when asked.
        if (!converter_->CanConvert(decoded)) return false;
        held->decoded = KeepDecoded(decoded);
        if (!held->decoded) return false;
    }
    VideoFrame* out = &held->frame;
    if (!MakePixels(segment, decoded, out)) return false;
    held->valid = true;
    held->index = index;
    int stream_index = playback_.video_stream;
    std::int64_t ts = FrameTimestamp(decoded);
    out->frame_number = index;
    out->generation = segment.generation;
    out->picture_width = decoded->width;
    out->picture_height = decoded->height;
    std::optional<REFERENCE_TIME> known;
    if (playback_.HasFrameTable()) {
        REFERENCE_TIME listed = 0;
        playback_.TimeOfFrame(index, &listed);
        known = listed;
    } else if (ts != AV_NOPTS_VALUE) {
        known = std::max<REFERENCE_TIME>(0, playback_.ToMediaTime(stream_index, ts));
    }
    out->media_time = numbering_.Time(known, playback_.video_format.average_frame_time, segment.start_time);
    return true;
}

bool SourceReader::PushPicture(Generation generation, PictureItem picture) {
    std::unique_lock<std::mutex> lock(context_.mutex);
    return context_.pictures.Push(lock, generation, std::move(picture));
}

bool SourceReader::SoundWanted(const Segment& segment, REFERENCE_TIME picture_time) const {
    return segment.audio && !audio_done_ && !at_eof_ && !landing_.Judging() && held_video_.size() < kHeldVideoPackets &&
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

bool SourceReader::SendRewindPicture(const Segment& segment, Progress* progress) {
    // A rewind to where the last segment began: its first picture goes out before the seek.
    // (Not with a grabber, which must see every picture as decoded.)
    if (segment.continues || segment.frames_mode || !segment.video || playback_.grabber || !rewind_picture_.valid ||
        rewind_picture_start_ != segment.start_time || rewind_picture_.index < segment.start_frame ||
        rewind_picture_.index >= segment.stop_frame)
        return true;
    PictureItem picture;
    picture.frame = rewind_picture_.frame;
    picture.frame.generation = segment.generation;
    picture.at_once = true;
    {
        std::lock_guard<std::mutex> lock(context_.mutex);
        if (context_.Stale(segment.generation)) return false;
        context_.last_delivered = rewind_picture_.index;
    }
    if (!PushPicture(segment.generation, std::move(picture))) return false;
    progress->shown_through = progress->last_index = rewind_picture_.index;
    progress->last_time = rewind_picture_.frame.media_time;
    return true;
}

SourceReader::Sorted SourceReader::Sort(const Segment& segment, const AVFrame* decoded, LONGLONG shown_through,
                                        LONGLONG* index) {
    const Playback& p = playback_;
    *index = NumberOf(decoded);
    if (*index < 0) return Sorted::kSkip;
    const std::int64_t stamp = FrameTimestamp(decoded);
    if (landing_.Judging()) {
        // A demuxer that landed after the target (MPEG-PS lands a GOP late) is sent back
        // further; the frames it gave are of no use. Uncounted frames tell by their time; one
        // without a time cannot tell and is of no use either.
        switch (landing_.Judge(*index, stamp, segment.start_frame, p.HasFrameTable())) {
        case SeekLanding::Verdict::kUntold: return Sorted::kSkip;
        case SeekLanding::Verdict::kLate: return Sorted::kLate;
        case SeekLanding::Verdict::kLanded:
            for (PacketPtr& packet : landing_.ReleaseSound()) RouteAudio(segment, packet.get());
            break;
        }
    }
    if (*index < segment.start_frame || *index <= shown_through) return Sorted::kSkip;
    if (!p.HasFrameTable() && stamp != AV_NOPTS_VALUE) {
        // Uncounted frames keep to the segment by their times: those over before it starts
        // are left out, and it ends at the first one after its stop (unless it plays to the
        // end, which the container's length may put too early).
        const REFERENCE_TIME at = p.ToMediaTime(p.video_stream, stamp);
        if (at + std::max<REFERENCE_TIME>(1, p.FrameDuration(*index, at)) <= segment.start_time) return Sorted::kSkip;
        if (!segment.to_end && at > segment.stop_time) return Sorted::kPast;
    }
    return Sorted::kUse;
}

SourceReader::Next SourceReader::DecodePicture(const Segment& segment, AVFrame* decoded, LONGLONG shown_through,
                                               HeldFrame* picture) {
    for (;;) {
        const int got = DecodeNext(segment, decoded);
        if (got < 0) return Next::kStop;
        if (got == 0) {
            // Not one picture could be numbered before the end: the seek came too late.
            if (!landing_.CanGoFurther()) return Next::kEnd;
            if (!SeekFurther(segment)) return Next::kStop;
            continue;
        }
        LONGLONG index = 0;
        Sorted sorted = Sort(segment, decoded, shown_through, &index);
        if (sorted == Sorted::kUse && !ConvertFrame(segment, decoded, index, picture)) sorted = Sorted::kSkip;
        av_frame_unref(decoded);
        switch (sorted) {
        case Sorted::kUse: return Next::kPicture;
        case Sorted::kSkip: break;
        case Sorted::kLate:
            if (!SeekFurther(segment)) return Next::kStop;
            break;
        case Sorted::kPast: return Next::kEnd;
        }
    }
}

SourceReader::Next SourceReader::NextPicture(const Segment& segment, AVFrame* decoded, LONGLONG shown_through,
                                             HeldFrame* picture) {
    if (!decoded_ahead_.valid) return DecodePicture(segment, decoded, shown_through, picture);
    *picture = std::move(decoded_ahead_);
    picture->frame.generation = segment.generation;
    decoded_ahead_ = HeldFrame();
    // Kept while stepping, where the window had no time for it, and now played: the renderer
    // wants its pixels after all. One that cannot be converted is left out.
    if (!segment.video_watch_only && !picture->frame.pixels && picture->decoded &&
        !MakePixels(segment, picture->decoded.get(), &picture->frame)) {
        *picture = HeldFrame();
        return DecodePicture(segment, decoded, shown_through, picture);
    }
    return Next::kPicture;
}

SourceReader::Handed SourceReader::HandOn(const Segment& segment, const HeldFrame& held, Progress* progress) {
    Playback& p = playback_;
    const LONGLONG index = held.index;
    const VideoFrame& frame = held.frame;
    if (index > segment.stop_frame) {
        decoded_ahead_ = held;
        return Handed::kShort;
    }
    SampleGrabber::Grab grab = p.grabber ? p.grabber->Receive(frame, held.decoded) : SampleGrabber::Grab::kPass;
    if (grab == SampleGrabber::Grab::kRefuse) {
        decoded_ahead_ = held;
        return Handed::kShort;
    }
    const bool last = grab == SampleGrabber::Grab::kPassAndEnd || index >= segment.stop_frame;
    {
        std::lock_guard<std::mutex> lock(context_.mutex);
        if (context_.Stale(segment.generation)) return Handed::kStop;
        context_.last_delivered = index;
        error_told_ = false;
        // Known before the end of stream goes out, so the step that follows the completion
        // finds the decoder ready to go on.
        if (last && !segment.audio) context_.source_can_continue = !video_drained_ && p.HasFrameTable();
    }
    const bool first = progress->last_index < 0;
    // A watched step without the window's pixels has nothing for the window to take.
    if (!segment.video_watch_only || frame.pixels) {
        PictureItem picture{frame};
        picture.at_once = first && !segment.frames_mode && frame.media_time > segment.start_time;
        if (!PushPlayedPicture(segment, std::move(picture))) return Handed::kStop;
        progress->queued = true;
    }
    if (first && !segment.continues && !segment.frames_mode && frame.pixels) {
        // A copy of its own: held for long, a buffer of the converter's pool would leave the
        // pool one short and every picture would need a new one. (Never sent to a grabber.)
        rewind_picture_ = {true, index, frame, nullptr};
        rewind_picture_.frame.pixels = CopyPixels(frame.pixels->Data(), frame.pixels->Size());
        rewind_picture_start_ = segment.start_time;
    }
    progress->last_index = index;
    progress->last_time = frame.media_time;
    return last ? Handed::kLast : Handed::kMore;
}

SourceReader::Handed SourceReader::PlayVideo(const Segment& segment, Progress* progress) {
    AVFrame* decoded = av_frame_alloc();
    if (!decoded) return Handed::kStop;
    Handed handed;
    for (;;) {
        HeldFrame picture;
        const Next next = NextPicture(segment, decoded, progress->shown_through, &picture);
        if (next != Next::kPicture) {
            handed = next == Next::kStop ? Handed::kStop : Handed::kShort;
            break;
        }
        if (picture.index <= progress->shown_through) continue;  // the rewind picture, already out
        handed = HandOn(segment, picture, progress);
        if (handed != Handed::kMore) break;
    }
    av_frame_free(&decoded);
    return handed;
}

bool SourceReader::RunOnSound(const Segment& segment) {
    while (!audio_done_) {
        if (at_eof_) {
            EndAudio(segment);
            break;
        }
        const int read = ReadPacket(segment);
        if (read < 0) return false;
        if (read == 0) {
            at_eof_ = true;
            EndAudio(segment);
        }
    }
    return true;
}

void SourceReader::RunSegment(const Segment& segment) {
    Playback& p = playback_;
    audio_done_ = !segment.audio;
    sound_read_to_ = segment.start_time - kSoundReadAhead;
    landing_.Begin();
    Progress progress;
    if (!SendRewindPicture(segment, &progress) || !Position(segment)) return;
    first_run_done_ = true;
    // Every step and seek starts where the file still is: not even a frame decoded ahead
    // comes from past its end.
    if (PastTheFilesEnd()) {
        FailSegment(segment, VFW_E_INVALID_FILE_FORMAT);
        return;
    }
    const Handed handed = segment.video ? PlayVideo(segment, &progress) : Handed::kLast;
    if (handed == Handed::kStop) return;
    if (handed != Handed::kLast && !segment.audio) {
        std::lock_guard<std::mutex> lock(context_.mutex);
        if (!context_.Stale(segment.generation))
            context_.source_can_continue = !video_drained_ && p.HasFrameTable() && decoded_ahead_.valid;
    }
    if (p.HasVideo() && !EndVideo(segment, progress)) return;
    // The sound may run on past the last picture.
    if (!RunOnSound(segment)) return;
    if (!segment.audio) DecodeAhead(segment);
}

bool SourceReader::EndVideo(const Segment& segment, const Progress& progress) {
    if (segment.video_watch_only && !progress.queued) {
        // The grabber has had the picture and the window takes none: the end needs no trip
        // through the scheduler's thread, which would report it at once as well. While
        // paused it waits there for the graph to run.
        bool running;
        {
            std::lock_guard<std::mutex> lock(context_.mutex);
            if (context_.Stale(segment.generation)) return false;
            running = context_.state == State_Running;
        }
        if (running) {
            context_.video_events->EndOfSegmentReached(segment.generation);
            return true;
        }
    }
    PictureItem end;
    end.frame.generation = segment.generation;
    end.end = true;
    // The segment ends when its last picture has had its time on the screen.
    if (progress.last_index >= 0 && !segment.frames_mode)
        end.last_until = progress.last_time + playback_.FrameDuration(progress.last_index, progress.last_time);
    return PushPicture(segment.generation, std::move(end));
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
        HeldFrame picture;
        if (ConvertFrame(segment, decoded, index, &picture)) decoded_ahead_ = std::move(picture);
        av_frame_unref(decoded);
    }
    decoding_ahead_ = false;
    av_frame_free(&decoded);
    std::lock_guard<std::mutex> lock(context_.mutex);
    // A drained decoder with nothing in hand cannot go on.
    if (!decoded_ahead_.valid && video_drained_ && context_.generation == segment.generation)
        context_.source_can_continue = false;
}

}  // namespace platform::media
