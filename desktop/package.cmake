# The Debian package of the installed programs and entries: `cpack -G DEB` in the build folder
# makes pictorn_<version>_<arch>.deb, installed under /usr, its Depends found by dpkg-shlibdeps
# from the libraries the programs link.
set(CPACK_PACKAGE_NAME pictorn)
set(CPACK_PACKAGE_VERSION 0.1.0)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "three small video programs: a loop player, a window player and a frame stepper")
set(CPACK_PACKAGE_CONTACT "Pictorn developers <pictorn@localhost>")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The texts are Japanese; without a Japanese font they show as empty boxes.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-ipafont-gothic | fonts-noto-cjk")
include(CPack)
