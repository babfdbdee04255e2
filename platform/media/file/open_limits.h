// What the graph lets FFmpeg do with a file, in one place for every opening and every
// decoder: read the chosen file and nothing it names, through the demuxers of files people
// keep and the decoders the graph renders with, and allocate no picture larger than any screen.
#pragma once

#include <cstdint>

struct AVDictionary;
struct AVFormatContext;

namespace platform::media {

// The largest picture a file may have: 16384 on a side, 8K x 8K in area (one RGB24 frame of
// that is 200 MB).
constexpr int kMaxPictureSide = 16384;
constexpr std::int64_t kMaxPicturePixels = 8192LL * 8192;

bool PictureFits(int width, int height);

// On a format context before avformat_open_input: the protocols, demuxers and decoders it may
// use (the decoders avformat_find_stream_info opens for streams found later too).
bool LimitOpening(AVFormatContext* context);
// Into the options of avcodec_open2 (or of one stream of avformat_find_stream_info): the
// decoders it may open and the largest picture they may allocate. False when out of memory.
bool AddDecoderLimits(AVDictionary** options);

}  // namespace platform::media
