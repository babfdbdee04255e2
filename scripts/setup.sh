#!/usr/bin/env bash
# Installs the Debian 12 packages one command needs, when missing, in sets:
#   setup.sh --run       building and running a program (scripts/run.sh)
#   setup.sh --test      the whole test suite: --run, the test tools and the ja_JP.UTF-8 locale
#   setup.sh --windows   the cross compiler for the Windows build
#   setup.sh --locale    only the ja_JP.UTF-8 locale the tests run the programs in
#   setup.sh --font      only a Japanese font (part of --run): says what to install when
#                        fontconfig (fc-list :lang=ja) knows none
#   setup.sh --fuzz      --run and clang with libFuzzer's runtime (scripts/fuzz.sh)
#   setup.sh --corpus    --run and other encoders and muxers than FFmpeg's (scripts/other-muxers.sh)
#   setup.sh             --test and --windows: everything scripts/test.sh needs
# Sets combine. Without apt-get (another distribution) nothing is installed: the script says
# which commands and libraries (by pkg-config name) are missing, and goes on when none is.
set -eu

run_packages=(
  cmake g++ make pkg-config
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  libx11-dev libxext-dev libgtk-3-dev libpulse-dev
  googletest libgtest-dev libgmock-dev
  ffmpeg
)
# The programs' texts are Japanese: without a font for them, empty boxes show in their place.
font_packages=(fonts-ipafont-gothic fontconfig)
# What the same set is where there is no apt: commands, pkg-config modules, a Japanese font.
run_commands=(cmake c++ make pkg-config ffmpeg)
run_modules=(
  libavformat libavcodec libavutil libswscale libswresample x11 xext gtk+-3.0 pangocairo zlib
  libpulse libpulse-simple gtest gmock
)
test_packages=(
  xvfb x11-utils x11-xserver-utils xdotool openbox pulseaudio pulseaudio-utils imagemagick desktop-file-utils
  dpkg-dev binutils
  gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-bad gstreamer1.0-libav
  mkvtoolnix
  clang
)
test_commands=(Xvfb xprop xdotool openbox pulseaudio pactl convert desktop-file-validate dpkg-deb
  dpkg-shlibdeps readelf gst-launch-1.0 mkvmerge clang++)
windows_packages=(g++-mingw-w64-i686)
windows_commands=(i686-w64-mingw32-g++)
fuzz_packages=(clang libclang-rt-14-dev)
fuzz_commands=(clang++)
corpus_packages=(
  gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  gstreamer1.0-plugins-ugly gstreamer1.0-libav mkvtoolnix x264 x265 vpx-tools aom-tools
  vorbis-tools opus-tools lame mjpegtools libtheora-bin
)
corpus_commands=(gst-launch-1.0 mkvmerge x264 x265 vpxenc aomenc oggenc opusenc lame mpeg2enc)

# How long to wait for another package manager (an update, a desktop's installer) to let go
# of the package lock.
lock_wait_seconds=600
lock_retry_seconds=5

want_run=0 want_test=0 want_windows=0 want_locale=0 want_font=0 want_fuzz=0 want_corpus=0
[ $# -gt 0 ] || set -- --test --windows
for arg in "$@"; do
  case "$arg" in
    --run) want_run=1 want_font=1 ;;
    --test) want_run=1 want_font=1 want_test=1 want_locale=1 ;;
    --windows) want_windows=1 ;;
    --locale) want_locale=1 ;;
    --font) want_font=1 ;;
    --fuzz) want_run=1 want_font=1 want_fuzz=1 ;;
    --corpus) want_run=1 want_font=1 want_corpus=1 ;;
    *) echo "setup: unknown set '$arg' (--run, --test, --windows, --locale, --font, --fuzz, --corpus)" >&2; exit 2 ;;
  esac
done

packages=() commands=() modules=()
if [ $want_run = 1 ]; then
  packages+=("${run_packages[@]}") commands+=("${run_commands[@]}") modules+=("${run_modules[@]}")
fi
[ $want_test = 0 ] || { packages+=("${test_packages[@]}"); commands+=("${test_commands[@]}"); }
[ $want_windows = 0 ] || { packages+=("${windows_packages[@]}"); commands+=("${windows_commands[@]}"); }
[ $want_fuzz = 0 ] || { packages+=("${fuzz_packages[@]}"); commands+=("${fuzz_commands[@]}"); }
[ $want_corpus = 0 ] || { packages+=("${corpus_packages[@]}"); commands+=("${corpus_commands[@]}"); }
[ $want_locale = 0 ] || packages+=(locales)
[ $want_font = 0 ] || packages+=("${font_packages[@]}")

has_ja_locale() { locale -a 2>/dev/null | grep -qix 'ja_JP\.utf-\?8'; }
has_ja_font() { command -v fc-list >/dev/null 2>&1 && [ -n "$(fc-list :lang=ja family 2>/dev/null)" ]; }
ja_font_missing="without a Japanese font the dialog and the boxes show empty boxes in place of their texts"

# No apt: check by name what the sets need and say what is missing.
if ! command -v apt-get >/dev/null 2>&1 || ! command -v dpkg-query >/dev/null 2>&1; then
  problems=()
  for c in "${commands[@]}"; do
    command -v "$c" >/dev/null 2>&1 || problems+=("the command $c")
  done
  if [ ${#modules[@]} -gt 0 ]; then
    if command -v pkg-config >/dev/null 2>&1; then
      missing_modules=()
      for m in "${modules[@]}"; do pkg-config --exists "$m" || missing_modules+=("$m"); done
      [ ${#missing_modules[@]} -eq 0 ] ||
        problems+=("the development files of the libraries (pkg-config names) ${missing_modules[*]}")
    else
      problems+=("the development files of the libraries (pkg-config names) ${modules[*]}")
    fi
  fi
  [ $want_font = 0 ] || has_ja_font ||
    problems+=("a Japanese font that fontconfig finds (fc-list :lang=ja), such as IPAGothic or Noto Sans CJK JP: $ja_font_missing")
  [ $want_locale = 0 ] || has_ja_locale || problems+=("the locale ja_JP.UTF-8")
  [ $want_corpus = 0 ] ||
    echo "setup: without apt the GStreamer plugins (base, good, bad, ugly, libav) are not checked" >&2
  if [ ${#problems[@]} -gt 0 ]; then
    echo "setup: there is no apt-get here, and this is missing (the Debian 12 package names are in scripts/setup.sh):" >&2
    printf '  %s\n' "${problems[@]}" >&2
    exit 1
  fi
  exit 0
fi

sudo_cmd=()
[ "$(id -u)" = 0 ] || sudo_cmd=(sudo)

# apt-get, waiting while another package manager holds a lock: dpkg's lock through apt's own
# timeout, the lists' lock (apt-get update) by trying again.
apt_get() {
  local err waited=0
  err=$(mktemp)
  while :; do
    if "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive \
         apt-get -q -o "DPkg::Lock::Timeout=$lock_wait_seconds" "$@" 2>"$err"; then
      cat "$err" >&2
      rm -f "$err"
      return 0
    fi
    if grep -q 'Could not get lock\|Unable to lock\|Unable to acquire' "$err" && [ $waited -lt $lock_wait_seconds ]; then
      [ $waited -gt 0 ] || echo "setup: another package manager holds the lock; waiting up to $lock_wait_seconds s" >&2
      sleep $lock_retry_seconds
      waited=$((waited + lock_retry_seconds))
      continue
    fi
    cat "$err" >&2
    rm -f "$err"
    return 1
  done
}

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  apt_get update
  apt_get install -y "${missing[@]}"
fi

# The tests run the programs in a Japanese locale, which Debian makes only when asked to.
if [ $want_locale = 1 ] && ! has_ja_locale; then
  echo "setup: generating the locale ja_JP.UTF-8"
  "${sudo_cmd[@]}" sed -i 's/^# *\(ja_JP\.UTF-8 UTF-8\)$/\1/' /etc/locale.gen
  grep -qx 'ja_JP\.UTF-8 UTF-8' /etc/locale.gen || echo 'ja_JP.UTF-8 UTF-8' | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
  "${sudo_cmd[@]}" locale-gen
fi

# Installed or not, the font is what fontconfig finds: say so when it finds none.
if [ $want_font = 1 ] && ! has_ja_font; then
  echo "setup: fontconfig finds no Japanese font (fc-list :lang=ja): install the Debian package fonts-ipafont-gothic (about 12 MB) or fonts-noto-cjk (about 90 MB); $ja_font_missing" >&2
fi
