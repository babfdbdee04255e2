#!/usr/bin/env bash
# Starts a program on the current DISPLAY (tools/with-desktop gives a private one), picks the
# clip in its file dialog, and checks that the window its desktop entry stands for carries the
# entry's StartupWMClass as its X11 WM_CLASS, so that the desktop ties that window to the entry.
# Usage: check_window_class.sh ENTRY PROGRAM_PATH WINDOW_TITLE CLIP
# WINDOW_TITLE "-": the renderer's window, which is titled with the clip's name. CLIP is made
# with ffmpeg when it does not exist.
set -u
entry=$1 program=$2 title=$3 clip=$4
dialog_title="動画ファイルを開く"
wait_steps=200 step_seconds=0.05   # up to 10 s for each window to appear

for tool in xdotool:xdotool xprop:x11-utils ffmpeg:ffmpeg; do
  command -v "${tool%%:*}" >/dev/null ||
    { echo "check_window_class: '${tool%%:*}' is missing: install the Debian package '${tool#*:}' (scripts/setup.sh --test does)" >&2; exit 1; }
done
expected=$(sed -n 's/^StartupWMClass=//p' "$entry")
[ -n "$expected" ] || { echo "check_window_class: $entry has no StartupWMClass" >&2; exit 1; }

[ "$title" != - ] || title=${clip##*/}
if [ ! -s "$clip" ]; then
  ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=160x120:rate=10:duration=2 \
    -f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 -c:v mpeg4 -c:a mp2 "$clip.part.avi" &&
    mv "$clip.part.avi" "$clip" || { echo "check_window_class: ffmpeg could not make $clip" >&2; exit 1; }
fi

log=$(mktemp)
"$program" >"$log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -f "$log"' EXIT

find_window() {  # TITLE: the first shown window of that exact name, waiting for it
  for _ in $(seq $wait_steps); do
    # Shown only: GTK may hold a window of the same name that is never mapped, which
    # cannot take the focus.
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    kill -0 "$pid" 2>/dev/null || break
    sleep $step_seconds
  done
  return 1
}
fail() {
  echo "check_window_class: $*" >&2
  echo "--- windows:" >&2; xdotool search --name . 2>/dev/null | while read -r w; do
    echo "$w $(xdotool getwindowname "$w" 2>/dev/null) $(xprop -id "$w" WM_CLASS 2>/dev/null)" >&2; done
  echo "--- program output:" >&2; cat "$log" >&2
  exit 1
}

dialog=$(find_window "$dialog_title") || fail "the file dialog '$dialog_title' did not open"
# A window just mapped may not take the focus yet on a busy machine: try again briefly.
for _ in $(seq 20); do xdotool windowfocus --sync "$dialog" 2>/dev/null && break; sleep $step_seconds; done
xdotool key --clearmodifiers ctrl+l
xdotool type --delay 10 "$clip"
xdotool key Return
window=$(find_window "$title") || fail "no window '$title' after picking $clip"
actual=$(xprop -id "$window" WM_CLASS)
# The desktop matches StartupWMClass against the class, the second of WM_CLASS's two strings.
class=$(printf '%s\n' "$actual" | sed -n 's/^WM_CLASS(STRING) = "[^"]*", "\(.*\)"$/\1/p')
[ "$class" = "$expected" ] || fail "window '$title': $actual, but $entry says StartupWMClass=$expected"
echo "window '$title': $actual"
