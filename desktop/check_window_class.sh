#!/usr/bin/env bash
# Starts a program on the current DISPLAY (tools/with-desktop gives a private one), picks the
# clip in its file dialog, and checks that every window of the process (the dialog, the main
# window, the renderer's window) carries the entry's StartupWMClass as the class of its X11
# WM_CLASS, so that the desktop ties all of them to the entry, and WM_CLIENT_MACHINE and
# _NET_WM_PID of the process. The desktop holds nothing else: every shown window is the
# program's.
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

# Every shown window with a name, GTK's inner windows left out (they have none).
check_every_window() {  # TITLE...: windows that must be among them
  local windows found=() w
  windows=$(xdotool search --onlyvisible --name . 2>/dev/null)
  for w in $windows; do found+=("$(xdotool getwindowname "$w" 2>/dev/null)"); done
  for wanted in "$@"; do
    printf '%s\n' "${found[@]}" | grep -qxF -- "$wanted" || fail "no window '$wanted' among the program's"
  done
  for w in $windows; do
    local name actual class machine window_pid
    name=$(xdotool getwindowname "$w" 2>/dev/null)
    actual=$(xprop -id "$w" WM_CLASS)
    # The desktop matches StartupWMClass against the class, the second of WM_CLASS's two strings.
    class=$(printf '%s\n' "$actual" | sed -n 's/^WM_CLASS(STRING) = "[^"]*", "\(.*\)"$/\1/p')
    [ "$class" = "$expected" ] || fail "window '$name': $actual, but $entry says StartupWMClass=$expected"
    machine=$(xprop -id "$w" WM_CLIENT_MACHINE | sed -n 's/^WM_CLIENT_MACHINE(STRING) = "\(.*\)"$/\1/p')
    [ "$machine" = "$host" ] || fail "window '$name': WM_CLIENT_MACHINE is '$machine', not the host '$host'"
    window_pid=$(xprop -id "$w" _NET_WM_PID | sed -n 's/^_NET_WM_PID(CARDINAL) = //p')
    [ "$window_pid" = "$pid" ] || fail "window '$name': _NET_WM_PID is '$window_pid', not the program's $pid"
    echo "window '$name': $actual, on $machine, pid $window_pid"
  done
}

host=$(hostname)
dialog=$(find_window "$dialog_title") || fail "the file dialog '$dialog_title' did not open"
check_every_window "$dialog_title"
# A window just mapped may not take the focus yet on a busy machine: try again briefly.
for _ in $(seq 20); do xdotool windowfocus --sync "$dialog" 2>/dev/null && break; sleep $step_seconds; done
xdotool key --clearmodifiers ctrl+l
xdotool type --delay 10 "$clip"
xdotool key Return
find_window "$title" >/dev/null || fail "no window '$title' after picking $clip"
# The renderer's window, on its own or inside the main window, is titled with the clip's name.
find_window "${clip##*/}" >/dev/null || fail "no renderer's window '${clip##*/}' after picking $clip"
check_every_window "$title" "${clip##*/}"
