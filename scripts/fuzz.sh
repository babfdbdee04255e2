#!/usr/bin/env bash
# Fuzzes the media open path (platform/media/fuzz) with libFuzzer, AddressSanitizer and UBSan
# in build-fuzz/, from the seed corpus the media tests' clips make.
#   scripts/fuzz.sh [SECONDS [JOBS]]   fuzz for SECONDS (default 600) in JOBS processes (default 2)
#   scripts/fuzz.sh replay FILE...     run reproducers (or folders of them) once each
# New inputs go to build-fuzz/fuzz/corpus/, crashes, leaks and time-outs to
# build-fuzz/fuzz/findings/, each job's log to build-fuzz/fuzz/logs/.
# Without clang the target builds as a replay driver with GCC: replay works, fuzzing does not.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
build=$root/build-fuzz
work=$build/fuzz
scripts/setup.sh --fuzz

if command -v clang++ >/dev/null 2>&1; then
  compiler=clang++ fuzz=ON
else
  compiler=g++ fuzz=OFF
fi
CXX=$compiler cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPICTORN_SANITIZE=address,undefined \
  -DPICTORN_FUZZ=$fuzz >/dev/null
cmake --build "$build" -j "$(nproc)" --target platform_media_open_path_fuzzer platform_media_fuzz_seeds
fuzzer=$build/platform/media/fuzz/platform_media_open_path_fuzzer

# The same options as the media tests' sanitizer runs.
export LSAN_OPTIONS="suppressions=$root/platform/media/tests/lsan.supp print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1"

if [ "${1:-}" = replay ]; then
  shift
  [ $# -gt 0 ] || { echo "fuzz.sh replay: name the reproducers to run" >&2; exit 2; }
  runs=()
  [ $fuzz = OFF ] || runs=(-runs=0)  # libFuzzer would fuzz a folder rather than run it
  exec "$fuzzer" "${runs[@]}" "$@"
fi
[ $fuzz = ON ] || { echo "fuzz.sh: fuzzing needs clang: apt-get install clang libclang-rt-14-dev" >&2; exit 3; }
seconds=${1:-600}
jobs=${2:-2}
case "$seconds$jobs" in *[!0-9]*) echo "usage: fuzz.sh [SECONDS [JOBS]] | replay FILE..." >&2; exit 2 ;; esac

# The seeds: the seed corpus test writes them into the build tree.
(cd "$build" && ctest --output-on-failure -R '^platform_media_fuzz_seeds$')
mkdir -p "$work/corpus" "$work/findings" "$work/logs"
cd "$work/logs"
rm -f fuzz-*.log
# Inputs stay small enough to run many a second: a larger seed (the clip with timestamps far
# from zero is 21 MB) is fuzzed by its first bytes here; the replay in ctest runs it whole.
max_len=$((256 * 1024))
"$fuzzer" -max_total_time="$seconds" -jobs="$jobs" -workers="$jobs" -timeout=30 -rss_limit_mb=4096 -max_len=$max_len \
  -artifact_prefix="$work/findings/" -print_final_stats=1 "$work/corpus" "$build/platform/media/fuzz/seeds" || true
for log in fuzz-*.log; do
  [ -e "$log" ] || continue
  echo "== $log: $(grep -E '^#[0-9]+' "$log" | tail -n1)"
done
if [ -n "$(ls -A "$work/findings")" ]; then
  echo "findings (replay one with: scripts/fuzz.sh replay FILE):"
  ls -l "$work/findings"
  exit 1
fi
echo "no findings"
