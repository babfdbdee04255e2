// The sound converter on frames as decoders hand them out: planar floats in a layout with an
// order of its own, converted to the renderer's interleaved 16-bit samples.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

#include "convert/audio_converter.h"

namespace media_test {
namespace {

using platform::media::AudioConverter;
using platform::media::AudioFormat;

// Leaves the stack below the caller as layouts of custom order would leave it, at whatever
// place a layout lies: every word says "custom order, two channels" and, read as the channel
// map, points at nothing anyone owns. A layout the converter does not clear holds that.
__attribute__((noinline)) void LeaveLayoutsOnTheStack() {
    static_assert(AV_CHANNEL_ORDER_CUSTOM == 2, "the word below spells order 2");
    volatile std::uint64_t litter[1024];
    for (volatile std::uint64_t& word : litter) word = 0x0000000200000002ULL;
}

TEST(AudioConverterTest, ConvertsFramesOfEveryLayoutOrderWhateverTheStackHeld) {
    struct Case {
        const char* what;
        AVChannelOrder order;
    } cases[] = {{"native stereo", AV_CHANNEL_ORDER_NATIVE}, {"unspecified", AV_CHANNEL_ORDER_UNSPEC}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AVFrame* frame = av_frame_alloc();
        ASSERT_NE(frame, nullptr);
        frame->format = AV_SAMPLE_FMT_FLTP;
        frame->sample_rate = 44100;
        frame->nb_samples = 1024;
        if (c.order == AV_CHANNEL_ORDER_NATIVE) av_channel_layout_default(&frame->ch_layout, 2);
        else frame->ch_layout = AVChannelLayout{AV_CHANNEL_ORDER_UNSPEC, 2, {0}, nullptr};
        ASSERT_EQ(av_frame_get_buffer(frame, 0), 0);
        for (int channel = 0; channel < 2; ++channel)
            std::memset(frame->extended_data[channel], 0, sizeof(float) * frame->nb_samples);
        AudioFormat format;
        format.sample_rate = 48000;
        format.channels = 2;
        AudioConverter converter(format);
        std::vector<std::int16_t> out;
        LeaveLayoutsOnTheStack();
        EXPECT_TRUE(converter.Convert(frame, &out));
        EXPECT_FALSE(out.empty());
        av_frame_free(&frame);
    }
}

}  // namespace
}  // namespace media_test
