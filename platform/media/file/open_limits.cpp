#include "file/open_limits.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/opt.h>
}

namespace platform::media {

namespace {

// The chosen file is read through the graph's own reader; a demuxer that would open a
// protocol of its own (a reference, an RTP stream) may at most open a file, which io_open
// refuses as well.
constexpr const char* kProtocols = "file";

// Demuxers of files people keep. Left out: playlists and lists of other files (hls, dash,
// concat, ffmetadata, imf), session descriptions and network streams (sdp, rtp, rtsp, sap,
// mpjpeg), devices and filter graphs (lavfi, v4l2, x11grab...), image2, which reads the files
// numbered beside the one named, subtitles, tracker music and game formats. And webp_pipe:
// FFmpeg 5.1's WebP decoder aborts the process on a picture it does not output.
constexpr const char* kDemuxers =
    // Containers.
    "asf,avi,dv,flv,matroska,mov,mpeg,mpegts,mxf,nut,ogg,rm,wtv,ivf,yuv4mpegpipe,"
    // Video elementary streams.
    "h261,h263,h264,hevc,m4v,mpegvideo,vc1,av1,obu,mjpeg,dirac,cavsvideo,"
    // Sound alone.
    "aac,ac3,eac3,aiff,amr,amrnb,amrwb,ape,au,caf,dts,dtshd,flac,loas,mlp,truehd,mp3,mpc,mpc8,"
    "tak,tta,w64,wav,wv,xwma,"
    // Still and animated pictures, each one file, played as a video of its frames.
    "apng,bmp_pipe,gif,jpeg_pipe,png_pipe,tiff_pipe";

// Decoders the graph renders with, by FFmpeg's names (where a codec has several, all of them).
// WebP is left out, as above.
constexpr const char* kDecoders =
    // Video.
    "h264,hevc,mpeg4,msmpeg4v1,msmpeg4v2,msmpeg4,wmv1,wmv2,wmv3,vc1,mpeg1video,mpeg2video,"
    "mpegvideo,h261,h263,h263i,h263p,flv,vp3,theora,vp6,vp6a,vp6f,vp8,vp9,libvpx,libvpx-vp9,"
    "libdav1d,libaom-av1,av1,mjpeg,mjpegb,dvvideo,prores,dnxhd,ffv1,huffyuv,ffvhuff,utvideo,"
    "lagarith,magicyuv,rawvideo,cinepak,msvideo1,msrle,indeo3,indeo4,indeo5,rv10,rv20,rv30,rv40,"
    "svq1,svq3,qtrle,png,apng,gif,bmp,tiff,"
    // Sound.
    "aac,aac_fixed,aac_latm,ac3,ac3_fixed,eac3,dca,truehd,mlp,mp1,mp1float,mp2,mp2float,mp3,"
    "mp3float,vorbis,libvorbis,opus,libopus,flac,alac,ape,tta,tak,wavpack,shorten,mpc7,mpc8,"
    "wmav1,wmav2,wmapro,wmalossless,wmavoice,amrnb,amrwb,cook,real_144,real_288,sipr,atrac3,qdm2,"
    "gsm,gsm_ms,adpcm_ima_wav,adpcm_ms,adpcm_ima_qt,dvaudio,pcm_alaw,pcm_mulaw,pcm_bluray,pcm_dvd,"
    "pcm_f32be,pcm_f32le,pcm_f64be,pcm_f64le,pcm_s8,pcm_u8,pcm_s16be,pcm_s16le,pcm_s16le_planar,"
    "pcm_s24be,pcm_s24le,pcm_s32be,pcm_s32le,pcm_u16be,pcm_u16le,pcm_u24be,pcm_u24le,pcm_u32be,"
    "pcm_u32le,"
    // Subtitles: the graph shows none, but probing opens their decoders (refused, each would
    // print an error).
    "subrip,srt,ass,ssa,webvtt,mov_text,text,dvdsub,dvbsub,pgssub";

}  // namespace

bool PictureFits(int width, int height) {
    return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
           static_cast<std::int64_t>(width) * height <= kMaxPicturePixels;
}

bool LimitOpening(AVFormatContext* context) {
    return av_opt_set(context, "protocol_whitelist", kProtocols, 0) >= 0 &&
           av_opt_set(context, "format_whitelist", kDemuxers, 0) >= 0 &&
           av_opt_set(context, "codec_whitelist", kDecoders, 0) >= 0;
}

bool AddDecoderLimits(AVDictionary** options) {
    return av_dict_set(options, "codec_whitelist", kDecoders, 0) >= 0 &&
           av_dict_set_int(options, "max_pixels", kMaxPicturePixels, 0) >= 0;
}

}  // namespace platform::media
