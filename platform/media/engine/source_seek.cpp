// The source reader's positioning of the file: at a segment's start, and again wherever the
// seek landed late (see SeekLanding).
#include "engine/source_reader.h"

#include <algorithm>
#include <climits>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "file/media_time.h"
#include "log/media_log.h"
#include "media.h"

namespace platform::media {

namespace {

std::atomic<long long> seeks_made{0};

}  // namespace

long long SeekCount() { return seeks_made; }

SeekLanding::Aim SourceReader::AimOf(const Segment& segment) const {
    const Playback& p = playback_;
    const int index = p.video_stream;
    SeekLanding::Aim aim;
    aim.frames = p.HasFrameTable() ? p.Frames() : nullptr;
    aim.time_base = p.ReadingContext()->streams[index]->time_base;
    // Where the segment's first picture lies, by its number where the frames are counted,
    // else by its time; before the first picture, that picture is the one to land on.
    aim.first = aim.frames ? aim.frames->TimeOf(0) : p.video_start;
    aim.target = std::max(
        aim.first, aim.frames ? aim.frames->TimeOf(segment.start_frame) : p.FromMediaTime(index, segment.start_time));
    aim.tolerance = std::max<std::int64_t>(1, TicksFromUnits(p.video_format.average_frame_time, aim.time_base));
    // Where the segment's sound starts before the first picture, the sound is sought: in the
    // file it lies before that picture, which a seek by the picture would skip.
    aim.sound_first = segment.audio && p.ToMediaTime(index, aim.first) > segment.start_time;
    if (aim.sound_first) aim.sound_start = p.FromMediaTime(p.audio_stream, segment.start_time);
    return aim;
}

int SourceReader::SeekBy(const SeekLanding::Move& move) {
    Playback& p = playback_;
    AVFormatContext* context = p.ReadingContext();
    const int index = p.video_stream;
    switch (move.way) {
    case SeekLanding::Way::kSoundAtStart: return av_seek_frame(context, p.audio_stream, move.at, AVSEEK_FLAG_BACKWARD);
    case SeekLanding::Way::kKeyFrameByte:
        reading_part_ = p.Frames()->PartAt(move.at);
        return av_seek_frame(context, index, move.at, AVSEEK_FLAG_BYTE);
    case SeekLanding::Way::kPictureTime: return av_seek_frame(context, index, move.at, AVSEEK_FLAG_BACKWARD);
    case SeekLanding::Way::kFirstPicture: return avformat_seek_file(context, index, INT64_MIN, move.at, move.at, 0);
    case SeekLanding::Way::kFileStart: return av_seek_frame(context, index, 0, AVSEEK_FLAG_BYTE);
    case SeekLanding::Way::kAfresh:
        return p.StartReadingAfresh() ? 0 : avformat_seek_file(context, index, INT64_MIN, move.at, move.at, 0);
    }
    return -1;
}

bool SourceReader::SeekVideo(const Segment& segment) {
    const SeekLanding::Aim aim = AimOf(segment);
    reading_part_ = 0;
    const std::vector<SeekLanding::Move> moves = landing_.Moves(aim);
    SeekLanding::Way way = moves.back().way;
    bool positioned = false;
    for (const SeekLanding::Move& move : moves) {
        if (SeekBy(move) >= 0) {
            way = move.way;
            positioned = true;
            break;
        }
    }
    landing_.Positioned(way);
    if (landing_.Attempt() > 0)
        MediaLog(LogLevel::kInfo, "the seek to %lld landed late: now %s", static_cast<long long>(aim.target),
                 landing_.FromTheStart() ? "from the start" : "further back");
    return positioned;
}

bool SourceReader::Seek(const Segment& segment) {
    Playback& p = playback_;
    held_video_.clear();
    held_video_bytes_ = 0;
    decoded_ahead_ = HeldFrame();
    ++seeks_made;
    bool positioned;
    if (p.HasVideo()) {
        positioned = SeekVideo(segment);
    } else {
        const int index = p.audio_stream;
        positioned = av_seek_frame(p.ReadingContext(), index, p.FromMediaTime(index, segment.start_time),
                                   AVSEEK_FLAG_BACKWARD) >= 0;
        landing_.Unjudged();
    }
    if (p.video_codec) avcodec_flush_buffers(p.video_codec);
    numbering_.Restart();
    video_drained_ = false;
    video_ended_ = false;
    at_eof_ = false;
    return positioned;
}

bool SourceReader::SeekFurther(const Segment& segment) {
    landing_.Further();
    if (Seek(segment)) return true;
    FailSegment(segment, VFW_E_INVALID_FILE_FORMAT);
    return false;
}

bool SourceReader::Position(const Segment& segment) {
    if (segment.continues) return true;
    if (!first_run_done_ && segment.start_frame == 0 && segment.start_time == 0) return true;  // where it opened
    if (!playback_.seekable) {
        // Nothing more can be read: the segment ends at once.
        video_drained_ = true;
        at_eof_ = true;
        return true;
    }
    if (Seek(segment)) return true;
    FailSegment(segment, VFW_E_INVALID_FILE_FORMAT);
    return false;
}

}  // namespace platform::media
