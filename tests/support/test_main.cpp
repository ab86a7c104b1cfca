// main() of the test groups: a private home folder per process, then every test.
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    testing_support::IsolateTestHome();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
