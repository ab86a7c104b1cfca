/*
 * Checks the digits of the local time stamp and the switch from a substituted time source back to
 * the system clock.
 */
#include "util/clock.h"

#include <gtest/gtest.h>

namespace {

class ClockTest : public ::testing::Test
{
protected:
    // The source outlives the test that sets it, and the stamp test's lambda refers to a loop
    // variable, so it must be gone before another test reads the clock.
    void TearDown() override { SetLocalTimeSource(nullptr); }
};

TEST_F(ClockTest, StampHasTwoOrThreeMillisecondDigits)
{
    struct
    {
        unsigned ms;
        const char *stamp;
    } cases[] = {
        {7, "2017122909050307"},
        {123, "20171229090503123"},
        {0, "2017122909050300"},
    };
    for (const auto &c : cases) {
        SetLocalTimeSource([&] { return LocalTime{2017, 12, 29, 9, 5, 3, c.ms}; });
        // At most 14 date and time digits, 3 millisecond digits and the terminator.
        char out[18];
        EXPECT_EQ(GetLocalTimeStamp(out), out);
        EXPECT_STREQ(out, c.stamp);
    }
}

TEST_F(ClockTest, EmptySourceRestoresSystemClock)
{
    SetLocalTimeSource([] { return LocalTime{1999, 1, 1, 0, 0, 0, 0}; });
    EXPECT_EQ(GetLocalTime().year, 1999u);
    SetLocalTimeSource(nullptr);
    LocalTime now = GetLocalTime();
    EXPECT_GE(now.year, 2024u);
    EXPECT_GE(now.month, 1u);
    EXPECT_LE(now.month, 12u);
    EXPECT_LE(now.milliseconds, 999u);
}

} // namespace
