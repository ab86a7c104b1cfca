/*
 * Checks the stored secure channel choices: a security level, a separate level for SCP03 and a
 * protocol number, each under its own INI key. Setters check their value before writing and return
 * 1 on refusal, while getters convert whatever text is stored without checking its range. A value
 * put in by hand can therefore come back although the setter would refuse it. The tests compare
 * the getters with the raw INI text to keep the two apart.
 */
#include "engine/settings/security_channel_config.h"

#include "tests/support/test_ini.h"

#include <gtest/gtest.h>

#include <string>

using testing_support::CopyFixture;
using testing_support::FileExists;
using testing_support::FreshIniPath;
using testing_support::ReadFile;

namespace {

// Returns the raw text, with a default that no setter writes, so a missing key cannot pass for a
// stored 0.
std::string Stored(const std::string &path, const char *key)
{
    return ini::GetString(path, "SecurityChannel", key, "<absent>", 100);
}

TEST(SecurityChannelConfig, WithoutAFileEverythingReadsZero)
{
    const std::string path = FreshIniPath();
    SecurityChannelConfig config(path);
    EXPECT_EQ(config.GetSecurityLevel(), 0);
    EXPECT_EQ(config.GetSecurityLevelSCP03(), 0);
    EXPECT_EQ(config.GetProtocol(), 0);
    EXPECT_FALSE(FileExists(path));
}

TEST(SecurityChannelConfig, SettersAcceptOnlyTheirValues)
{
    const std::string path = FreshIniPath();
    SecurityChannelConfig config(path);
    // The accepted levels are 0, 1 and 3, so 2 is refused although it lies between two of them. A
    // simple range check would not do.
    for (int level : {-1, 2, 4, 10}) {
        EXPECT_EQ(config.SetSecurityLevel(level), 1) << level;
        EXPECT_EQ(config.SetSecurityLevelSCP03(level), 1) << level;
    }
    for (int protocol : {-1, 6, 55})
        EXPECT_EQ(config.SetProtocol(protocol), 1) << protocol;
    // The file did not exist before the refused calls, so its absence proves that none of them
    // wrote.
    EXPECT_FALSE(FileExists(path)); // nothing written

    for (int level : {0, 1, 3}) {
        EXPECT_EQ(config.SetSecurityLevel(level), 0);
        // The text is checked before the getter, so a setter and getter sharing the same wrong key
        // would still be noticed.
        EXPECT_EQ(Stored(path, "SecurityLevel"), std::to_string(level));
        EXPECT_EQ(config.GetSecurityLevel(), level);
        EXPECT_EQ(config.SetSecurityLevelSCP03(level), 0);
        EXPECT_EQ(Stored(path, "SecurityLevel_SCP03"), std::to_string(level));
        EXPECT_EQ(config.GetSecurityLevelSCP03(), level);
    }
    for (int protocol = 0; protocol <= 5; ++protocol) {
        EXPECT_EQ(config.SetProtocol(protocol), 0);
        EXPECT_EQ(Stored(path, "SecurityChannelProtocl"), std::to_string(protocol));
        EXPECT_EQ(config.GetProtocol(), protocol);
    }
}

// Unlike the test before it, this one starts from an existing file, where a refusal must keep the
// earlier level 3.
TEST(SecurityChannelConfig, ARefusedLevelLeavesTheFileUnchanged)
{
    const std::string path = FreshIniPath();
    SecurityChannelConfig config(path);
    ASSERT_EQ(config.SetSecurityLevel(3), 0);
    const std::string before = ReadFile(path);
    EXPECT_EQ(config.SetSecurityLevel(2), 1);
    EXPECT_EQ(config.SetProtocol(6), 1);
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(Stored(path, "SecurityLevel"), "3");
}

TEST(SecurityChannelConfig, HandStoredValuesReadAsAtoiOfTwoCharacters)
{
    // At most two characters are read, then converted up to the first non-digit: 123 gives 12, 1x
    // gives 1 and x1 gives 0. A minus sign counts as one of the two, so -1 comes back whole.
    const struct
    {
        const char *stored;
        int value;
    } cases[] = {{"3", 3},  {"03", 3}, {"2", 2}, {"12", 12}, {"123", 12},
                 {"x1", 0}, {"1x", 1}, {"", 0},  {"-1", -1}};
    const std::string path = FreshIniPath();
    SecurityChannelConfig config(path);
    for (const auto &c : cases) {
        ASSERT_TRUE(ini::WriteString(path, "SecurityChannel", "SecurityLevel", c.stored));
        ASSERT_TRUE(ini::WriteString(path, "SecurityChannel", "SecurityLevel_SCP03", c.stored));
        ASSERT_TRUE(ini::WriteString(path, "SecurityChannel", "SecurityChannelProtocl", c.stored));
        EXPECT_EQ(config.GetSecurityLevel(), c.value) << c.stored;
        EXPECT_EQ(config.GetSecurityLevelSCP03(), c.value) << c.stored;
        EXPECT_EQ(config.GetProtocol(), c.value) << c.stored;
    }
}

// The three expected values differ, so a getter reading a neighbour's key would fail.
TEST(SecurityChannelConfig, ReadsAFileOfTheWindowsProgram)
{
    const std::string path = FreshIniPath();
    CopyFixture("SysConfig_windows.ini", path);
    SecurityChannelConfig config(path);
    EXPECT_EQ(config.GetSecurityLevel(), 3);
    EXPECT_EQ(config.GetSecurityLevelSCP03(), 1);
    EXPECT_EQ(config.GetProtocol(), 5);
    EXPECT_EQ(config.SetProtocol(2), 0);
    // The changed line must still end in a carriage return and line feed, as in the copied file.
    EXPECT_NE(ReadFile(path).find("SecurityChannelProtocl=2\r\n"), std::string::npos);
}

} // namespace
