# Runs lintian --pedantic over the Debian package build_package.cmake made. Any error or
# warning fails the check, and so do the tags of what the package must have whatever their
# level: Debian's hardening of the programs and no unneeded sections in them. The other tags
# (information, pedantic, and those the package overrides with its reason) are printed.
# Usage: cmake -DOUT=... -P check_lintian.cmake
cmake_minimum_required(VERSION 3.25)
find_program(LINTIAN lintian)
if(NOT LINTIAN)
  message(FATAL_ERROR "lintian is missing: install the Debian package lintian (scripts/setup.sh --test does)")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/find_package_file.cmake)
# --tag-display-limit 0: every instance of a tag, not the first few.
execute_process(COMMAND ${LINTIAN} --pedantic --display-info --display-experimental --show-overrides --tag-display-limit 0 ${deb}
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REGEX MATCHALL "(^|\n)[A-Z]: [^\n]*" tags "${out}")
set(failing "")
set(reported "")
foreach(tag IN LISTS tags)
  string(STRIP "${tag}" tag)
  if(tag MATCHES "^[EW]: " OR tag MATCHES "^[A-Z]: [^ ]+: (hardening-[^ ]*|binary-has-unneeded-section)( |$)")
    string(APPEND failing "  ${tag}\n")
  else()
    string(APPEND reported "  ${tag}\n")
  endif()
endforeach()
# lintian's own failure (not its verdict on the package) is a failure too.
if(NOT failing STREQUAL "" OR (NOT code EQUAL 0 AND NOT code EQUAL 2))
  message(FATAL_ERROR "lintian --pedantic ${deb} (exit status ${code}):\n${failing}${err}\nand:\n${reported}")
endif()
message(STATUS "lintian --pedantic ${deb}: no error, no warning; ${reported}")
