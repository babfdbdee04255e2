// The end-to-end binaries take the program under test as their one argument.
#include <gtest/gtest.h>

#include "program_test.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc >= 2) e2e::SetProgramPath(argv[1]);
    return RUN_ALL_TESTS();
}
