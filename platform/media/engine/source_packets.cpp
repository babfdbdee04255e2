// The source reader's packets: read from the file, the video's to its decoder, the sound's
// to the audio decoder's queue; and the file failing under them.
#include "engine/source_reader.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "log/media_log.h"
#include "media.h"

namespace platform::media {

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
                  packet->pts != AV_NOPTS_VALUE && packet->pts < target;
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
    if (landing_.Judging()) {
        landing_.HoldSound(PacketPtr(copy));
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

}  // namespace platform::media
