# The GDI pixel core of the window module, in its own files: the window module's
# CMakeLists includes this list into platform_window and registers the tests.
set(PLATFORM_WINDOW_GDI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/gdi_dib_layout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gdi_held_stretch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gdi_objects.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gdi_row_shuffle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gdi_stretch.cpp)
# Need no display: the tests draw onto surfaces of their own.
set(PLATFORM_WINDOW_GDI_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/tests/gdi_held_stretch_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/gdi_objects_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/gdi_stretch_test.cpp)
