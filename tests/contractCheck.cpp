// Fails every one of its 300 checks, to show that the check programs' exit
// status counts failures and stops at 255 instead of wrapping to success.

#include <gtest/gtest.h>

namespace {

class AlwaysFails : public testing::TestWithParam<int> {};

TEST_P(AlwaysFails, Fails)
{
    ADD_FAILURE() << "deliberate failure " << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Many, AlwaysFails, testing::Range(0, 300));

} // namespace
