/*
 * Saves login sessions to the profile and loads them back, covering the automatic login flag, the
 * enciphered keys and what happens when a stored value is damaged, then reads server settings from
 * an INI file. Stored and Store reach the same profile entries without going through LoginSession,
 * so the tests can inspect the raw text or plant a bad one. The order of Save, Store and Load
 * matters, since Load takes whatever text is there at that moment.
 */
#include "platform/profile/app_profile.h"
#include "server/session/login_session.h"
#include "server/session/store_key.h"
#include "wire_test_util.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

std::string Stored(const char *key)
{
    // An entry that does not exist also reads as an empty string, so a comparison with "" does not
    // tell absent from empty.
    return profile::Open()
        ->value(QStringLiteral("QUOR_SysConfig/%1").arg(key))
        .toString()
        .toStdString();
}

void Store(const char *key, const std::string &value)
{
    profile::Open()->setValue(QStringLiteral("QUOR_SysConfig/%1").arg(key),
                              QString::fromStdString(value));
}

TEST(LoginSession, AutomaticLoginFlagIsOnlyExactlyOne)
{
    // The text is compared as it stands: "01" and " 1" would both give 1 if read as numbers, yet
    // leave the flag at 0.
    for (auto [text, flag] : {std::pair{"1", 1u}, std::pair{"01", 0u}, std::pair{" 1", 0u},
                              std::pair{"", 0u}, std::pair{"2", 0u}}) {
        Store("AL", text);
        LoginSession s;
        s.Load();
        EXPECT_EQ(s.GetAutoLogin(), flag) << text;
    }
}

TEST(LoginSession, KeysAreStoredEncipheredAndComeBack)
{
    LoginSession s;
    s.SetName("alice");
    s.SetVisitorName("visitor1");
    s.SetVisitorPasswordDigest(Bytes(20, 0x5C));
    ASSERT_TRUE(s.SetEncKey(Bytes(16, 0xE1), 6));
    ASSERT_TRUE(s.SetMacKey(Bytes(32, 0xA2), 4));
    // The refused key is not kept, so Save below writes an empty TK and algorithm 0.
    EXPECT_FALSE(s.SetTokenKey(Bytes(24, 1), 2)) << "not a multiple of 16";
    s.Save();
    // Two hex digits per byte: a 16-byte key gives 32 digits and a 32-byte key 64, so keys gain no
    // padding. The 20-byte visitor digest is filled up to two 16-byte blocks and gives 64.
    EXPECT_EQ(Stored("ENC").size(), 32u);
    EXPECT_EQ(Stored("MAC").size(), 64u);
    EXPECT_EQ(Stored("TK"), "");
    EXPECT_EQ(Stored("TKAlg"), "0");
    EXPECT_EQ(Stored("ENCAlg"), "6");
    EXPECT_EQ(Stored("VistorPwdHas").size(), 64u);
    EXPECT_EQ(Stored("ENC").find("E1E1"), std::string::npos) << "never in clear";

    LoginSession back;
    back.Load();
    EXPECT_EQ(back.GetName(), "alice");
    EXPECT_EQ(ToHex(back.GetEncKey().Bytes()), ToHex(Bytes(16, 0xE1)));
    EXPECT_EQ(back.GetMacAlg(), 4u);
    EXPECT_EQ(ToHex(back.GetVisitorPasswordDigest()), ToHex(Bytes(20, 0x5C)));

    struct stat st
    {
    };
    ASSERT_EQ(::stat(StoreKeyPath().c_str(), &st), 0);
    // The mask drops the file type bits. The store key file may be read and written by its owner
    // alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);
}

TEST(LoginSession, LoadClearsEveryKeyBeforeReading)
{
    LoginSession s;
    s.SetEncKey(Bytes(32, 1), 6);
    s.SetMacKey(Bytes(32, 2), 4);
    s.SetTokenKey(Bytes(32, 3), 2);
    s.Save();
    Store("MAC", "ABCDEF");  // three bytes: damaged
    // Starting from an object that already holds the keys proves the clearing: a length of 0 after
    // Load cannot just be the initial state.
    LoginSession loaded = s; // holds all three keys in memory
    loaded.Load();
    EXPECT_EQ(loaded.GetEncKey().length, 32u);
    EXPECT_EQ(loaded.GetMacKey().length, 0u);
    // The stored TK text is intact, but it is read after MAC and so is not reached; ENC comes
    // before and survives.
    EXPECT_EQ(loaded.GetTokenKey().length, 0u) << "loading stops at the damaged key";

    Store("VistorPwdHas", std::string(40, 'A'));
    // MAC is still damaged here, so reading the visitor digest does not depend on the keys
    // loading.
    loaded.Load();
    EXPECT_EQ(ToHex(loaded.GetVisitorPasswordDigest()), std::string(40, 'A'))
        << "a 40-digit value is the digest in clear";
    s.ClearStored();
    EXPECT_EQ(Stored("AL"), "0");
    EXPECT_EQ(Stored("ENC"), "");
}

} // namespace

#include "platform/ini/ini_file.h"
#include "server/session/server_settings.h"

namespace {

TEST(ServerSettings, DefaultsAndTheServerSection)
{
    const std::string path = ini::ConfigFolder() + "/server-settings.ini";
    // Loaded before anything is written to the file, so these values are the built-in defaults.
    ServerSettings defaults = LoadServerSettings(path);
    EXPECT_EQ(defaults.generalPort, 6083u);
    EXPECT_EQ(defaults.userPort, 6084u);
    EXPECT_EQ(defaults.readerPort, 6085u);
    EXPECT_EQ(defaults.generalHost, "127.0.0.1");
    EXPECT_EQ(defaults.keyFile, ini::ConfigFolder() + "/server_keys.ini");

    ASSERT_TRUE(ini::WriteString(path, "Server", "GeneralHost", "localhost"));
    ASSERT_TRUE(ini::WriteString(path, "Server", "UserPort", "7001"));
    // 70000 is above 65535, the highest port number. Only this entry falls back, while the user
    // port from the same file is taken.
    ASSERT_TRUE(ini::WriteString(path, "Server", "ReaderPort", "70000"));
    ASSERT_TRUE(ini::WriteString(path, "Server", "KeyFile", "/keys/k.ini"));
    const ServerSettings s = LoadServerSettings(path);
    EXPECT_EQ(s.generalHost, "localhost");
    EXPECT_EQ(s.userPort, 7001u);
    EXPECT_EQ(s.readerPort, 6085u) << "a port out of range keeps the default";
    EXPECT_EQ(s.keyFile, "/keys/k.ini");
    EXPECT_EQ(ResolveIPv4("127.0.0.1"), "127.0.0.1");
    EXPECT_EQ(ResolveIPv4("localhost"), "127.0.0.1");
}

} // namespace
