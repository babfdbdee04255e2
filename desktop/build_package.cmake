# Builds the Debian package with cpack into a scratch folder, for the checks that read it
# (check_package, check_lintian, check_appstream): the folder then holds it alone. When cpack
# made a build of its own for it (PACKAGED_BUILD), that build holds the programs and no other
# executable: no test, no benchmark.
# Usage: cmake -DBUILD_DIR=... -DOUT=... [-DPACKAGED_BUILD=... -DPROGRAMS=a,b] -P build_package.cmake
cmake_minimum_required(VERSION 3.25)
foreach(tool dpkg-deb dpkg-shlibdeps dpkg-buildflags)
  find_program(found_${tool} ${tool})
  if(NOT found_${tool})
    message(FATAL_ERROR "${tool} is missing: install the Debian package dpkg-dev (scripts/setup.sh --test does)")
  endif()
endforeach()
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${CMAKE_CPACK_COMMAND} -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${OUT}
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "cpack -G DEB failed:\n${out}")
endif()
file(GLOB debs ${OUT}/pictorn_*.deb)
list(LENGTH debs count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "cpack made ${count} files pictorn_*.deb in ${OUT}, not one:\n${out}")
endif()
if(PACKAGED_BUILD)
  execute_process(COMMAND find ${PACKAGED_BUILD} -type f -perm -u+x -not -path */CMakeFiles/*
                  OUTPUT_VARIABLE found COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "[^\n]+" executables "${found}")
  string(REPLACE "," ";" programs "${PROGRAMS}")
  set(expected "")
  foreach(program IN LISTS programs)
    list(APPEND expected ${PACKAGED_BUILD}/${program}/${program})
  endforeach()
  list(SORT executables)
  list(SORT expected)
  if(NOT executables STREQUAL expected)
    message(FATAL_ERROR "the packaged build ${PACKAGED_BUILD} holds the executables\n  ${executables}\nnot\n  ${expected}")
  endif()
endif()
message(STATUS "${debs}")
