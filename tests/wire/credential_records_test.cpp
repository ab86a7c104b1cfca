/*
 * Builds, serializes and parses the credential, session key, user, login, sign-up and client
 * identity records and compares them with hex written by hand. The records are runs of tag, length
 * and value elements, so 0207 followed by seven bytes is tag 02 with a seven-byte value. The
 * tables feed whole blocks to the parsers, where 0 means accepted and 2 means refused, and give
 * each case a fresh object so that nothing parsed earlier can hide a missing element.
 */
#include "server/wire/client_identity.h"
#include "server/wire/records.h"
#include "server/wire/session_credential.h"
#include "server/wire/tlv_codec.h"
#include "wire_test_util.h"

#include <gtest/gtest.h>

namespace {

TEST(SessionCredential, BlocksAndTokens)
{
    SessionCredential none;
    // Key, data and name are all set, so the empty token element can only come from the mode,
    // which stays 0 because SetMode is not called.
    none.SetTokenKey(Bytes(16, 1), 2);
    none.SetDataToSign(H("000000000000000001"));
    none.SetName("someone");
    none.BuildAuthBlock();
    EXPECT_EQ(ToHex(none.GetAuthBlock()), "010100"
                                          "0207736F6D656F6E65"
                                          "0300")
        << "mode 0 never computes a token";

    // The token length follows the algorithm and not the key: the same 32-byte key gives 8 bytes
    // under algorithm 1 and 16 under algorithm 2.
    for (auto [algorithm, length] : {std::pair{1, 8}, std::pair{2, 16}}) {
        SessionCredential c;
        c.SetMode(1);
        c.SetTokenKey(Bytes(32, 7), uint8_t(algorithm));
        c.SetDataToSign(H("000000000000000001"));
        c.BuildAuthBlock();
        TlvList block;
        ASSERT_EQ(block.Parse(c.GetAuthBlock()), 0);
        EXPECT_EQ(block.Find(0x03)->value.size(), size_t(length));
        const std::string first = c.GetTokenText();
        // The token is recomputed by BuildAuthBlock, so the new data shows in GetTokenText only
        // after the second build.
        c.SetDataToSign(H("000000000000000002"));
        c.BuildAuthBlock();
        EXPECT_NE(c.GetTokenText(), first) << "another message id, another token";
    }
}

TEST(SessionCredential, ParsingTable)
{
    struct Case
    {
        const char *name;
        std::string block;
        int rc;
    };
    // Mode 1 accepts an empty name and token, while mode 2 needs both. An absent token element is
    // refused even where an empty one would pass. Length 32 hex is 50 bytes, hence 100 digits, and
    // 64 hex is 100 bytes, hence 200 digits.
    const Case cases[] = {
        {"mode 0", "010100 0200 0300", 0},
        {"mode 1, empty name", "010101 0200 0300", 0},
        {"mode 2, empty name", "010102 0200 030401020304", 2},
        {"mode 2, empty token", "010102 02026162 0300", 2},
        {"no token element", "010101 02026162", 2},
        {"two mode bytes", "01020101 0200 0300", 2},
        {"token of 50 bytes", "010101 0200 0332" + std::string(100, '0'), 2},
        {"name of 100 bytes", "010101 0264" + std::string(200, '6') + " 0300", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SessionCredential credential;
        const Bytes b = H(c.block);
        EXPECT_EQ(credential.ParseAuthBlock(b.data(), b.size()), c.rc);
    }
}

TEST(Records, SessionKeyBlockForm)
{
    SessionKeyBlock block;
    const Bytes key(32, 0xAB);
    ASSERT_EQ(block.SetKey(key, 6), 0);
    block.Serialize();
    // Only the first algorithm and key pair is set; the other two are still written, as algorithm
    // 0 with an empty key, because Parse requires their tags.
    EXPECT_EQ(ToHex(block.GetBytes()), "010106"
                                       "0220" +
                                           ToHex(key) +
                                           "030100"
                                           "0400"
                                           "050100"
                                           "0600");
    // A refused key leaves the serialized bytes usable: the first case below parses them again.
    EXPECT_EQ(block.SetKey(Bytes(33, 1), 6), 2);

    struct Case
    {
        const char *name;
        std::string hex;
        int rc;
    };
    // A key may be empty but not 24 bytes long (18 hex). Algorithms 2 and 3 may be empty elements,
    // algorithm 1 may not.
    const Case cases[] = {
        {"as written", ToHex(block.GetBytes()), 0},
        {"24-byte key", "010106 0218" + std::string(48, 'A') + " 0301000400 0501000600", 2},
        {"no tag 06", "010106 0200 0301000400 050100", 2},
        {"algorithms 2 and 3 empty", "010106 0200 03000400 05000600", 0},
        {"algorithm 1 empty", "0100 0200 0301000400 0501000600", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SessionKeyBlock parsed;
        const Bytes b = H(c.hex);
        EXPECT_EQ(parsed.Parse(b.data(), b.size()), c.rc);
    }
}

TEST(Records, UserRecordRequiredFields)
{
    // Name alice, sex 1, then tags 03 to 06, with the phone in 04 and the company in 06. The
    // address, tag 07, is left out so that each use can add it or not.
    const std::string base = "0105616C696365 020101 03023434 0403313233 0501 61 0601 56";
    struct Case
    {
        const char *name;
        std::string hex;
        int rc;
    };
    // Absent and empty differ: the address and phone elements must be there but may be empty,
    // while the company must also hold something.
    const Case cases[] = {
        {"no address", base, 2},
        {"empty address", base + "0700", 0},
        {"empty phone (sign-up allows it)",
         "0105616C696365 020101 03023434 0400 0501 61 0601 56 0700", 0},
        {"no phone", "0105616C696365 020101 03023434 0501 61 0601 56 0700", 2},
        {"empty company", "0105616C696365 020101 03023434 0400 0501 61 0600 0700", 2},
        {"sex of two bytes", "0105616C696365 02020101 03023434 0400 0501 61 0601 56 0700", 2},
        {"name of 100 bytes",
         "0164" + std::string(200, '6') + "020101 03023434 0400 0501 61 0601 56 0700", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UserRecord r;
        const Bytes b = H(c.hex);
        EXPECT_EQ(r.Parse(b.data(), b.size()), c.rc);
    }
    UserRecord r;
    const Bytes b = H(base + "0700");
    ASSERT_EQ(r.Parse(b.data(), b.size()), 0);
    EXPECT_EQ(r.GetName(), "alice");
    EXPECT_STREQ(r.GetSexText(), "Girl");
    EXPECT_EQ(r.GetAddress(), "");
    r.Serialize();
    // Passing the expected text through H and ToHex drops its spaces, leaving a plain comparison
    // of the bytes.
    EXPECT_EQ(ToHex(r.GetBytes()), ToHex(H(base + "0700")));
}

TEST(Records, LoginAndSignUpForms)
{
    LoginInfoRecord login;
    login.SetEmail("a@b");
    login.SetPasswordDigest(Bytes(20, 9));
    login.Serialize();
    // The name was not set and its element, tag 01, is left out altogether; Parse accepts the
    // record without it.
    EXPECT_EQ(ToHex(login.GetBytes()), "0203614062"
                                       "0414" +
                                           ToHex(Bytes(20, 9)));
    LoginInfoRecord back;
    ASSERT_EQ(back.Parse(login.GetBytes().data(), login.GetLength()), 0);
    EXPECT_EQ(back.GetEmail(), "a@b");
    EXPECT_TRUE(back.HasPasswordDigest());
    // 13 hex is 19, one byte short of the 20-byte digest.
    const Bytes shortDigest = H("0101 61 0413" + std::string(38, '0'));
    EXPECT_EQ(back.Parse(shortDigest.data(), shortDigest.size()), 2);

    SignUpInfoRecord signUp;
    signUp.SetName("n");
    signUp.SetPasswordDigest(Bytes(20, 1));
    ASSERT_EQ(signUp.Serialize(), 0);
    // Unlike the login form, sign-up writes its unset fields: tag 02 as one zero byte and tag 03
    // empty, before the digest in tag 04.
    EXPECT_EQ(ToHex(signUp.GetBytes()).substr(0, 20), "01016E02010003000414");
}

TEST(ClientIdentity, SixTextsCutOnACharacterBoundary)
{
    ClientIdentityBlock id;
    id.SetHostName("h");
    std::string longName(98, 'u');
    longName += "\xC3\xA9"; // 100 bytes, the last character two bytes wide
    id.SetUserName(longName);
    id.Serialize();
    // Keeping 99 bytes would leave C3, the first half of the last character, on its own, so the
    // whole character goes and 98 bytes (62 hex) remain.
    EXPECT_EQ(id.GetText(1).size(), 98u);
    EXPECT_EQ(ToHex(id.GetBytes()).substr(0, 10), "0101680262");
    // The last 16 digits are four elements of two bytes each: texts 3 to 6 were not set but are
    // still written, empty.
    EXPECT_EQ(ToHex(id.GetBytes()).substr(ToHex(id.GetBytes()).size() - 16), "0300040005000600");
}

} // namespace
