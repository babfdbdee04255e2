// How the frames of a video stream are found and timed: from the container's index where it
// lists every frame, else from a scan of the packets that decodes nothing.
#include <algorithm>
#include <climits>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "file/frame_times.h"

#include "file/open_limits.h"

namespace platform::media {

namespace {

// Enough packets to see how a stream is stamped: a few GOPs.
constexpr size_t kProbePackets = 300;

bool IsFormat(const AVFormatContext* context, const char* name) {
    return std::strstr(context->iformat->name, name) != nullptr;
}

// Index entries that stand for frames, in decoding order; false when one lacks its data.
bool FrameEntries(const AVStream* stream, std::vector<std::int64_t>* timestamps) {
    int count = avformat_index_get_entries_count(stream);
    if (count <= 0) return false;
    timestamps->clear();
    timestamps->reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const AVIndexEntry* entry = avformat_index_get_entry(const_cast<AVStream*>(stream), i);
        if (!entry || entry->size <= 0) return false;
        if (entry->flags & AVINDEX_DISCARD_FRAME) continue;  // before an edit list's start
        timestamps->push_back(entry->timestamp);
    }
    return !timestamps->empty();
}

bool EvenlySpaced(const std::vector<std::int64_t>& times) {
    for (size_t i = 2; i < times.size(); ++i)
        if (times[i] - times[i - 1] != times[1] - times[0]) return false;
    return times.size() < 2 || times[1] > times[0];
}

struct PacketTimes {
    std::vector<std::int64_t> pts, dts, pos;  // per packet, in decoding order (pos -1: not known)
    std::vector<bool> key;
    bool all_pts = true;
    bool dts_each_later = true;  // every packet has one, each after the last
};

// Reads the packets of stream `index` without decoding, all of them or the first `limit`, on
// an opening of its own that gives up when `file` is aborted; `as_stored` takes only the
// times the file holds, none that the demuxer works out.
bool ScanPackets(const MediaFile& file, int index, bool as_stored, size_t limit, PacketTimes* out) {
    // A second opening, so the scan leaves the playing one where it is.
    std::unique_ptr<MediaFile> scan;
    if (FAILED(MediaFile::OpenAgain(file, &scan)) || scan->Context()->nb_streams != file.Context()->nb_streams)
        return false;
    AVFormatContext* context = scan->Context();
    if (as_stored) context->flags |= AVFMT_FLAG_NOFILLIN;
    for (unsigned i = 0; i < context->nb_streams; ++i)
        context->streams[i]->discard = static_cast<int>(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    std::int64_t last = AV_NOPTS_VALUE;
    AVPacket* packet = av_packet_alloc();
    if (!packet) return false;
    while (out->dts.size() < limit && av_read_frame(context, packet) >= 0) {
        if (packet->stream_index == index && !(packet->flags & AV_PKT_FLAG_DISCARD)) {
            if (packet->dts == AV_NOPTS_VALUE || (last != AV_NOPTS_VALUE && packet->dts <= last))
                out->dts_each_later = false;
            std::int64_t d = packet->dts != AV_NOPTS_VALUE ? packet->dts
                             : last != AV_NOPTS_VALUE      ? last + (packet->duration > 0 ? packet->duration : 1)
                                                           : 0;
            last = d;
            out->dts.push_back(d);
            if (packet->pts == AV_NOPTS_VALUE) out->all_pts = false;
            out->pts.push_back(packet->pts);
            out->pos.push_back(packet->pos);
            out->key.push_back((packet->flags & AV_PKT_FLAG_KEY) != 0);
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    return !file.Aborted();
}

// How many packets the decoder takes in after the first before its first frame comes out;
// `fallback` when no frame comes out of the first packets.
size_t FirstFrameDelay(const MediaFile& file, int index, size_t fallback) {
    constexpr int kPacketLimit = 64;
    // Only the demuxer, with the playing opening's parameters: probing the file again would
    // decode its first pictures once more before these are.
    std::unique_ptr<MediaFile> probe;
    if (FAILED(MediaFile::OpenPacketsAgain(file, &probe))) return fallback;
    AVFormatContext* context = probe->Context();
    for (unsigned i = 0; i < context->nb_streams; ++i)
        context->streams[i]->discard = static_cast<int>(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    const AVStream* stream = file.Context()->streams[index];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    AVCodecContext* decoder = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    AVDictionary* limits = nullptr;
    size_t delay = fallback;
    // One thread, as the playing decoder for such a stream: frame threads would shift stamps.
    // Only when a frame comes out counts, not how it looks: the loop filter is left out.
    if (decoder && packet && frame && avcodec_parameters_to_context(decoder, stream->codecpar) >= 0 &&
        AddDecoderLimits(&limits) &&
        (decoder->pkt_timebase = stream->time_base, decoder->thread_count = 1,
         decoder->skip_loop_filter = AVDISCARD_ALL, avcodec_open2(decoder, codec, &limits) >= 0)) {
        bool found = false;
        for (int read = 0; !found && read < kPacketLimit && av_read_frame(context, packet) >= 0;) {
            if (packet->stream_index == index) {
                ++read;
                avcodec_send_packet(decoder, packet);
                if (avcodec_receive_frame(decoder, frame) == 0) {
                    delay = static_cast<size_t>(read - 1);
                    found = true;
                }
            }
            av_packet_unref(packet);
        }
    }
    av_dict_free(&limits);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    return delay;
}

// Decoding slots (in decoding order) to the stamps the decoder gives their frames.
void AddDecoderDelay(const MediaFile& file, int index, std::vector<std::int64_t>* slots) {
    // The decoder stamps each frame with the decoding time of the packet that brought it
    // out, as many packets late as it holds frames back: counted in packets, not in times,
    // since the slots need not be even (libxvid leaves slots without a chunk). The frames
    // that come out at the end have no stamp and are numbered on from the last one that
    // has; their times here only need to follow it.
    std::vector<std::int64_t>& times = *slots;
    if (times.empty()) return;
    const size_t count = times.size();
    const int declared_delay = std::max(0, file.Context()->streams[index]->codecpar->video_delay);
    const size_t shift = std::min(count, FirstFrameDelay(file, index, static_cast<size_t>(declared_delay)));
    const std::int64_t step = count >= 2 ? std::max<std::int64_t>(1, times[count - 1] - times[count - 2]) : 1;
    const std::int64_t last = times.back();
    times.erase(times.begin(), times.begin() + static_cast<long>(shift));
    for (size_t k = 1; k <= shift; ++k) times.push_back(last + static_cast<std::int64_t>(k) * step);
}

bool IndexTimes(const MediaFile& file, int index, FrameTiming timing, std::vector<std::int64_t>* times) {
    const AVFormatContext* context = file.Context();
    const AVStream* stream = context->streams[index];
    const bool reordered = stream->codecpar->video_delay != 0;
    if (IsFormat(context, "avi")) {
        // AVI's index lists every chunk with its frame slot as timestamp: exact when it has
        // one entry of data per frame the header counts.
        if (!FrameEntries(stream, times) || static_cast<std::int64_t>(times->size()) != stream->nb_frames) return false;
        if (timing == FrameTiming::kDecodeSlots) {
            AddDecoderDelay(file, index, times);
            return true;
        }
        return timing == FrameTiming::kPresentation && !reordered;
    }
    if (IsFormat(context, "mov") && timing == FrameTiming::kPresentation) {
        // The sample table lists every frame by its decoding time. Shown in that order they
        // are their own presentation times; reordered at a constant rate, the presentation
        // times are the same steps from the first one shown.
        if (!FrameEntries(stream, times)) return false;
        if (!reordered) return true;
        if (!EvenlySpaced(*times) || stream->start_time == AV_NOPTS_VALUE) return false;
        std::int64_t shift = stream->start_time - times->front();
        for (std::int64_t& t : *times) t += shift;
        return true;
    }
    return false;
}

// The guessed times of packets [first, last) of one part, and the delay they were given.
std::vector<std::int64_t> GuessedTimes(const PacketTimes& scanned, size_t first, size_t last, std::int64_t* delay_out) {
    // MPEG-PS leaves the times of reference frames out. Frames are shown in steps of the
    // decoding times, delayed by the reordering: the k-th shown frame is at the k-th
    // decoding time plus the delay of the first one shown.
    std::int64_t min_pts = INT64_MAX;
    for (size_t i = first; i < last; ++i)
        if (scanned.pts[i] != AV_NOPTS_VALUE && scanned.pts[i] < min_pts) min_pts = scanned.pts[i];
    std::vector<std::int64_t> sorted(scanned.dts.begin() + static_cast<long>(first),
                                     scanned.dts.begin() + static_cast<long>(last));
    std::sort(sorted.begin(), sorted.end());
    std::int64_t delay = (min_pts != INT64_MAX && !sorted.empty()) ? min_pts - sorted.front() : 0;
    if (delay < 0) delay = 0;
    for (std::int64_t& t : sorted) t += delay;
    *delay_out = delay;
    return sorted;
}

std::vector<std::int64_t> JoinedGuessedTimes(const PacketTimes& scanned, FrameTable::Joins* joins) {
    // Files joined end to end: where the decoding times stop going on, another part starts.
    // A part whose times meet or go back before the last one's is laid after it, a frame
    // later, so frames are counted in the order they are decoded, whatever the times say.
    const size_t count = scanned.dts.size();
    std::vector<size_t> starts = {0};
    for (size_t i = 1; i < count; ++i)
        if (scanned.dts[i] <= scanned.dts[i - 1]) starts.push_back(i);
    starts.push_back(count);
    FrameTable::Joins found;
    std::vector<FrameTable::KeyFrame> keys;
    std::vector<std::int64_t> times;
    times.reserve(count);
    std::int64_t known_pos = 0;  // the last byte known at or before a packet
    for (size_t k = 0; k + 1 < starts.size(); ++k) {
        std::int64_t delay = 0;
        std::vector<std::int64_t> part = GuessedTimes(scanned, starts[k], starts[k + 1], &delay);
        std::int64_t shift = 0;
        if (!part.empty() && !times.empty() && part.front() <= times.back()) {
            const std::int64_t step =
                times.size() >= 2 ? std::max<std::int64_t>(1, times.back() - times[times.size() - 2]) : 1;
            shift = times.back() + step - part.front();
        }
        // Once one part has moved, every part that follows is told apart by its byte.
        if (k > 0 && (shift != 0 || !found.parts.empty())) {
            std::int64_t pos = scanned.pos[starts[k]] >= 0 ? scanned.pos[starts[k]] : known_pos + 1;
            found.parts.push_back({pos, shift});
        }
        for (size_t i = starts[k]; i < starts[k + 1]; ++i) {
            if (scanned.pos[i] >= 0) known_pos = scanned.pos[i];
            if (scanned.key[i]) keys.push_back({scanned.dts[i] + delay + shift, known_pos});
        }
        for (std::int64_t t : part) times.push_back(t + shift);
    }
    // Every packet is a frame: where times worked out still meet, each frame needs a time
    // of its own.
    for (size_t i = 1; i < times.size(); ++i)
        if (times[i] <= times[i - 1]) times[i] = times[i - 1] + 1;
    if (joins && !found.parts.empty()) {
        found.key_frames = std::move(keys);
        *joins = std::move(found);
    }
    return times;
}

}  // namespace

FrameTiming ProbeFrameTiming(const MediaFile& file, int index) {
    const AVFormatContext* context = file.Context();
    // Formats that say it without reading (a second opening reads an AVI's whole index
    // again): AVI stamps every chunk with its slot, MP4 and Matroska every frame with its
    // presentation time.
    const AVStream* stream = context->streams[index];
    if (IsFormat(context, "avi"))
        return stream->codecpar->video_delay != 0 ? FrameTiming::kDecodeSlots : FrameTiming::kPresentation;
    if (IsFormat(context, "mov") || IsFormat(context, "matroska")) return FrameTiming::kPresentation;
    PacketTimes filled;
    if (!ScanPackets(file, index, false, kProbePackets, &filled) || filled.all_pts) return FrameTiming::kPresentation;
    // Where presentation times are missing, whether every packet has a decoding time of its
    // own: the demuxer's filled-in ones do not tell.
    PacketTimes stored;
    if (ScanPackets(file, index, true, kProbePackets, &stored) && stored.dts_each_later &&
        stored.dts.size() == filled.dts.size())
        return FrameTiming::kDecodeSlots;
    return FrameTiming::kGuessed;
}

bool VideoFrameTimes(const MediaFile& file, int index, FrameTiming* timing, std::vector<std::int64_t>* times,
                     bool use_index, FrameTable::Joins* joins) {
    if (use_index && IndexTimes(file, index, *timing, times)) return true;
    if (!file.Seekable()) return false;
    PacketTimes scanned;
    if (!ScanPackets(file, index, *timing == FrameTiming::kDecodeSlots, SIZE_MAX, &scanned)) return false;
    if (*timing == FrameTiming::kPresentation && !scanned.all_pts) {
        // Past the first packets some have no time after all: count them as MPEG-PS's.
        *timing = FrameTiming::kGuessed;
    }
    if (*timing == FrameTiming::kPresentation) {
        *times = std::move(scanned.pts);
    } else if (*timing == FrameTiming::kDecodeSlots) {
        AddDecoderDelay(file, index, &scanned.dts);
        *times = std::move(scanned.dts);
    } else {
        *times = JoinedGuessedTimes(scanned, joins);
    }
    return true;
}

}  // namespace platform::media
