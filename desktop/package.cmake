# The Debian package of the installed programs, entries, manual pages, icon and metainfo:
# `cpack -G DEB` in the build folder makes pictorn_<version>-<release>_<arch>.deb, installed
# under /usr, its Depends found by dpkg-shlibdeps from the libraries the programs link.
#
# cpack does not package this build: it configures one of its own beside it, in
# <build>/package-build, with Debian's build flags (dpkg-buildflags, hardening=+all), builds
# only what ships (the programs and their manual pages, not the tests and benchmarks) and
# packages that. PICTORN_PACKAGE_THIS_BUILD=ON packages this build as it is instead; the
# packaged build itself is configured so.
option(PICTORN_PACKAGE_THIS_BUILD "cpack packages this build as it is, not a build with Debian's flags of its own" OFF)
set(PICTORN_PACKAGE_MAINTAINER "Pictorn developers <pictorn@users.noreply.github.com>"
    CACHE STRING "The package's Maintainer: a name and a mail address that reaches them")

set(CPACK_PACKAGE_NAME pictorn)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "three small video programs: a loop player, a window player and a frame stepper")
# The extended description, as lines of the control file (wrapped, a leading space verbatim).
# Read here, not through CPACK_PACKAGE_DESCRIPTION_FILE, which cpack hands on XML-escaped;
# no straight double quotes in it, which CPackConfig.cmake does not keep.
file(READ ${CMAKE_CURRENT_LIST_DIR}/description.txt CPACK_DEBIAN_PACKAGE_DESCRIPTION)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/description.txt)
set(CPACK_PACKAGE_CONTACT "${PICTORN_PACKAGE_MAINTAINER}")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The texts are Japanese; without a Japanese font they show as empty boxes.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-ipafont-gothic | fonts-noto-cjk")
if(NOT PICTORN_PACKAGE_THIS_BUILD)
  set(CPACK_PICTORN_SOURCE_DIR ${PROJECT_SOURCE_DIR})
  set(CPACK_PICTORN_PACKAGED_BUILD ${CMAKE_BINARY_DIR}/package-build)
  set(CPACK_PICTORN_CXX_COMPILER ${CMAKE_CXX_COMPILER})
  set(CPACK_INSTALL_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/packaged_build.cmake)
  set(CPACK_INSTALL_CMAKE_PROJECTS "${CPACK_PICTORN_PACKAGED_BUILD};pictorn;ALL;/")
endif()
include(CPack)
