// Entry point of the check programs: GoogleTest prints a line per check and
// a summary; the exit status is the number of failed checks, held at 255 so
// that no count can wrap around to a status that reads as success.

#include <algorithm>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    const int outcome = RUN_ALL_TESTS();
    const int failed = testing::UnitTest::GetInstance()->failed_test_count();
    if (outcome != 0 && failed == 0) {
        return 1; // a failure outside any check, e.g. in a global set-up
    }
    return std::min(failed, 255);
}
