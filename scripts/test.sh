#!/usr/bin/env bash
# Sets up, builds everything, runs every test (the media module's also under the sanitizers),
# and cross-builds the programs for Windows.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh --test --windows
jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs" --timeout 300)
# The media module once more with AddressSanitizer and UBSan, in a build of its own: its
# tests, the fuzz target replaying its seed corpus, and the three programs built on it
# through the resize storm.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPICTORN_SANITIZE=address,undefined
# The engine's tests and the seed replay (the renderers' tests, which need a desktop and a
# sound server, run under the sanitizers by hand: they add minutes on two cores).
asan_tests="platform_media_tests|platform_media_engine_tests|platform_media_log_tests|platform_media_hostile_tests|platform_media_fuzz_seeds|platform_media_fuzz_replay"
cmake --build build-asan -j "$jobs" --target platform_media_tests platform_media_engine_tests platform_media_log_tests \
  platform_media_hostile_tests platform_media_fuzz_seeds platform_media_open_path_fuzzer loopplayer windowplayer framestepper e2e_resize_storm
ctest --test-dir build-asan/platform/media --output-on-failure -j "$jobs" --timeout 600 -R "^($asan_tests)\$"
# Of the end-to-end tests the storm alone: pictures converted at a new size at every one.
ctest --test-dir build-asan/e2e --output-on-failure -j "$jobs" --timeout 600 -R "^e2e_resize_storm_"
# The engine's tests once more under ThreadSanitizer: its threads hand packets, pictures and
# events to one another and to the program's thread.
tsan_tests="platform_media_tests|platform_media_engine_tests|platform_media_log_tests"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPICTORN_SANITIZE=thread
cmake --build build-tsan -j "$jobs" --target platform_media_tests platform_media_engine_tests platform_media_log_tests
ctest --test-dir build-tsan/platform/media --output-on-failure -j "$jobs" --timeout 900 -R "^($tsan_tests)\$"
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release
cmake --build build-windows -j "$jobs"
ls -l build-windows/*/*.exe
