# The real renderers: the video renderer's own window (on platform/window) and the audio
# renderer on the desktop's sound server. Included by the media module's CMakeLists; they
# plug themselves into the graph through the renderer factory.

find_package(Threads REQUIRED)
pkg_check_modules(RENDERER_DEPS REQUIRED IMPORTED_TARGET libpulse libswscale libswresample libavutil)

set(renderers_dir ${CMAKE_CURRENT_LIST_DIR})

add_library(platform_media_renderers STATIC
  ${renderers_dir}/audio_output.cpp
  ${renderers_dir}/audio_renderer.cpp
  ${renderers_dir}/video_presenter.cpp
  ${renderers_dir}/video_renderer.cpp
  ${renderers_dir}/video_renderer_registration.cpp)
target_include_directories(platform_media_renderers PUBLIC ${renderers_dir})
target_link_libraries(platform_media_renderers PUBLIC platform_api PkgConfig::RENDERER_DEPS Threads::Threads)
# The other platform modules by their headers only: the programs' link takes every module as
# a whole archive once, and a second, plain mention of one is refused. Tests and the
# benchmark link them themselves.
set(renderer_modules platform_media platform_window platform_kernel)
foreach(part ${renderer_modules})
  target_include_directories(platform_media_renderers PUBLIC $<TARGET_PROPERTY:${part},INTERFACE_INCLUDE_DIRECTORIES>)
endforeach()
pictorn_warnings(platform_media_renderers)
if(COMMAND pictorn_media_sanitize)
  pictorn_media_sanitize(platform_media_renderers)
endif()

# Tests and the benchmark.
pkg_check_modules(RENDERER_TEST_DEPS REQUIRED IMPORTED_TARGET libpulse-simple x11 libavformat libavcodec)

add_executable(platform_media_audio_tests ${renderers_dir}/tests/audio_output_test.cpp
  ${renderers_dir}/tests/audio_renderer_test.cpp)
target_link_libraries(platform_media_audio_tests PRIVATE platform_media_renderers ${renderer_modules}
  PkgConfig::RENDERER_TEST_DEPS GTest::gtest_main)
pictorn_warnings(platform_media_audio_tests)
add_test(NAME platform_media_audio_tests
  COMMAND ${PICTORN_WITH_DESKTOP} --sound -- $<TARGET_FILE:platform_media_audio_tests>)
if(COMMAND pictorn_media_sanitize)
  pictorn_media_sanitize(platform_media_audio_tests)
  pictorn_media_sanitizer_environment(platform_media_audio_tests)
endif()

if(TARGET platform_window)
  add_executable(platform_media_video_tests ${renderers_dir}/tests/video_presenter_test.cpp
    ${renderers_dir}/tests/renderer_graph_test.cpp ${renderers_dir}/tests/renderer_playback_test.cpp)
  # Whole archive: the factory registration is a static object nobody references.
  # The graph's classes register themselves the same way.
  target_link_libraries(platform_media_video_tests PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,platform_media_renderers>"
    "$<LINK_LIBRARY:WHOLE_ARCHIVE,platform_media>" platform_window platform_kernel PkgConfig::RENDERER_TEST_DEPS
    GTest::gtest_main)
  if(TARGET platform_com)
    target_link_libraries(platform_media_video_tests PRIVATE platform_com)
  endif()
  pictorn_warnings(platform_media_video_tests)
  add_test(NAME platform_media_video_tests
    COMMAND ${PICTORN_WITH_DESKTOP} --wm --sound -- $<TARGET_FILE:platform_media_video_tests>)
  if(COMMAND pictorn_media_sanitize)
    pictorn_media_sanitize(platform_media_video_tests)
    pictorn_media_sanitizer_environment(platform_media_video_tests)
  endif()

  # The benchmarks, run by hand under tools/with-desktop --wm --sound: CPU against ffplay, and
  # audio-video sync over a long clip.
  function(pictorn_renderer_bench name source)
    add_executable(${name} ${renderers_dir}/bench/${source})
    target_link_libraries(${name} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,platform_media_renderers>"
      "$<LINK_LIBRARY:WHOLE_ARCHIVE,platform_media>" platform_window platform_kernel PkgConfig::RENDERER_TEST_DEPS)
    if(TARGET platform_com)
      target_link_libraries(${name} PRIVATE platform_com)
    endif()
    pictorn_warnings(${name})
  endfunction()
  pictorn_renderer_bench(platform_media_renderer_bench renderer_bench.cpp)
  pictorn_renderer_bench(platform_media_sync_bench renderer_sync_bench.cpp)
endif()
