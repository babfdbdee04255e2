/*
 * Resamples decoded frames to packed 16-bit samples in the rate and channel count of format_,
 * appending them to the caller's vector. The swresample context is built on the first frame, kept
 * across calls and rebuilt when a frame's rate, sample format or channel count differs from the
 * recorded one.
 */
#include "convert/audio_converter.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
}

namespace platform::media {

AudioConverter::~AudioConverter() { swr_free(&swr_); }

bool AudioConverter::Convert(const AVFrame* frame, std::vector<std::int16_t>* out) {
    if (frame->nb_samples <= 0 || frame->sample_rate <= 0 || frame->ch_layout.nb_channels <= 0) return false;
    // A stream may change its layout or rate midway: set up again when it does.
    if (!swr_ || frame->sample_rate != in_rate_ || frame->format != in_format_ ||
        frame->ch_layout.nb_channels != in_channels_) {
        swr_free(&swr_);
        // Cleared first: av_channel_layout_copy lets go of what its target held.
        AVChannelLayout out_layout{};
        av_channel_layout_default(&out_layout, format_.channels);
        AVChannelLayout in_layout{};
        // An unspecified order carries only a channel count, so the usual layout for that count
        // stands in.
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&in_layout, frame->ch_layout.nb_channels);
        else if (av_channel_layout_copy(&in_layout, &frame->ch_layout) < 0) return false;
        int err = swr_alloc_set_opts2(&swr_, &out_layout, AV_SAMPLE_FMT_S16, format_.sample_rate, &in_layout,
                                      static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&in_layout);
        av_channel_layout_uninit(&out_layout);
        if (err < 0 || swr_init(swr_) < 0) {
            // With swr_ null again, the next frame retries the setup.
            swr_free(&swr_);
            return false;
        }
        in_rate_ = frame->sample_rate;
        in_format_ = frame->format;
        in_channels_ = frame->ch_layout.nb_channels;
    }
    int capacity = swr_get_out_samples(swr_, frame->nb_samples);
    if (capacity <= 0) return true;
    size_t offset = out->size();
    // Capacity counts samples per channel: 1024 in stereo adds 2048 elements. It is an upper
    // bound, trimmed below to what was written.
    out->resize(offset + static_cast<size_t>(capacity) * format_.channels);
    // Taken after the resize, which may move the storage.
    uint8_t* dst = reinterpret_cast<uint8_t*>(out->data() + offset);
    int got = swr_convert(swr_, &dst, capacity, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    if (got < 0) {
        out->resize(offset);
        return false;
    }
    out->resize(offset + static_cast<size_t>(got) * format_.channels);
    return true;
}

}  // namespace platform::media
