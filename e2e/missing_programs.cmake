# Fails the end-to-end suite while some program cannot be built yet, saying which and why.
message(FATAL_ERROR "end-to-end tests cannot run: the executables ${MISSING} are not defined. "
                    "They exist only once the target pictorn_platform does (platform/CMakeLists.txt), "
                    "and these targets are missing: ${PARTS}")
