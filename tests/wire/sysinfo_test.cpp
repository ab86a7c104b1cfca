/*
 * Checks the system-information helpers in two ways. Parsers and file readers get fixed input,
 * including a small file the test writes and a path with no file, and must return exact strings.
 * Functions that ask the running machine are checked for the form of their result, since its value
 * differs between hosts.
 */
#include "platform/sysinfo/sysinfo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>

namespace {

TEST(SysInfo, CutUtf8KeepsWholeCharacters)
{
    struct Case
    {
        std::string in;
        size_t max;
        std::string out;
    };
    // The limit counts bytes, not characters: "a" and the three-byte € make four bytes, so a limit
    // of 3 leaves just "a".
    const Case cases[] = {
        {"abc", 99, "abc"},
        {"abcdef", 3, "abc"},
        {"ab\xC3\xA9", 3, "ab"}, // é would be split
        {"ab\xC3\xA9", 4, "ab\xC3\xA9"},
        {"a\xE2\x82\xAC", 3, "a"}, // € (three bytes)
        {"\xF0\x9F\x98\x80x", 4, "\xF0\x9F\x98\x80"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sysinfo::CutUtf8(c.in, c.max), c.out) << c.in;
}

TEST(SysInfo, OsReleaseAndBoardSerialFiles)
{
    EXPECT_EQ(sysinfo::ParsePrettyName("NAME=x\nPRETTY_NAME=\"Debian GNU/Linux 12\"\n"),
              "Debian GNU/Linux 12");
    EXPECT_EQ(sysinfo::ParsePrettyName("PRETTY_NAME='Plain'\r\n"), "Plain");
    EXPECT_EQ(sysinfo::ParsePrettyName("NAME=x\n"), "");
    const std::string home = std::getenv("QUORVANE_HOME") ? std::getenv("QUORVANE_HOME") : "/tmp";
    EXPECT_EQ(sysinfo::GetOsName(home + "/no-such-file"), "unknown OperatingSystem.");
    const std::string serial = home + "/board_serial";
    // Blanks and line ends are dropped and the lines joined, so this content reads back as
    // "AB12CD".
    std::ofstream(serial) << " AB 12\r\nCD\n";
    EXPECT_EQ(sysinfo::GetBaseboardSerial(serial), "AB12CD");
    EXPECT_EQ(sysinfo::GetBaseboardSerial(home + "/no-such-file"), "");
}

TEST(SysInfo, MachineFactsHaveTheirForms)
{
    EXPECT_FALSE(sysinfo::GetHostName().empty());
    const std::string mac = sysinfo::GetMacAddress();
    // An empty address passes, so the test also runs on a machine that reports none.
    if (!mac.empty()) {
        EXPECT_TRUE(std::regex_match(mac, std::regex("[0-9A-F]{2}(:[0-9A-F]{2})*"))) << mac;
    }
#if defined(__x86_64__) || defined(__i386__)
    EXPECT_TRUE(std::regex_match(sysinfo::GetCpuId(), std::regex("[0-9A-F]{32}")));
#endif
}

} // namespace
