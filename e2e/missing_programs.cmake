# Fails the end-to-end suite while some program cannot be built yet, saying which.
message(FATAL_ERROR "end-to-end tests cannot run: the executables ${MISSING} are not defined "
                    "(their CMake targets exist only once every part of the platform is there: "
                    "target pictorn_platform in platform/CMakeLists.txt)")
