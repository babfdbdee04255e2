// What a Playback knows of its own: the frames' numbers and times, and the reading of the
// file from its start again. Media time and frames meet here, beside the frame table.
#include "graph/playback.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "file/media_time.h"
#include "graph/sample_grabber.h"
#include "log/media_log.h"

namespace platform::media {

bool Playback::CountFrames() {
    if (Frames()) return HasFrameTable();
    if (!HasVideo() || !seekable) return false;
    frame_builder.Start(file.get(), video_stream, frame_timing);
    FrameTiming timing = frame_timing;
    std::unique_ptr<FrameTable> table = frame_builder.Take(&timing);
    if (!table) {
        MediaLog(LogLevel::kWarning, "the frames of %s cannot be counted", file->Path().c_str());
        table = std::make_unique<FrameTable>();
    }
    if (timing != frame_timing) {
        MediaLog(LogLevel::kInfo, "frames without timestamps of their own further on: counted on from those with one");
        frame_timing = timing;
    }
    if (!table->Empty()) {
        const REFERENCE_TIME last = ToMediaTime(video_stream, table->TimeOf(table->Count() - 1));
        if (video_format.average_frame_time <= 0 && table->Count() >= 2)
            video_format.average_frame_time =
                (last - ToMediaTime(video_stream, table->TimeOf(0))) / (table->Count() - 1);
        // The container's length may be an estimate that ends before the last picture; far
        // from its sound, the picture's own end is the only one to go by.
        REFERENCE_TIME end = last + video_format.average_frame_time;
        duration = origins_apart ? end : std::max(duration, end);
    }
    InstallFrames(std::move(table));
    return HasFrameTable();
}

bool Playback::StartReadingAfresh() {
    std::unique_ptr<MediaFile> fresh;
    if (FAILED(MediaFile::OpenAgain(*file, &fresh)) || fresh->Context()->nb_streams != file->Context()->nb_streams)
        return false;
    fresh->Context()->flags |= file->Context()->flags & AVFMT_FLAG_NOFILLIN;
    fresh_reader = std::move(fresh);
    return true;
}

REFERENCE_TIME Playback::ToMediaTime(int stream, std::int64_t ts) const {
    std::int64_t origin = stream == audio_stream ? audio_origin : video_origin;
    return UnitsFromTicks(ts - origin, file->Context()->streams[stream]->time_base);
}

std::int64_t Playback::FromMediaTime(int stream, REFERENCE_TIME time) const {
    std::int64_t origin = stream == audio_stream ? audio_origin : video_origin;
    return TicksFromUnits(time, file->Context()->streams[stream]->time_base) + origin;
}

Playback::~Playback() {
    // A frame table still being made gives up at once.
    if (file) file->Abort();
    avcodec_free_context(&video_codec);
    avcodec_free_context(&audio_codec);
    if (grabber) {
        grabber->Disconnect();
        grabber->Release();
    }
}

bool Playback::FrameAt(REFERENCE_TIME time, LONGLONG* frame) const {
    if (!HasFrameTable()) return false;
    LONGLONG n = Frames()->Covering(FromMediaTime(video_stream, time));
    // Settle in 100 ns units, as TimeOfFrame gives them out, so a frame's own time maps back
    // to it and a time inside its interval does not reach the next one.
    REFERENCE_TIME at = 0;
    while (n + 1 < Frames()->Count() && TimeOfFrame(n + 1, &at) && at <= time) ++n;
    while (n > 0 && TimeOfFrame(n, &at) && at > time) --n;
    *frame = n;
    return true;
}

bool Playback::TimeOfFrame(LONGLONG frame, REFERENCE_TIME* time) const {
    if (!HasFrameTable()) return false;
    *time = std::max<REFERENCE_TIME>(0, ToMediaTime(video_stream, Frames()->TimeOf(frame)));
    return true;
}

REFERENCE_TIME Playback::FrameDuration(LONGLONG frame, REFERENCE_TIME media_time) const {
    REFERENCE_TIME next = 0;
    if (HasFrameTable() && frame + 1 < Frames()->Count() && TimeOfFrame(frame + 1, &next) && next > media_time)
        return next - media_time;
    return std::max<REFERENCE_TIME>(0, video_format.average_frame_time);
}

}  // namespace platform::media
