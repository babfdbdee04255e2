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
scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target "$program"
sample_dir=$PWD/build/sample
scripts/make-sample.sh "$sample_dir"
if [ -z "${DISPLAY:-}" ]; then
  echo "run: no DISPLAY: start it from a desktop session (or under tools/with-desktop --wm)" >&2
  exit 1
fi
cd "$sample_dir"
exec "$OLDPWD/build/$program/$program"
