#!/usr/bin/env bash
# Sets up, builds, and starts one of the programs in a folder that holds a sample clip,
# so that its file dialog opens on it.
# Usage: run.sh [framestepper|windowplayer|loopplayer]   (framestepper by default)
set -eu
cd "$(dirname "$0")/.."
program=${1:-framestepper}
case "$program" in
  loopplayer|windowplayer|framestepper) ;;
  *) echo "run: unknown program '$program' (loopplayer, windowplayer or framestepper)" >&2; exit 2 ;;
esac
# Without a screen there is nothing to see: say so before installing and building.
if [ -z "${DISPLAY:-}" ]; then
  echo "run: no DISPLAY: the program needs an X display to show its windows." >&2
  displays=()
  for socket in /tmp/.X11-unix/X*; do
    [ -S "$socket" ] && displays+=(":${socket#/tmp/.X11-unix/X}")
  done
  echo "run: run it from a terminal of your desktop session, or log in with 'ssh -X' from one." >&2
  if [ ${#displays[@]} -gt 0 ]; then
    echo "run: this machine has the X display(s) ${displays[*]}; when one is your own desktop, run" >&2
    echo "       DISPLAY=${displays[0]} $0 $program" >&2
  fi
  echo "run: (on Wayland the programs need XWayland, which sets DISPLAY)" >&2
  exit 1
fi
# The packages it needs; it also says what to install when no Japanese font is there.
scripts/setup.sh --run
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target "$program"
sample_dir=$PWD/build/sample
scripts/make-sample.sh "$sample_dir"
cd "$sample_dir"
exec "$OLDPWD/build/$program/$program"
