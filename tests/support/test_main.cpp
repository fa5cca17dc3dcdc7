#include <gtest/gtest.h>

#include <cstdlib>

#include "app/register.hpp"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Where the built programs and the source tree are, unless the caller says otherwise.
    setenv("QM_BIN_DIR", QM_TEST_BIN_DIR, 0);
    setenv("QM_SOURCE_DIR", QM_TEST_SOURCE_DIR, 0);
    qm::register_all_types();
    return RUN_ALL_TESTS();
}
