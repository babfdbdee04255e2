#!/usr/bin/env bash
# Makes a corpus of clips encoded and muxed by other tools than FFmpeg's muxers (GStreamer,
# mkvmerge, x264, x265, vpxenc, aomenc, libtheora, mjpegtools), for media_check before a landing.
# ffmpeg only draws the raw numbered pictures (.y4m) and the tone (.wav): each picture carries
# its frame number as ten black or white blocks, as the media tests' clips do.
# Usage: other-muxers.sh [FOLDER]     (build/other-muxers by default)
# Writes FOLDER/corpus.tsv (file, tool, codec/container) beside the clips; exits non-zero when
# a clip could not be made, after trying every other one.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build/other-muxers}
"$root/scripts/setup.sh" --corpus
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
# gst-launch takes its pipeline as words, one element or property each (a quoted chain is one
# word it cannot parse): the paths in it must hold no spaces.
case "$dir" in *[[:space:]]*) echo "other-muxers: the folder's path must hold no spaces: $dir" >&2; exit 2 ;; esac
work=$dir/sources
mkdir -p "$work"

frames=100
rate=25
seconds=$((frames / rate))

# The media tests' picture: bit b of the frame number in block (b % 5, b / 5), 32 x 60 pixels.
picture_source() {  # WIDTH HEIGHT
  echo "color=black:s=$1x$2:r=$rate:d=$seconds,format=gray,geq=lum='255*mod(floor(N/pow(2\\,floor(X/32)+5*floor(Y/60)))\\,2)',format=yuv420p"
}
make_y4m() {  # WIDTH HEIGHT
  local out=$work/numbered-$1x$2.y4m
  [ -s "$out" ] || ffmpeg -v error -y -f lavfi -i "$(picture_source "$1" "$2")" -f yuv4mpegpipe "$out"
}
make_y4m 160 120
make_y4m 426 240
make_y4m 176 144
small=$work/numbered-160x120.y4m
odd=$work/numbered-426x240.y4m
qcif=$work/numbered-176x144.y4m  # yuv2lav takes only multiples of 16
tone=$work/tone.wav  # bit-exact: theora_encoder_example refuses a WAV with a LIST chunk
[ -s "$tone" ] || ffmpeg -v error -y -f lavfi -i "sine=f=440:r=44100:d=$seconds" -ac 2 -c:a pcm_s16le -bitexact "$tone"
[ -s "$work/tone.ogg" ] || oggenc -Q -o "$work/tone.ogg" "$tone"
[ -s "$work/tone.opus" ] || opusenc --quiet "$tone" "$work/tone.opus"
[ -s "$work/tone.mp3" ] || lame --silent "$tone" "$work/tone.mp3"

manifest=$dir/corpus.tsv
printf 'file\ttool\tcodec/container\n' >"$manifest"
failed=()

# One clip: NAME TOOL DESCRIPTION COMMAND...; the command writes where its words say @out@ (a
# partial name, kept only when the command succeeds).
clip() {
  local name=$1 tool=$2 what=$3
  shift 3
  out=$dir/.part-$name
  rm -f "$out"
  local args=() a
  for a in "$@"; do args+=("${a//@out@/$out}"); done
  if "${args[@]}" >"$work/$name.log" 2>&1 && [ -s "$out" ]; then
    mv "$out" "$dir/$name"
    printf '%s\t%s\t%s\n' "$name" "$tool" "$what" >>"$manifest"
    echo "made $name"
  else
    rm -f "$out"
    failed+=("$name")
    echo "could not make $name (log: $work/$name.log)" >&2
  fi
}

# GStreamer pipelines: the numbered pictures, and the tone when a pipeline names AUDIO.
gst() {  # Y4M VIDEO-CHAIN [AUDIO-CHAIN]
  local video="filesrc location=$1 ! y4mdec ! videoconvert ! $2"
  if [ $# -ge 3 ]; then
    gst-launch-1.0 -q -e $video filesrc location="$tone" ! wavparse ! audioconvert ! audioresample ! $3
  else
    gst-launch-1.0 -q -e $video
  fi
}

# H.264 from GStreamer's x264enc in each container GStreamer writes.
x264gst="x264enc bframes=2 key-int-max=25 speed-preset=veryfast ! h264parse"
clip gst-h264-aac.mp4 "GStreamer x264enc, voaacenc, mp4mux" "H.264 (2 B) + AAC / MP4" \
  gst "$small" "$x264gst ! mp4mux name=m ! filesink location=@out@" "voaacenc ! aacparse ! m."
clip gst-h264-426x240.mp4 "GStreamer x264enc, mp4mux" "H.264 (2 B), 426x240, no sound / MP4" \
  gst "$odd" "$x264gst ! mp4mux ! filesink location=@out@"
clip gst-h264-aac.mov "GStreamer x264enc, voaacenc, qtmux" "H.264 (2 B) + AAC / MOV" \
  gst "$small" "$x264gst ! qtmux name=m ! filesink location=@out@" "voaacenc ! aacparse ! m."
clip gst-h264-mp3.avi "GStreamer x264enc, lamemp3enc, avimux" "H.264 (2 B) + MP3 / AVI" \
  gst "$small" "$x264gst ! avimux name=m ! filesink location=@out@" "lamemp3enc ! mpegaudioparse ! m."
clip gst-h264-vorbis.mkv "GStreamer x264enc, vorbisenc, matroskamux" "H.264 (2 B) + Vorbis / MKV" \
  gst "$odd" "$x264gst ! matroskamux name=m ! filesink location=@out@" "vorbisenc ! m."
clip gst-h264-aac.ts "GStreamer x264enc, voaacenc, mpegtsmux" "H.264 (2 B) + AAC / MPEG-TS" \
  gst "$small" "$x264gst ! mpegtsmux name=m ! filesink location=@out@" "voaacenc ! aacparse ! m."
# MPEG-4 Part 2 as Xvid and DivX write it, and its Microsoft ancestor: FFmpeg's encoders,
# GStreamer's AVI writer.
clip gst-mpeg4-bframes-mp3.avi "GStreamer avenc_mpeg4, lamemp3enc, avimux" "MPEG-4 ASP (2 B) + MP3 / AVI" \
  gst "$small" "avenc_mpeg4 max-bframes=2 gop-size=12 bitrate=400000 ! mpeg4videoparse ! avimux name=m ! filesink location=@out@" \
  "lamemp3enc ! mpegaudioparse ! m."
clip gst-mpeg4-426x240.avi "GStreamer avenc_mpeg4, avimux" "MPEG-4 ASP (no B), 426x240 / AVI" \
  gst "$odd" "avenc_mpeg4 gop-size=25 bitrate=600000 ! mpeg4videoparse ! avimux ! filesink location=@out@"
clip gst-msmpeg4.avi "GStreamer avenc_msmpeg4, avimux" "MS-MPEG4 v3 + PCM / AVI" \
  gst "$small" "avenc_msmpeg4 bitrate=400000 ! avimux name=m ! filesink location=@out@" "audio/x-raw,format=S16LE ! m."
clip gst-mjpeg-pcm.avi "GStreamer jpegenc, avimux" "MJPEG + PCM / AVI" \
  gst "$small" "jpegenc ! avimux name=m ! filesink location=@out@" "audio/x-raw,format=S16LE ! m."
clip gst-mjpeg-426x240.mov "GStreamer jpegenc, qtmux" "MJPEG, 426x240 / MOV" \
  gst "$odd" "jpegenc ! qtmux ! filesink location=@out@"
clip gst-wmv2-wma.wmv "GStreamer avenc_wmv2, avenc_wmav2, asfmux" "WMV2 + WMA2 / ASF" \
  gst "$small" "avenc_wmv2 bitrate=600000 ! asfmux name=m ! filesink location=@out@" "avenc_wmav2 ! m."
clip gst-wmv2-426x240.asf "GStreamer avenc_wmv2, asfmux" "WMV2, 426x240, no sound / ASF" \
  gst "$odd" "avenc_wmv2 bitrate=600000 ! asfmux ! filesink location=@out@"
# (avenc_mpeg2video refuses every frame rate with FFmpeg 5.1: mjpegtools writes MPEG-2 below.)
clip gst-h264-mp2.mpg "GStreamer x264enc, twolamemp2enc, mpegpsmux" "H.264 (2 B) + MP2 / MPEG-PS" \
  gst "$small" "$x264gst ! mpegpsmux name=m ! filesink location=@out@" "twolamemp2enc ! mpegaudioparse ! m."
clip gst-vp8-vorbis.webm "GStreamer vp8enc, vorbisenc, webmmux" "VP8 + Vorbis / WebM" \
  gst "$small" "vp8enc deadline=1 keyframe-max-dist=25 ! webmmux name=m ! filesink location=@out@" "vorbisenc ! m."
clip gst-vp9-opus.mkv "GStreamer vp9enc, opusenc, matroskamux" "VP9 + Opus / MKV" \
  gst "$odd" "vp9enc deadline=1 cpu-used=8 keyframe-max-dist=25 ! matroskamux name=m ! filesink location=@out@" "opusenc ! m."
clip gst-theora-vorbis.ogv "GStreamer theoraenc, vorbisenc, oggmux" "Theora + Vorbis / Ogg" \
  gst "$small" "theoraenc ! oggmux name=m ! filesink location=@out@" "vorbisenc ! m."
clip gst-h265-aac.mp4 "GStreamer x265enc, voaacenc, mp4mux" "HEVC + AAC / MP4" \
  gst "$small" "x265enc speed-preset=veryfast key-int-max=25 ! h265parse ! mp4mux name=m ! filesink location=@out@" \
  "voaacenc ! aacparse ! m."

# The encoders' own command lines and their own writers.
clip x264-bframes.mkv "x264 (its Matroska writer)" "H.264 (3 B, b-pyramid) / MKV" \
  sh -c 'x264 --quiet --preset fast --bframes 3 --keyint 25 -o "$0" "$1"' "@out@" "$small"
clip x264-interlaced.mkv "x264 (its Matroska writer)" "H.264 interlaced TFF (3 B) / MKV" \
  sh -c 'x264 --quiet --preset fast --tff --bframes 3 --keyint 25 -o "$0" "$1"' "@out@" "$small"
clip x264-426x240.flv "x264 (its FLV writer)" "H.264 (3 B), 426x240 / FLV" \
  sh -c 'x264 --quiet --preset fast --bframes 3 --keyint 25 -o "$0" "$1"' "@out@" "$odd"
clip x264-mkvmerge-vorbis.mkv "x264 raw, oggenc, mkvmerge" "H.264 (3 B) + Vorbis / MKV" \
  sh -c 'x264 --quiet --preset fast --bframes 3 --keyint 25 -o "$2/mkvmerge.264" "$1" &&
         mkvmerge -q -o "$0" --default-duration 0:25fps "$2/mkvmerge.264" "$3"' "@out@" "$small" "$work" "$work/tone.ogg"
clip x264-mkvmerge-delayed.mkv "x264 raw, lame, mkvmerge --sync" "H.264 (3 B) starting at 10 s + MP3 / MKV" \
  sh -c 'x264 --quiet --preset fast --bframes 3 --keyint 25 -o "$2/delayed.264" "$1" &&
         mkvmerge -q -o "$0" --sync 0:10000 --default-duration 0:25fps "$2/delayed.264" --sync 0:10000 "$3"' \
  "@out@" "$small" "$work" "$work/tone.mp3"
clip x265-mkvmerge.mkv "x265 raw, mkvmerge" "HEVC (B-frames), 426x240 / MKV" \
  sh -c 'x265 --log-level error --preset fast --keyint 25 --bframes 3 --input "$1" -o "$2/x265.hevc" &&
         mkvmerge -q -o "$0" --default-duration 0:25fps "$2/x265.hevc"' "@out@" "$odd" "$work"
clip vpxenc-vp8.webm "vpxenc (libwebm)" "VP8 / WebM" \
  sh -c 'vpxenc --quiet --codec=vp8 --kf-max-dist=25 -o "$0" "$1"' "@out@" "$small"
clip vpxenc-vp9-mkvmerge-opus.mkv "vpxenc IVF, opusenc, mkvmerge" "VP9, 426x240 + Opus / MKV" \
  sh -c 'vpxenc --quiet --codec=vp9 --cpu-used=8 --kf-max-dist=25 --ivf -o "$2/vp9.ivf" "$1" &&
         mkvmerge -q -o "$0" "$2/vp9.ivf" "$3"' "@out@" "$odd" "$work" "$work/tone.opus"
clip aomenc-av1.webm "aomenc (libwebm)" "AV1 / WebM" \
  sh -c 'aomenc --quiet --cpu-used=8 --kf-max-dist=25 -o "$0" "$1"' "@out@" "$small"
clip theora-example.ogv "libtheora encoder_example" "Theora + Vorbis / Ogg" \
  sh -c 'theora_encoder_example -o "$0" "$1" "$2"' "@out@" "$tone" "$small"
# Without sound: yuv2lav's WAV reader refuses every WAV written here.
clip yuv2lav-mjpeg-176x144.avi "mjpegtools yuv2lav" "MJPEG, 176x144 / AVI" \
  sh -c 'yuv2lav -v 0 -f a -o "$0" <"$1"' "@out@" "$qcif"
clip mplex-mpeg2-mp2.mpg "mjpegtools mpeg2enc, mplex; twolame via GStreamer" "MPEG-2 (B-frames) + MP2 / MPEG-PS" \
  sh -c 'mpeg2enc -v 0 -f 3 -b 1500 -g 6 -G 12 -o "$2/mplex.m2v" <"$1" &&
         gst-launch-1.0 -q filesrc location="$3" ! wavparse ! audioconvert ! twolamemp2enc ! filesink location="$2/mplex.mp2" &&
         mplex -v 0 -f 3 -o "$0" "$2/mplex.m2v" "$2/mplex.mp2"' "@out@" "$small" "$work" "$tone"

echo "corpus: $dir ($(($(wc -l <"$manifest") - 1)) clips of $frames frames, listed in $manifest)"
echo "check: (cd $dir && $root/build/platform/media/media_check/media_check --frames $frames \$(tail -n +2 corpus.tsv | cut -f1))"
if [ ${#failed[@]} -gt 0 ]; then
  echo "other-muxers: could not make ${failed[*]}" >&2
  exit 1
fi
