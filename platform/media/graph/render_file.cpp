#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/cpu.h>
#include <libavutil/display.h>
}

#include "convert/video_converter.h"
#include "file/frame_times.h"
#include "file/media_time.h"
#include "file/open_limits.h"
#include "graph/playback.h"
#include "graph/sample_grabber.h"
#include "log/media_log.h"
#include "media.h"
#include "named_meanwhile.h"
#include "renderers/headless_renderers.h"

namespace platform::media {

namespace {

// Each frame thread holds frames of its own: many cores must not make the memory grow.
constexpr int kMaxDecoderThreads = 4;
// Sound and picture further apart than this at their starts are not meant to be.
constexpr REFERENCE_TIME kSharedOriginLimit = 60 * kUnitsPerSecond;
// The window of a file of sound alone with no picture in it: players open one this size.
constexpr int kBlankWindowWidth = 640;
constexpr int kBlankWindowHeight = 480;

bool SaneRational(AVRational r) { return r.num > 0 && r.den > 0; }

REFERENCE_TIME FrameTime(const AVStream* stream) {
    for (AVRational rate : {stream->avg_frame_rate, stream->r_frame_rate}) {
        // A rate of 0 or a missing one never divides; neither does a silly one.
        if (SaneRational(rate) && av_q2d(rate) >= 0.1 && av_q2d(rate) <= 1000)
            return av_rescale(kUnitsPerSecond, rate.den, rate.num);
    }
    return 0;
}

// How the coded pixels are meant to be seen: the shape of a pixel, and the turn a display
// matrix asks for (phones record sideways and say so), to the nearest quarter.
void SetPictureShape(AVFormatContext* context, const AVStream* stream, VideoFormat* format) {
    AVRational aspect = av_guess_sample_aspect_ratio(context, const_cast<AVStream*>(stream), nullptr);
    if (SaneRational(aspect)) {
        av_reduce(&format->pixel_aspect_num, &format->pixel_aspect_den, aspect.num, aspect.den, INT_MAX);
    }
    const std::uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (matrix) {
        double counterclockwise = av_display_rotation_get(reinterpret_cast<const std::int32_t*>(matrix));
        if (!std::isnan(counterclockwise)) {
            int quarters = static_cast<int>(std::lround(-counterclockwise / 90.0));
            format->rotation = ((quarters % 4) + 4) % 4 * 90;
        }
    }
}

HRESULT OpenDecoder(const AVStream* stream, bool video, bool frame_threads, AVCodecContext** out) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) return VFW_E_UNSUPPORTED_STREAM;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (!context) return E_OUTOFMEMORY;
    if (avcodec_parameters_to_context(context, stream->codecpar) < 0) {
        avcodec_free_context(&context);
        return VFW_E_UNSUPPORTED_STREAM;
    }
    context->pkt_timebase = stream->time_base;
    if (video) {
        context->thread_count = VideoDecoderThreads(frame_threads);
        context->thread_type = frame_threads ? FF_THREAD_FRAME | FF_THREAD_SLICE : FF_THREAD_SLICE;
    }
    AVDictionary* limits = nullptr;
    bool opened = AddDecoderLimits(&limits);
    if (opened) {
        threads::NamedMeanwhile named("pictorn-decode");
        opened = avcodec_open2(context, codec, &limits) >= 0;
    }
    av_dict_free(&limits);
    if (!opened) {
        avcodec_free_context(&context);
        return VFW_E_UNSUPPORTED_STREAM;
    }
    *out = context;
    return S_OK;
}

HRESULT BuildVideo(Playback* playback, int index, const std::string& utf8_path,
                   const std::vector<SampleGrabber*>& grabbers, const RendererFactory& factory,
                   RendererEvents* events) {
    const AVStream* stream = playback->file->Context()->streams[index];
    const AVCodecParameters* par = stream->codecpar;
    // Larger pictures are refused before anything is allocated for them.
    if (!PictureFits(par->width, par->height)) return VFW_E_INVALID_FILE_FORMAT;
    if (!SaneRational(stream->time_base)) return VFW_E_INVALID_FILE_FORMAT;
    // Only the first packets: the frames are counted when someone asks for their numbers.
    FrameTiming timing =
        playback->file->Seekable() ? ProbeFrameTiming(*playback->file, index) : FrameTiming::kPresentation;
    playback->frame_timing = timing;
    // Such a demuxer makes up the missing timestamps from the last it saw, and after a seek
    // it makes them up wrong (MPEG-PS by one and a half frames): keep only those the file
    // holds.
    if (timing == FrameTiming::kGuessed) playback->file->Context()->flags |= AVFMT_FLAG_NOFILLIN;
    // Pictures without a timestamp are told by the decoding time of the packet that brought
    // them out, which frame threads shift: such streams decode with slice threads only.
    HRESULT hr = OpenDecoder(stream, true, timing == FrameTiming::kPresentation, &playback->video_codec);
    if (FAILED(hr)) return hr;
    VideoFormat format;
    format.width = par->width;
    format.height = par->height;
    format.stride = Rgb24Stride(par->width);
    format.average_frame_time = FrameTime(stream);
    format.title = utf8_path.substr(utf8_path.find_last_of('/') + 1);
    SetPictureShape(playback->file->Context(), stream, &format);

    std::unique_ptr<VideoRenderer> renderer;
    if (factory.create_video) renderer = factory.create_video();
    if (!renderer || FAILED(renderer->Connect(format, events))) {
        // Without a screen the chain still ends somewhere, so the grabber keeps working.
        if (factory.create_video)
            MediaLog(LogLevel::kWarning, "no video window could be opened: the picture is not shown");
        renderer = std::make_unique<HeadlessVideoRenderer>();
        hr = renderer->Connect(format, events);
        if (FAILED(hr)) return hr;
    }
    for (SampleGrabber* grabber : grabbers) {
        if (grabber->Accepts(format)) {
            grabber->Connect(format);
            grabber->AddRef();
            playback->grabber = grabber;
            // A grabber is there to step through frames: their table is made at once, beside
            // whatever the program does next.
            if (playback->file->Seekable()) playback->frame_builder.Start(playback->file.get(), index, timing);
            break;
        }
    }
    playback->video_stream = index;
    playback->video_format = format;
    playback->video_renderer = std::move(renderer);
    return S_OK;
}

HRESULT BuildAudio(Playback* playback, int index, const RendererFactory& factory, RendererEvents* events) {
    const AVStream* stream = playback->file->Context()->streams[index];
    const AVCodecParameters* par = stream->codecpar;
    if (par->sample_rate <= 0 || par->sample_rate > 768000 || par->ch_layout.nb_channels <= 0)
        return VFW_E_INVALID_FILE_FORMAT;
    HRESULT hr = OpenDecoder(stream, false, false, &playback->audio_codec);
    if (FAILED(hr)) return hr;
    AudioFormat format;
    format.sample_rate = par->sample_rate;
    format.channels = par->ch_layout.nb_channels >= 2 ? 2 : 1;
    std::unique_ptr<AudioRenderer> renderer;
    if (factory.create_audio) {
        renderer = factory.create_audio();
    } else {
        renderer = std::make_unique<HeadlessAudioRenderer>();
    }
    if (!renderer) return VFW_E_NO_AUDIO_HARDWARE;
    hr = renderer->Connect(format, events);
    if (FAILED(hr)) {
        MediaLog(LogLevel::kWarning, "no sound server answered: the picture plays alone");
        return hr;
    }
    playback->audio_stream = index;
    playback->audio_format = format;
    playback->audio_renderer = std::move(renderer);
    return S_OK;
}

// The file's cover art (an attached picture: one packet, kept by the demuxer), decoded once
// to RGB24; null when the file has none that decodes.
Pixels DecodeCoverArt(AVFormatContext* context, VideoFormat* format) {
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        AVStream* stream = context->streams[i];
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO ||
            !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC) || stream->attached_pic.size <= 0 ||
            !PictureFits(stream->codecpar->width, stream->codecpar->height))
            continue;
        AVCodecContext* codec = nullptr;
        if (FAILED(OpenDecoder(stream, true, false, &codec))) continue;
        AVFrame* frame = av_frame_alloc();
        Pixels pixels;
        if (frame && avcodec_send_packet(codec, &stream->attached_pic) >= 0 &&
            avcodec_send_packet(codec, nullptr) >= 0 && avcodec_receive_frame(codec, frame) >= 0 &&
            PictureFits(frame->width, frame->height)) {
            VideoConverter converter(frame->width, frame->height, 1);
            pixels = converter.Convert(frame);
            if (pixels) {
                format->width = frame->width;
                format->height = frame->height;
                format->stride = converter.Stride();
                SetPictureShape(context, stream, format);
            }
        }
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        if (pixels) return pixels;
    }
    return nullptr;
}

// Where no picture plays, the sound still gets the renderer's window, as players give it:
// the cover art, or black. Closing it ends playback as with a video. Only a real screen's.
void BuildStill(Playback* playback, const std::string& utf8_path, const RendererFactory& factory,
                RendererEvents* events) {
    if (!factory.create_video) return;
    VideoFormat format;
    format.width = kBlankWindowWidth;
    format.height = kBlankWindowHeight;
    format.stride = Rgb24Stride(kBlankWindowWidth);
    Pixels cover = DecodeCoverArt(playback->file->Context(), &format);
    format.title = utf8_path.substr(utf8_path.find_last_of('/') + 1);
    std::unique_ptr<VideoRenderer> renderer = factory.create_video();
    if (!renderer || FAILED(renderer->Connect(format, events))) {
        MediaLog(LogLevel::kWarning, "no video window could be opened for the sound");
        return;
    }
    if (cover) {
        VideoFrame frame;
        frame.pixels = std::move(cover);
        renderer->Present(frame);
    }
    playback->still_renderer = std::move(renderer);
}

// The start of a stream in its own time base, as the file tells it.
std::int64_t StreamStart(const AVFormatContext* context, int index) {
    const AVStream* stream = context->streams[index];
    if (stream->start_time != AV_NOPTS_VALUE) return stream->start_time;
    if (context->start_time != AV_NOPTS_VALUE)
        return av_rescale_q(context->start_time, AV_TIME_BASE_Q, stream->time_base);
    return 0;
}

void SetOrigins(Playback* playback) {
    const AVFormatContext* context = playback->file->Context();
    if (playback->HasVideo())
        playback->video_origin = playback->video_start = StreamStart(context, playback->video_stream);
    if (!playback->HasAudio()) return;
    const AVStream* audio = context->streams[playback->audio_stream];
    playback->audio_origin = StreamStart(context, playback->audio_stream);
    if (!playback->HasVideo()) return;
    const AVStream* video = context->streams[playback->video_stream];
    std::int64_t video_in_audio = av_rescale_q(playback->video_origin, video->time_base, audio->time_base);
    REFERENCE_TIME apart = UnitsFromTicks(std::abs(video_in_audio - playback->audio_origin), audio->time_base);
    if (apart <= kSharedOriginLimit) {
        // Both from the earlier start, kept exact in its own stream.
        if (video_in_audio <= playback->audio_origin) {
            playback->audio_origin = video_in_audio;
        } else {
            playback->video_origin = av_rescale_q(playback->audio_origin, audio->time_base, video->time_base);
        }
    } else {
        playback->origins_apart = true;
        MediaLog(LogLevel::kWarning, "the sound starts %lld s away from the picture: each plays from its own start",
                 static_cast<long long>(apart / kUnitsPerSecond));
    }
}

// The length of what plays, from the origin: the file's own end (the engine makes it reach
// the end of the last frame once the frames are counted). Where the streams count from
// their own starts, the picture's length is the length.
REFERENCE_TIME PlayingTime(const Playback& p) {
    const AVFormatContext* context = p.file->Context();
    const int stream = p.HasVideo() ? p.video_stream : p.audio_stream;
    REFERENCE_TIME length = 0;
    if (context->duration != AV_NOPTS_VALUE && context->duration > 0) {
        std::int64_t start = context->start_time != AV_NOPTS_VALUE ? context->start_time : 0;
        std::int64_t end = av_rescale_q(start + context->duration, AV_TIME_BASE_Q, context->streams[stream]->time_base);
        length = p.ToMediaTime(stream, end);
    }
    if (p.origins_apart && p.HasVideo()) {
        // The file's end is the far stream's; the picture's own length may be told as the
        // whole file's (ASF), so the shorter of the two.
        const AVStream* video = context->streams[p.video_stream];
        if (video->duration != AV_NOPTS_VALUE && video->duration > 0) {
            REFERENCE_TIME own = p.ToMediaTime(p.video_stream, StreamStart(context, p.video_stream) + video->duration);
            length = length > 0 ? std::min(length, own) : own;
        }
    }
    return std::max<REFERENCE_TIME>(0, length);
}

}  // namespace

// By the cores this process may run on (its affinity, as taskset or a container sets it, not
// the machine's count). Frame threads one more than the cores: the spare one decodes while
// another waits for the rows of its reference frame; each holds frames of its own, so more
// only cost memory. One alone on a single core, where threads only take turns.
int VideoDecoderThreads(bool frame_threads) {
    const int cores = std::max(1, av_cpu_count());
    if (cores == 1) return 1;
    return std::min(frame_threads ? cores + 1 : cores, kMaxDecoderThreads);
}

HRESULT BuildPlayback(const std::string& utf8_path, const std::vector<SampleGrabber*>& grabbers,
                      const RendererFactory& factory, RendererEvents* video_events, RendererEvents* audio_events,
                      std::unique_ptr<Playback>* out) {
    auto playback = std::make_unique<Playback>();
    HRESULT hr = MediaFile::Open(utf8_path, &playback->file);
    if (FAILED(hr)) return hr;
    AVFormatContext* context = playback->file->Context();
    playback->seekable = playback->file->Seekable();

    int video_count = 0, audio_count = 0;
    int video_index = -1, audio_index = -1;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
            !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            ++video_count;
            if (video_index < 0) video_index = static_cast<int>(i);
        } else if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            ++audio_count;
            if (audio_index < 0) audio_index = static_cast<int>(i);
        }
    }
    int best = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (best >= 0 && !(context->streams[best]->disposition & AV_DISPOSITION_ATTACHED_PIC)) video_index = best;
    best = av_find_best_stream(context, AVMEDIA_TYPE_AUDIO, -1, video_index, nullptr, 0);
    if (best >= 0) audio_index = best;

    HRESULT video_hr = video_index >= 0
                           ? BuildVideo(playback.get(), video_index, utf8_path, grabbers, factory, video_events)
                           : VFW_E_CANNOT_RENDER;
    HRESULT audio_hr =
        audio_index >= 0 ? BuildAudio(playback.get(), audio_index, factory, audio_events) : VFW_E_CANNOT_RENDER;
    bool video_ok = SUCCEEDED(video_hr) && video_index >= 0;
    bool audio_ok = SUCCEEDED(audio_hr) && audio_index >= 0;
    for (auto [index, hr] : {std::pair{video_index, video_hr}, std::pair{audio_index, audio_hr}}) {
        if (index >= 0 && FAILED(hr))
            MediaLog(LogLevel::kWarning, "stream %d (%s) is left out: error 0x%08lx", index,
                     avcodec_get_name(context->streams[index]->codecpar->codec_id), static_cast<unsigned long>(hr));
    }
    if (!video_ok && !audio_ok) {
        if (video_index >= 0) return video_hr;
        if (audio_index >= 0) return audio_hr;
        return VFW_E_CANNOT_RENDER;
    }
    if (!video_ok) BuildStill(playback.get(), utf8_path, factory, video_events);
    SetOrigins(playback.get());
    playback->duration = PlayingTime(*playback);
    // Picture and sound hours apart: nothing but the frames tells the picture's length.
    if (playback->origins_apart) playback->CountFrames();

    hr = S_OK;
    int left_out = (video_count - (video_ok ? 1 : 0)) + (audio_count - (audio_ok ? 1 : 0));
    if (video_index >= 0 && !video_ok && left_out == 1) {
        hr = VFW_S_VIDEO_NOT_RENDERED;
    } else if (audio_index >= 0 && !audio_ok && left_out == 1) {
        hr = VFW_S_AUDIO_NOT_RENDERED;
    } else if (left_out > 0) {
        hr = VFW_S_PARTIAL_RENDER;
    }
    *out = std::move(playback);
    return hr;
}

}  // namespace platform::media
