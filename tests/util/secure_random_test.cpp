/*
 * Checks that the random fill writes the requested count and no further, and that the comparison
 * and wipe helpers give the right result for their lengths.
 */
#include "util/random.h"
#include "util/secure.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(Random, FillsExactlyCountBytes)
{
    // Two bytes more than the 32 requested; they must still hold the A5 fill afterwards.
    uint8_t a[34];
    uint8_t b[34];
    std::memset(a, 0xA5, sizeof a);
    std::memset(b, 0xA5, sizeof b);
    EXPECT_EQ(GetRandomBytes(32, a), a);
    EXPECT_EQ(GetRandomBytes(32, b), b);
    EXPECT_NE(std::memcmp(a, b, 32), 0); // two 32-byte draws are equal with chance 2^-256
    EXPECT_EQ(a[32], 0xA5);
    EXPECT_EQ(a[33], 0xA5);
}

TEST(Random, CountBelowOneLeavesBufferUntouched)
{
    uint8_t buffer[4] = {1, 2, 3, 4};
    EXPECT_EQ(GetRandomBytes(0, buffer), buffer);
    EXPECT_EQ(GetRandomBytes(-1, buffer), buffer);
    EXPECT_EQ(buffer[0], 1);
    EXPECT_EQ(buffer[3], 4);
}

TEST(Secure, ConstantTimeEqual)
{
    const uint8_t a[] = {1, 2, 3, 4};
    const uint8_t b[] = {1, 2, 3, 5};
    // Differs from a in the first byte, where b differs in the last, so a comparison that skips
    // either end fails.
    const uint8_t c[] = {0, 2, 3, 4};
    EXPECT_TRUE(ConstantTimeEqual(a, a, 4));
    EXPECT_FALSE(ConstantTimeEqual(a, b, 4));
    EXPECT_FALSE(ConstantTimeEqual(a, c, 4));
    // The differing fourth byte lies outside the length, and a length of zero compares nothing and
    // so counts as equal.
    EXPECT_TRUE(ConstantTimeEqual(a, b, 3));
    EXPECT_TRUE(ConstantTimeEqual(a, b, 0));
}

TEST(Secure, WipeZeroes)
{
    uint8_t key[16];
    std::memset(key, 0x5A, sizeof key);
    SecureWipe(key, sizeof key);
    for (uint8_t byte : key)
        EXPECT_EQ(byte, 0);
}

} // namespace
