#!/usr/bin/env bash
# Makes the sample clip (video with sound) in the given folder, once.
# Usage: make-sample.sh FOLDER
set -eu
dir=$1
mkdir -p "$dir"
clip="$dir/sample.avi"
[ -s "$clip" ] && exit 0
command -v ffmpeg >/dev/null || { echo "make-sample: ffmpeg is missing: run scripts/setup.sh" >&2; exit 1; }
ffmpeg -loglevel error -y \
  -f lavfi -i "testsrc2=size=640x360:rate=30:duration=8" \
  -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=8" \
  -c:v mpeg4 -q:v 3 -g 30 -c:a mp2 -b:a 128k "$clip.part.avi"
mv "$clip.part.avi" "$clip"
