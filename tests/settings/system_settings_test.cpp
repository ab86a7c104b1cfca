/*
 * Checks the default DES and AES keys and the switch that decides whether traces show key bytes.
 * Setters accept only hex text of a permitted length, and getters fall back to a built-in key when
 * the stored text is unusable, so a caller gets a well-formed key either way. Trace text is masked
 * unless the stored switch or the call itself asks for plain output. Most tests use a fresh INI
 * path; the last one works on the shared SysConfig file that the free functions read.
 */
#include "engine/settings/system_settings.h"

#include "tests/support/test_ini.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

using testing_support::FileExists;
using testing_support::FreshIniPath;

namespace {

const uint8_t kKey[16] = {0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47,
                          0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F};
// The same sixteen bytes as kKey in upper-case hex, the form plain trace output takes. The two
// must be changed together.
const std::string kKeyHex = "404142434445464748494A4B4C4D4E4F";

TEST(SystemSettings, DefaultsWithoutAFile)
{
    const std::string path = FreshIniPath();
    SystemSettings settings(path);
    // The defaults are spelled out here, so a changed constant fails this test. The fallback test
    // further down compares with the constants and would not notice.
    EXPECT_EQ(settings.GetDefaultDesKey(), "9C27E1B05DA83F6612C4E7093BD58A71");
    EXPECT_EQ(settings.GetDefaultAesKey(),
              "7D3A91C05E28B6F4A1D7093C6E52B8F17A4C0E93D6B2158F3C7A09E4D61B8325");
    EXPECT_FALSE(settings.GetShowKeysInTrace());
    EXPECT_FALSE(FileExists(path));
}

TEST(SystemSettings, StoredKeysAreUsed)
{
    const std::string path = FreshIniPath();
    SystemSettings settings(path);
    EXPECT_EQ(settings.SetDefaultDesKey(kKeyHex), 0);
    EXPECT_EQ(ini::GetString(path, "System", "DefaultDesKey", "", 100), kKeyHex);
    EXPECT_EQ(settings.GetDefaultDesKey(), kKeyHex);
    // The three AES key sizes of 16, 24 and 32 bytes, at two digits each. Lower-case digits are
    // accepted and come back unchanged.
    for (size_t digits : {32u, 48u, 64u}) {
        const std::string key(digits, 'a');
        EXPECT_EQ(settings.SetDefaultAesKey(key), 0);
        EXPECT_EQ(settings.GetDefaultAesKey(), key);
    }
}

TEST(SystemSettings, KeysThatAreNotHexOfTheRightLengthAreRefused)
{
    const std::string path = FreshIniPath();
    SystemSettings settings(path);
    // Empty, 31 digits, 34 digits, and 32 characters of which the last is not hex: length and
    // digits are checked separately.
    const std::string desRefused[] = {"", kKeyHex.substr(1), kKeyHex + "00",
                                      std::string(31, '0') + "G"};
    for (const std::string &key : desRefused)
        EXPECT_EQ(settings.SetDefaultDesKey(key), 1) << key;
    // 40 digits are whole bytes but no AES key size, 66 is one byte too long, and the last has the
    // right length but a wrong character.
    const std::string aesRefused[] = {"", std::string(40, '1'), std::string(66, '1'),
                                      std::string(63, '1') + "-"};
    for (const std::string &key : aesRefused)
        EXPECT_EQ(settings.SetDefaultAesKey(key), 1) << key;
    EXPECT_FALSE(FileExists(path));
}

TEST(SystemSettings, AnUnusableStoredKeyGivesTheBuiltInDefault)
{
    const std::string path = FreshIniPath();
    SystemSettings settings(path);
    // Each value is unusable for both keys, by length or by digits, so one list serves the two
    // settings.
    const std::string stored[] = {"", "XYZ", std::string(31, '1'), std::string(32, 'Q'),
                                  std::string(130, '1')};
    for (const std::string &value : stored) {
        ASSERT_TRUE(ini::WriteString(path, "System", "DefaultDesKey", value));
        ASSERT_TRUE(ini::WriteString(path, "System", "DefaultAesKey", value));
        EXPECT_EQ(settings.GetDefaultDesKey(), SystemSettings::kDefaultDesKey) << value;
        EXPECT_EQ(settings.GetDefaultAesKey(), SystemSettings::kDefaultAesKey) << value;
    }
}

TEST(SystemSettings, KeysAreMaskedInTracesUnlessShown)
{
    const std::string path = FreshIniPath();
    SystemSettings settings(path);
    // Two asterisks stand for each byte, so a masked trace still shows the key's length.
    EXPECT_EQ(settings.KeyTraceText(kKey, 16), std::string(32, '*'));
    // The third argument shows the key although the stored switch is off.
    EXPECT_EQ(settings.KeyTraceText(kKey, 16, true), kKeyHex); // calculators
    EXPECT_EQ(settings.KeyTraceHexText("ABCD"), "****");
    EXPECT_EQ(settings.KeyTraceText(kKey, 0), "");
    // A null pointer gives empty text even with a length of 16, so nothing is read through it.
    EXPECT_EQ(settings.KeyTraceText(nullptr, 16), "");

    ASSERT_EQ(settings.SetShowKeysInTrace(true), 0);
    EXPECT_EQ(ini::GetString(path, "System", "ShowKeysInTrace", "", 10), "1");
    EXPECT_TRUE(settings.GetShowKeysInTrace());
    EXPECT_EQ(settings.KeyTraceText(std::span<const uint8_t>(kKey, 8)), "4041424344454647");
    // Text that is already hex passes through as it is, lower case included.
    EXPECT_EQ(settings.KeyTraceHexText("abcd"), "abcd");

    // Of these values only 1, with or without a trailing blank, turns the display on; everything
    // else keeps keys masked.
    const struct
    {
        const char *stored;
        bool show;
    } cases[] = {{"0", false}, {"1", true}, {"2", false}, {"yes", false}, {"1 ", true}};
    for (const auto &c : cases) {
        ASSERT_TRUE(ini::WriteString(path, "System", "ShowKeysInTrace", c.stored));
        EXPECT_EQ(settings.GetShowKeysInTrace(), c.show) << c.stored;
    }
    ASSERT_EQ(settings.SetShowKeysInTrace(false), 0);
    EXPECT_EQ(ini::GetString(path, "System", "ShowKeysInTrace", "", 10), "0");
}

TEST(SystemSettings, TheShorthandsUseSysConfig)
{
    const std::string path = ini::SysConfigPath();
    // The folder may not exist yet, and the file is written straight into it below. The call does
    // nothing when the folder is there.
    std::filesystem::create_directories(ini::ConfigFolder());
    EXPECT_EQ(SystemSettings().GetPath(), path);
    // The shared file may hold a value already, so the switch is set explicitly before the masked
    // case.
    ASSERT_TRUE(ini::WriteString(path, "System", "ShowKeysInTrace", "0"));
    EXPECT_EQ(TraceKeyText(kKey, 16), std::string(32, '*'));
    EXPECT_EQ(TraceKeyText(kKey, 16, true), kKeyHex);
    ASSERT_TRUE(ini::WriteString(path, "System", "ShowKeysInTrace", "1"));
    // The file was changed behind the function's back, yet the key now shows: the switch is read
    // again for the call.
    EXPECT_EQ(TraceKeyText(std::span<const uint8_t>(kKey, 16)), kKeyHex);
    // Removes the switch so that later users of the shared file find the default again.
    ASSERT_TRUE(ini::DeleteKey(path, "System", "ShowKeysInTrace"));
}

} // namespace
