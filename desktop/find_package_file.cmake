# The package build_package.cmake made in OUT, as `deb`; included by the checks that read it.
file(GLOB deb ${OUT}/pictorn_*.deb)
list(LENGTH deb count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "${OUT} holds ${count} files pictorn_*.deb, not the one the test desktop_package_build makes")
endif()
