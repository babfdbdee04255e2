# The outputs' benchmarks, run by hand under tools/with-desktop --wm --sound: CPU against
# ffplay, and audio-video sync over a long clip; and the window's scaling against
# libswscale's (no desktop needed).
function(pictorn_out_bench name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE platform_media_renderers platform_media_internals platform_window
    pictorn_testing)
  pictorn_warnings(${name})
endfunction()
pictorn_out_bench(platform_media_renderer_bench renderer_bench.cpp)
# The sync benchmark: its clip, the renderers it watches through, their figures, the report.
pictorn_out_bench(platform_media_sync_bench renderer_sync_bench.cpp renderer_sync_clip.cpp
  renderer_sync_observers.cpp renderer_sync_figures.cpp renderer_sync_report.cpp)
target_link_libraries(platform_media_sync_bench PRIVATE pictorn_testing_graph)
pictorn_out_bench(platform_media_scaler_bench scaler_bench.cpp)
pkg_check_modules(SCALER_BENCH_DEPS REQUIRED IMPORTED_TARGET libswscale)
target_link_libraries(platform_media_scaler_bench PRIVATE PkgConfig::SCALER_BENCH_DEPS)
