#!/usr/bin/env bash
# Fuzzes the media open path (platform/media/fuzz) with libFuzzer, AddressSanitizer and UBSan
# in build-fuzz/, from the seed corpus the media tests' clips make. An input's first byte
# names the file's extension (the dialog's six and what "All Files" lets a user pick), the
# rest is the file.
#   scripts/fuzz.sh [SECONDS [JOBS]]   fuzz for SECONDS (default 600) in JOBS processes (default 2)
#   scripts/fuzz.sh replay [FILE...]   run inputs (or folders of them; default: the findings)
#                                      once each, each in a process of its own
#   scripts/fuzz.sh keep FILE...       findings that no longer fail become regression seeds
#                                      (platform/media/fuzz/regressions/, which the suite replays)
# New inputs go to build-fuzz/fuzz/corpus/, crashes, leaks and time-outs to
# build-fuzz/fuzz/findings/, the log to build-fuzz/fuzz/logs/fuzz.log. A crash does not end
# the run: every finding is kept, fuzzed from again in the next run, and the script exits
# with 1 while findings/ holds anything.
# Without clang the target builds as a replay driver with GCC: replay works, fuzzing does not.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
build=$root/build-fuzz
work=$build/fuzz
findings=$work/findings
regressions=$root/platform/media/fuzz/regressions
scripts/setup.sh --fuzz

if command -v clang++ >/dev/null 2>&1; then
  compiler=clang++ fuzz=ON replay_driver=platform_media_open_path_replay
else
  compiler=g++ fuzz=OFF replay_driver=platform_media_open_path_fuzzer
fi
CXX=$compiler cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPICTORN_SANITIZE=address,undefined \
  -DPICTORN_FUZZ=$fuzz >/dev/null
cmake --build "$build" -j "$(nproc)" --target platform_media_open_path_fuzzer $replay_driver platform_media_fuzz_seeds
fuzzer=$build/platform/media/fuzz/platform_media_open_path_fuzzer
replay=$build/platform/media/fuzz/$replay_driver
seeds=$build/platform/media/fuzz/seeds
mkdir -p "$work/corpus" "$findings" "$work/logs" "$work/tmp"

# The same options as the media tests' sanitizer runs.
export LSAN_OPTIONS="suppressions=$root/platform/media/tests/lsan.supp print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1"
case "${1:-}" in
replay)
  shift
  [ $# -gt 0 ] || set -- "$findings"
  exec "$replay" "$@"
  ;;
keep)
  shift
  [ $# -gt 0 ] || { echo "fuzz.sh keep: name the findings to keep" >&2; exit 2; }
  for finding in "$@"; do
    # A finding goes into the suite only once it passes, several times over (whether a fault
    # shows can hang on the graph's threads): until then it stays in findings/.
    for run in 1 2 3 4 5; do
      if ! "$replay" "$finding"; then
        echo "fuzz.sh keep: $finding still fails (replay $run); it stays where it is" >&2
        exit 1
      fi
    done
    cp "$finding" "$regressions/"
    case "$(realpath "$finding")" in "$findings"/*) rm "$finding" ;; esac
    echo "kept as $regressions/$(basename "$finding") (commit it)"
  done
  exit 0
  ;;
esac
[ $fuzz = ON ] || { echo "fuzz.sh: fuzzing needs clang: apt-get install clang libclang-rt-14-dev" >&2; exit 3; }
seconds=${1:-600}
jobs=${2:-2}
case "$seconds$jobs" in *[!0-9]*) echo "usage: fuzz.sh [SECONDS [JOBS]] | replay [FILE...] | keep FILE..." >&2; exit 2 ;; esac

# The seeds: the seed corpus test writes them into the build tree, the committed reproducers
# among them.
(cd "$build" && ctest --output-on-failure -R '^platform_media_fuzz_seeds$')
log=$work/logs/fuzz.log
# The target's input folders (and libFuzzer's job files) in the build tree: a job that
# crashed leaves its input folder there, and the folder is emptied before and after the run.
export TMPDIR=$work/tmp
rm -rf "${TMPDIR:?}"/*
# Inputs stay small enough to run many a second: a larger seed (the clip with timestamps far
# from zero is 21 MB) is fuzzed by its first bytes here; the replay in ctest runs it whole.
max_len=$((256 * 1024))
# -fork: each job is a process of its own, and with -ignore_* one that crashes, hangs or runs
# out of memory leaves its input in findings/ while the run goes on. The findings of earlier
# runs are fuzzed from again (those that still crash are left out at the start).
echo "fuzzing for $seconds s in $jobs processes; the log: $log"
"$fuzzer" -fork="$jobs" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 -max_total_time="$seconds" \
  -timeout=30 -rss_limit_mb=4096 -max_len=$max_len -artifact_prefix="$findings/" -print_final_stats=1 \
  "$work/corpus" "$seeds" "$findings" >"$log" 2>&1 || echo "fuzz.sh: the fuzzer ended with $?; see $log" >&2
rm -rf "${TMPDIR:?}"/*
echo "== $(grep -E '^#[0-9]+: cov:' "$log" | tail -n1)"
if [ -n "$(ls -A "$findings")" ]; then
  echo "findings (replay them with: scripts/fuzz.sh replay [FILE...]; once fixed: scripts/fuzz.sh keep FILE...):"
  ls -l "$findings"
  exit 1
fi
echo "no findings"
