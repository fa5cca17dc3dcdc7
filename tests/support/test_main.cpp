#include <gtest/gtest.h>

#include "app/register.hpp"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    qm::register_all_types();
    return RUN_ALL_TESTS();
}
