// The main of a test binary that runs cases of each program: the programs' paths come on
// its command line, after gtest's own arguments.
#include <gtest/gtest.h>

#include "program_test.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    e2e::NoteProgramPaths(argc, argv);
    return RUN_ALL_TESTS();
}
