# The Windows programs' version resource: pictorn_version_resource(program) gives the program
# one, its description the name of its desktop entry, its copyright LICENSE's line.
include_guard(GLOBAL)
enable_language(RC)

function(pictorn_version_resource program)
  set(PICTORN_PROGRAM ${program})
  file(STRINGS ${PROJECT_SOURCE_DIR}/desktop/pictorn-${program}.desktop name REGEX "^Name=")
  string(REGEX REPLACE "^Name=" "" PICTORN_FILE_DESCRIPTION "${name}")
  file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE copyright REGEX "^Copyright \\(c\\) ")
  string(REGEX REPLACE "^Copyright \\(c\\) " "" PICTORN_COPYRIGHT "${copyright}")
  if(PICTORN_FILE_DESCRIPTION STREQUAL "" OR PICTORN_COPYRIGHT STREQUAL "")
    message(FATAL_ERROR "the version resource of ${program} needs Name= in desktop/pictorn-${program}.desktop and a Copyright line in LICENSE")
  endif()
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/version.rc.in ${CMAKE_CURRENT_BINARY_DIR}/version.rc @ONLY)
  target_sources(${program} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/version.rc)
endfunction()
