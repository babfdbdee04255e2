#!/usr/bin/env bash
# Installs the Debian 12 packages the project builds, runs and tests with, when missing.
set -eu
packages=(
  cmake g++ make pkg-config
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  libx11-dev libxext-dev libgtk-3-dev libpulse-dev
  googletest libgtest-dev libgmock-dev
  xvfb x11-utils xdotool openbox pulseaudio pulseaudio-utils ffmpeg
  fonts-ipafont-gothic imagemagick desktop-file-utils
  g++-mingw-w64-i686
)
# Only for scripts/other-muxers.sh (setup.sh --corpus): encoders and muxers other than FFmpeg's.
corpus_packages=(
  gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  gstreamer1.0-plugins-ugly gstreamer1.0-libav mkvtoolnix x264 x265 vpx-tools aom-tools
  vorbis-tools opus-tools lame mjpegtools libtheora-bin
)
if [ "${1:-}" = --corpus ]; then packages+=("${corpus_packages[@]}"); fi
# Only for scripts/fuzz.sh (setup.sh --fuzz): clang and libFuzzer's runtime.
if [ "${1:-}" = --fuzz ]; then packages+=(clang libclang-rt-14-dev); fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" = 0 ] || sudo_cmd=sudo
  $sudo_cmd apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -q "${missing[@]}"
fi
# The tests run the programs in a Japanese locale, which Debian makes only when asked to.
if ! locale -a 2>/dev/null | grep -qix 'ja_JP\.utf-\?8'; then
  sudo_cmd=""
  [ "$(id -u)" = 0 ] || sudo_cmd=sudo
  if ! dpkg-query -W -f='${Status}' locales 2>/dev/null | grep -q 'install ok installed'; then
    $sudo_cmd apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -q locales
  fi
  echo "setup: generating the locale ja_JP.UTF-8"
  $sudo_cmd sed -i 's/^# *\(ja_JP\.UTF-8 UTF-8\)$/\1/' /etc/locale.gen
  grep -qx 'ja_JP\.UTF-8 UTF-8' /etc/locale.gen || echo 'ja_JP.UTF-8 UTF-8' | $sudo_cmd tee -a /etc/locale.gen >/dev/null
  $sudo_cmd locale-gen
fi
