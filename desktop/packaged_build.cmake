# Run by cpack (CPACK_INSTALL_SCRIPTS) before it installs the packaged build: configures that
# build with Debian's build flags, as dpkg-buildflags gives them for a package with every
# hardening feature (fortify, stack protector, relro and bindnow). Installing it then builds
# what it installs.
find_program(PICTORN_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT PICTORN_DPKG_BUILDFLAGS)
  message(FATAL_ERROR "dpkg-buildflags is missing: install the Debian package dpkg-dev (scripts/setup.sh --test does)")
endif()
if(NOT DEFINED ENV{DEB_BUILD_MAINT_OPTIONS})
  set(ENV{DEB_BUILD_MAINT_OPTIONS} hardening=+all)
endif()
foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
  execute_process(COMMAND ${PICTORN_DPKG_BUILDFLAGS} --get ${kind} WORKING_DIRECTORY ${CPACK_PICTORN_SOURCE_DIR}
                  OUTPUT_VARIABLE ${kind} OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${CPACK_PICTORN_SOURCE_DIR} -B ${CPACK_PICTORN_PACKAGED_BUILD}
                        -G ${CPACK_CMAKE_GENERATOR} -DCMAKE_CXX_COMPILER=${CPACK_PICTORN_CXX_COMPILER}
                        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPICTORN_PACKAGE_THIS_BUILD=ON
                        "-DCMAKE_CXX_FLAGS=${CPPFLAGS} ${CXXFLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LDFLAGS}"
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "configuring the packaged build in ${CPACK_PICTORN_PACKAGED_BUILD} failed:\n${out}")
endif()
