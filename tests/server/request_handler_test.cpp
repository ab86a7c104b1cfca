// The server's store and request handler in process, on a copy of the build-time keys: answer
// forms, refusals, and what the store keeps.
#include "test_folder.h"

#include "server/wire/message_envelope.h"
#include "tools/server/account_store.h"
#include "tools/server/password_hash.h"
#include "tools/server/request_handler.h"
#include "tools/server/server_keys.h"
#include "util/hex.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sqlite3.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Builds a complete request frame by hand: element 0 is the header, 1 the body and 3 the trailer.
// The caller chooses the message code, the four flag bytes in header element 6 and the body; the
// other header values are fixed, which lets a test compare an answer byte for byte.
Bytes Request(const std::string &code, const std::string &flagsHex, const Bytes &body = {})
{
    Bytes header;
    AppendTlv(header, 0x00, FromHex("0000"));
    AppendTlv(header, 0x01, FromHex("0001"));
    AppendTlv(header, 0x02, FromHex("000202612241830051"));
    // The code goes in as its plain letters without a closing zero, so GLVI becomes 03 04 47 4C 56
    // 49: tag, length, text.
    AppendTlv(header, 0x03, {reinterpret_cast<const uint8_t *>(code.data()), code.size()});
    AppendTlv(header, 0x04, FromHex("01010002000300"));
    AppendTlv(header, 0x05, FromHex("010100030100"));
    AppendTlv(header, 0x06, FromHex(flagsHex));
    Bytes frame;
    AppendTlv(frame, 0x00, header);
    AppendTlv(frame, 0x01, body);
    AppendTlv(frame, 0x03, FromHex("0100"));
    return frame;
}

// Calls the handler directly, without a server process or sockets. Each test works on a fresh copy
// of the built accounts database, so it may write to it without affecting the next one.
class RequestHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = FreshTestFolder("handler");
        fs::copy_file(QUORVANE_SERVER_KEYS "/accounts.db", m_dir + "/accounts.db");
        std::string error;
        m_store = OpenSqliteAccountStore(m_dir + "/accounts.db", error);
        ASSERT_NE(m_store, nullptr) << error;
        // The keys are read from the store, so the store has to be open first, and the handler
        // needs both. A failed step stops the setup, and the test body is skipped.
        ASSERT_TRUE(m_keys.Load(*m_store, error)) << error;
        ReleaseInfo release;
        release.notes = "n";
        m_handler = std::make_unique<RequestHandler>(*m_store, m_keys, release);
    }

    // Runs one request through the handler and parses the answer. A parse error is recorded as a
    // failure but does not stop the test, so the checks that follow may then fail as well.
    ResponseFrame Answer(const Bytes &request)
    {
        const Bytes answer = m_handler->Handle(request.data(), request.size());
        ResponseFrame parsed;
        EXPECT_EQ(parsed.Parse(answer.data(), answer.size()), 0);
        return parsed;
    }

    // The handler is declared last and is therefore destroyed first, before the keys and the store
    // it was built on.
    std::string m_dir;
    std::unique_ptr<AccountStore> m_store;
    ServerKeys m_keys;
    std::unique_ptr<RequestHandler> m_handler;
};

TEST_F(RequestHandlerTest, AnswersCarryTheFixedHeaderAndTheirFlags)
{
    const Bytes request = Request("GLVI", "00000000");
    const Bytes raw = m_handler->Handle(request.data(), request.size());
    TlvList frame;
    ASSERT_EQ(frame.Parse(raw), 0);
    const std::string header = ToHex(frame.Find(0x00)->value);
    // Sixteen hex digits are eight bytes: 00 02 0000 and 01 02 0001, the first two header elements
    // with the values Request sent. Element 2 comes next and is left unchecked; the search below
    // picks up again at element 3.
    EXPECT_EQ(header.substr(0, 16), "0002000001020001");
    EXPECT_NE(header.find("0304474C5649"
                          "040701010002000300"
                          "0506010100030100"
                          "060400000000"),
              std::string::npos)
        << header;
    // The value reads as element 0 with two zero bytes and element 1 with length zero: result 0
    // and an empty text.
    EXPECT_EQ(ToHex(frame.Find(0x02)->value), "000200000100") << "the text element is always sent";
    EXPECT_EQ(ToHex(frame.Find(0x03)->value), "0100") << "the version answer is unsigned";

    const ResponseFrame ssi = Answer(Request("SSI", "00000000"));
    EXPECT_EQ(ssi.GetHeader().GetCipherType(), 0);
    EXPECT_EQ(ssi.GetHeader().GetCipherKeyIndex(), 0);
    // In contrast to the version answer, this one is signed though not enciphered. The test
    // accepts any signing key index from 1 to 3.
    EXPECT_EQ(ssi.GetHeader().GetSignType(), 1);
    EXPECT_GE(ssi.GetHeader().GetSignKeyIndex(), 1);
    EXPECT_LE(ssi.GetHeader().GetSignKeyIndex(), 3);
    EXPECT_EQ(ssi.GetBody().Find(0x3008)->value.size(), 1024u + 4 + 3 + 3 + 5);
}

TEST_F(RequestHandlerTest, RefusalsAreUnsignedWithAText)
{
    struct Case
    {
        const char *name;
        Bytes request;
        const char *text;
    };
    // The last two frames are written out by hand. 01 00 03 00 has an empty body and trailer but
    // no element 0, while 00 00 01 00 03 00 has an element 0 with nothing in it. The handler tells
    // a missing header from an unreadable one.
    const Case cases[] = {
        {"unknown code", Request("NOPE", "00000000"), "Unsupported message"},
        {"visitor sign-in without a login", Request("VSI", "06FF04FF", FromHex("0100")),
         "Unknown login"},
        {"login-on without its fields", Request("VLO", "00000000", FromHex("7001020103")),
         "Login data absent"},
        {"no header", FromHex("01000300"), "Malformed frame"},
        {"bad header", FromHex("000001000300"), "Malformed header"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ResponseFrame answer = Answer(c.request);
        // Answer has already parsed the frame, so even input without a usable header gets a
        // well-formed reply with a result and a text.
        EXPECT_NE(answer.GetResult().GetCode(), 0);
        EXPECT_EQ(answer.GetResult().GetText(), c.text);
        EXPECT_EQ(answer.GetHeader().GetSignType(), 0);
        EXPECT_TRUE(answer.GetTrailer().GetSignature().empty());
    }
}

TEST_F(RequestHandlerTest, StoreIsOwnerOnlyWalVersionedAndTakesAnyText)
{
    struct stat st
    {
    };
    ASSERT_EQ(::stat((m_dir + "/accounts.db").c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for group and others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    Account a;
    // The quotes and the SQL in this name would break a statement put together from text. It has
    // to come back unchanged from the lookup below.
    a.name = "o'brien\"; DROP TABLE accounts; --";
    a.email = "ob@example.org";
    a.passwordHash = HashPasswordDigest(FromHex("0102"));
    a.country = "1";
    a.company = "c";
    ASSERT_TRUE(m_store->AddAccount(a));
    EXPECT_FALSE(m_store->AddAccount(a)) << "the name is taken";
    const auto back = m_store->FindAccountByEmail("ob@example.org");
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->name, a.name);
    // A search limited to position 0 tests for a prefix: the stored hash names its algorithm at
    // the start.
    EXPECT_EQ(back->passwordHash.rfind("$argon2id$", 0), 0u);
    EXPECT_TRUE(VerifyPasswordDigest(back->passwordHash, FromHex("0102")));
    EXPECT_FALSE(VerifyPasswordDigest(back->passwordHash, FromHex("0103")));

    Login l;
    l.kind = 1;
    l.name = "v";
    l.encKey = l.macKey = l.tokenKey = Bytes(32, 1);
    l.created = 100;
    l.expires = 0;
    const int64_t id = m_store->AddLogin(l);
    ASSERT_NE(id, 0);
    l.expires = 150;
    m_store->AddLogin(l);
    // Both logins have the same kind and name and differ in their end. At time 200 the one with
    // expires 0 is still found, so zero means no end, while the one that ended at 150 is left out.
    EXPECT_EQ(m_store->FindLogins(1, "v", 200).size(), 1u) << "the expired login is not found";
    EXPECT_TRUE(m_store->DeleteLogin(id));
    EXPECT_TRUE(m_store->FindLogins(1, "v", 200).empty());
    // Closes the store so that the checks below read what is in the file through a connection of
    // their own. The handler was built on this store and must not be used from here on.
    m_store.reset();

    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open((m_dir + "/accounts.db").c_str(), &db), SQLITE_OK);
    // Returns the first column of the first row, or an empty string if there is no row or the
    // statement did not compile. The text belongs to the statement, so it is copied before the
    // finalize.
    auto scalar = [&](const char *sql) {
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
        std::string v;
        if (sqlite3_step(s) == SQLITE_ROW)
            v = reinterpret_cast<const char *>(sqlite3_column_text(s, 0));
        sqlite3_finalize(s);
        return v;
    };
    // Write-ahead logging is recorded in the database file itself, so a new connection sees it
    // without having set it.
    EXPECT_EQ(scalar("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(scalar("PRAGMA user_version"), std::to_string(kAccountSchemaVersion));
    // Marks the file with a schema version the store does not know. The number must differ from
    // kAccountSchemaVersion, or the open below would succeed.
    sqlite3_exec(db, "PRAGMA user_version = 9", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    std::string error;
    // An unknown version is refused with a null store and an error that names the version found.
    EXPECT_EQ(OpenSqliteAccountStore(m_dir + "/accounts.db", error), nullptr);
    EXPECT_NE(error.find("version 9"), std::string::npos) << error;
}

} // namespace
