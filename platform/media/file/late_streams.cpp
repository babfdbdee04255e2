// The pictures of video streams that a demuxer finds only as it reads: probing gives no
// options to their decoders, so before it runs, each such stream's parser says how large its
// pictures are, over as much of the file as probing reads.
#include <map>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "file/media_file.h"
#include "file/open_limits.h"
#include "log/media_log.h"

namespace platform::media {

namespace {

// Probing stops after its probe size in bytes, or once a stream spans its analysis time;
// the look goes on to twice that time, so that it never stops short of probing.
constexpr int kAnalysisMargin = 2;
constexpr std::int64_t kDefaultAnalysis = 5 * AV_TIME_BASE;

struct StreamParser {
    AVCodecParserContext* parser = nullptr;
    AVCodecContext* context = nullptr;
    ~StreamParser() {
        av_parser_close(parser);
        avcodec_free_context(&context);
    }
};

bool Fits(int width, int height) { return (width <= 0 && height <= 0) || PictureFits(width, height); }

// Feeds one packet to the stream's parser; false when a picture it announces is too large.
bool ParsedPictureFits(StreamParser* stream, const AVPacket* packet) {
    const std::uint8_t* data = packet->data;
    int left = packet->size;
    while (left > 0) {
        std::uint8_t* frame = nullptr;
        int frame_size = 0;
        int used = av_parser_parse2(stream->parser, stream->context, &frame, &frame_size, data, left, packet->pts,
                                    packet->dts, packet->pos);
        if (used <= 0) break;
        data += used;
        left -= used;
    }
    const AVCodecParserContext* p = stream->parser;
    const AVCodecContext* c = stream->context;
    return Fits(p->width, p->height) && Fits(p->coded_width, p->coded_height) && Fits(c->width, c->height) &&
           Fits(c->coded_width, c->coded_height);
}

}  // namespace

bool MediaFile::LateStreamsFit() const {
    std::unique_ptr<MediaFile> look;
    // A pipe cannot be read twice; what it holds is probed as it comes.
    if (!seekable_ || FAILED(OpenAs(path_, Opening::kDemuxerOnly, &look))) return true;
    look->FollowAborts(this);
    AVFormatContext* context = look->context_;
    const unsigned known = context->nb_streams;
    const std::int64_t byte_limit = context->probesize;
    const std::int64_t time_limit =
        kAnalysisMargin * (context->max_analyze_duration > 0 ? context->max_analyze_duration : kDefaultAnalysis);
    std::map<int, std::unique_ptr<StreamParser>> parsers;
    std::map<int, std::int64_t> first_dts;
    AVPacket* packet = av_packet_alloc();
    if (!packet) return false;
    bool fits = true;
    std::int64_t bytes = 0;
    while (fits && bytes < byte_limit && av_read_frame(context, packet) >= 0) {
        bytes += packet->size;
        const AVStream* stream = context->streams[packet->stream_index];
        bool spanned = false;
        if (packet->dts != AV_NOPTS_VALUE) {
            const std::int64_t dts = av_rescale_q(packet->dts, stream->time_base, AV_TIME_BASE_Q);
            auto first = first_dts.emplace(packet->stream_index, dts).first;
            spanned = dts - first->second > time_limit;
        }
        if (static_cast<unsigned>(packet->stream_index) >= known &&
            stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            std::unique_ptr<StreamParser>& parsed = parsers[packet->stream_index];
            if (!parsed) {
                parsed = std::make_unique<StreamParser>();
                parsed->parser = av_parser_init(stream->codecpar->codec_id);
                parsed->context = avcodec_alloc_context3(nullptr);
                if (parsed->context && avcodec_parameters_to_context(parsed->context, stream->codecpar) < 0)
                    avcodec_free_context(&parsed->context);
            }
            if (parsed->parser && parsed->context) fits = ParsedPictureFits(parsed.get(), packet);
        }
        av_packet_unref(packet);
        if (spanned) break;
    }
    av_packet_free(&packet);
    if (!fits) MediaLog(LogLevel::kWarning, "a video stream claims a picture larger than any screen: refused");
    return fits;
}

}  // namespace platform::media
