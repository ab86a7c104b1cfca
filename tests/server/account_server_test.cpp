// The server's account rules in process, on a clock the tests step: check codes at the edges of
// their lifetime and tries, the temporary password's day, the limits' window, and the schema
// migration of a version-2 database.
#include "outbox_reader.h"
#include "test_folder.h"

#include "crypto/sha1.h"
#include "server/wire/records.h"
#include "tools/server/account_service.h"
#include "tools/server/account_store.h"
#include "tools/server/password_hash.h"
#include "tools/server/rate_limiter.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace {

// A sign-up record's bytes (one-byte tags 01 to 08).
std::vector<uint8_t> SignUpBytes(const std::string &name, const std::string &email)
{
    // Name and email are the only fields that vary. The password is "pw" in each record, so the
    // cases stay apart by name and address alone.
    SignUpInfoRecord r;
    r.SetName(name);
    r.SetCountry("826");
    r.SetPasswordDigest(Sha1Of("pw"));
    r.SetEmail(email);
    r.SetCompany("Velmor");
    r.Serialize();
    return r.GetBytes();
}

// The fixture gives each test a fresh folder, database and service, with time read from m_now.
// Members are destroyed in reverse order, so m_service goes before the store it was built on.
class AccountServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = FreshTestFolder("account-server");
        std::string error;
        m_store = OpenSqliteAccountStore(m_dir + "/accounts.db", error);
        ASSERT_NE(m_store, nullptr) << error;
        m_service = std::make_unique<AccountService>(*m_store);
        AccountSettings settings;
        // Both limits become a default-constructed RateLimit, so the repeated requests with empty
        // keys below don't depend on the limits AccountSettings starts with.
        settings.checkCodeLimit = settings.recoveryLimit = RateLimit{};
        // The folder has to be "outbox" under m_dir, because LatestMailTo is given m_dir and
        // appends "/outbox" itself.
        m_service->Configure(settings, m_dir + "/outbox");
        // The lambda reads m_now at the time of the call, so a test moves the service's time by
        // assigning the member.
        m_service->SetClock([this] { return m_now; });
    }

    // Asks for a code of kind 1 with no account name and reads it back from the mail, as a user
    // would. It returns an empty string when there is no mail or no six-digit run, so callers
    // check the size. EXPECT is used because ASSERT can't return from a function with a result.
    std::string Code(const std::string &email)
    {
        EXPECT_EQ(m_service->MailCheckCode(1, "", email, {}).result, kResultOk);
        const auto mail = LatestMailTo(m_dir, email);
        return mail ? CheckCodeIn(mail->text) : std::string();
    }

    // Seconds. The value is only a starting point, as the tests look at differences from it.
    int64_t m_now = 1'800'000'000;
    std::string m_dir;
    std::unique_ptr<AccountStore> m_store;
    std::unique_ptr<AccountService> m_service;
};

// Expects a code to work while less than 600 seconds have passed and fewer than five wrong tries
// were made. Either limit, once reached, refuses even the right code.
TEST_F(AccountServer, CheckCodesAtTheEdgesOfTheirLifetimeAndTries)
{
    struct Case
    {
        int64_t elapsed;
        int wrongFirst;
        const char *text; // empty: signed up
    };
    const Case cases[] = {
        {599, 0, ""},
        {600, 0, "Check code expired, please get a new one"},
        {0, 4, ""},
        {0, 5, "Check code tried too often, please get a new one"},
    };
    int n = 0;
    for (const Case &c : cases) {
        // A new address and name for each case, so an account or code left by an earlier case
        // can't change the result.
        const std::string email = "u" + std::to_string(++n) + "@example.org";
        // The clock isn't set back between cases. The second code is issued at start + 599 and
        // tried at start + 1199, which is 600 after its own issue.
        const std::string code = Code(email);
        ASSERT_EQ(code.size(), 6u);
        // The real code could be "000000" itself, and then the wrong tries would succeed.
        const std::string wrong = code == "000000" ? "000001" : "000000";
        // The fifth wrong try still answers "Check code incorrect". The "tried too often" text
        // appears only at the next attempt, made below with the right code.
        for (int i = 0; i < c.wrongFirst; ++i)
            EXPECT_EQ(m_service->SignUp(SignUpBytes("u" + std::to_string(n), email), wrong).text,
                      "Check code incorrect");
        m_now += c.elapsed;
        const AccountOutcome out =
            m_service->SignUp(SignUpBytes("u" + std::to_string(n), email), code);
        EXPECT_EQ(out.text, c.text) << c.elapsed << " " << c.wrongFirst;
        // An account must exist exactly when the expected text is empty, so a refusal that still
        // stored the account would show here.
        EXPECT_EQ(m_store->FindAccountByEmail(email).has_value(), std::string(c.text).empty());
        EXPECT_FALSE(m_store->FindCheckCode(1, "", email)) << "used up or dropped";
    }
}

TEST_F(AccountServer, TheTemporaryPasswordLivesADayBesideThePasswordUntilItIsChanged)
{
    // The account goes straight into the store, which skips sign-up and its check code. The hash
    // is taken over the SHA-1 digest because PasswordMatches is given digests too.
    Account a;
    a.name = "lea";
    a.email = "lea@example.org";
    a.passwordHash = HashPasswordDigest(Sha1Of("old"));
    a.country = "826";
    a.company = "c";
    ASSERT_TRUE(m_store->AddAccount(a));
    ASSERT_EQ(m_service->ResetPassword("lea", {}).result, kResultOk);
    const auto mail = LatestMailTo(m_dir, "lea@example.org");
    ASSERT_TRUE(mail);
    const std::string temporary = TemporaryPasswordIn(mail->text);
    ASSERT_EQ(temporary.size(), 12u) << mail->text;

    // This copy is taken after the reset, so it holds the temporary hash. The loop below tests the
    // same copy at several times.
    const auto stored = m_store->FindAccountByName("lea");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->temporaryHash.find(temporary), std::string::npos) << "a verifier only";
    struct Case
    {
        int64_t at;
        const char *password;
        bool opens;
    };
    // The temporary password opens up to second 86399 and is refused at 86400, one full day. The
    // old password still opens then, so the reset didn't replace it.
    const Case cases[] = {
        {86399, "temporary", true},
        {86400, "temporary", false},
        {86400, "old", true},
    };
    const int64_t start = m_now;
    for (const Case &c : cases) {
        // Set from start rather than added up, so the cases don't depend on their order.
        m_now = start + c.at;
        // The word "temporary" in the table stands for the mailed password, which is known only at
        // run time.
        const std::string password = std::string(c.password) == "temporary" ? temporary : "old";
        EXPECT_EQ(m_service->PasswordMatches(*stored, Sha1Of(password)), c.opens)
            << c.password << " at " << c.at;
    }
    // Back within the day, since the temporary password serves as the current one in the change
    // below.
    m_now = start;
    ASSERT_EQ(m_service->ModifyPassword("lea", Sha1Of(temporary), Sha1Of("new")).result, kResultOk);
    // Read anew, because stored still holds the hashes from before the change.
    const auto changed = m_store->FindAccountByName("lea");
    EXPECT_TRUE(changed->temporaryHash.empty());
    EXPECT_FALSE(m_service->PasswordMatches(*changed, Sha1Of(temporary)));
    EXPECT_TRUE(m_service->PasswordMatches(*changed, Sha1Of("new")));
}

TEST(RateLimiter, EachKeyHasItsLimitAndTheWindowOpensAgain)
{
    RateLimiter limiter(60);
    // Two for the address, no limit for the identity (0), three for the peer.
    const RateLimit limit{2, 0, 3};
    const RateKeys a{"a@example.org", "id1", "127.0.0.1"};
    const RateKeys b{"b@example.org", "id2", "127.0.0.1"};
    EXPECT_TRUE(limiter.Take("code", limit, a, 100));
    EXPECT_TRUE(limiter.Take("code", limit, a, 110));
    // The refused take doesn't use up the peer's allowance. The peer has the takes at 100 and 110,
    // so b's at 120 is its third and passes; with this one counted it would be the fourth.
    EXPECT_FALSE(limiter.Take("code", limit, a, 120)) << "the address's third";
    EXPECT_TRUE(limiter.Take("code", limit, b, 120)) << "identity unlimited, peer's third";
    EXPECT_FALSE(limiter.Take("code", limit, b, 121)) << "the peer's fourth";
    EXPECT_TRUE(limiter.Take("recovery", limit, a, 121)) << "groups count apart";
    // At 160 the take made at 100 is a full window of 60 old, so the address is below its limit of
    // two again.
    EXPECT_TRUE(limiter.Take("code", limit, a, 160)) << "the first two left the window";
}

// The version-2 schema as databases of the earlier servers hold it.
const char *const kVersionTwo = R"sql(
CREATE TABLE accounts (name TEXT PRIMARY KEY, email TEXT NOT NULL UNIQUE,
    password_hash TEXT NOT NULL, sex INTEGER NOT NULL DEFAULT 0, country TEXT NOT NULL,
    phone TEXT NOT NULL, company TEXT NOT NULL, address TEXT NOT NULL);
CREATE TABLE visitors (name TEXT PRIMARY KEY, password_hash TEXT NOT NULL);
CREATE TABLE logins (id INTEGER PRIMARY KEY AUTOINCREMENT, kind INTEGER NOT NULL,
    name TEXT NOT NULL, enc_key BLOB NOT NULL, mac_key BLOB NOT NULL, token_key BLOB NOT NULL,
    enc_algorithm INTEGER NOT NULL, mac_algorithm INTEGER NOT NULL,
    token_algorithm INTEGER NOT NULL, auth_code TEXT NOT NULL, created INTEGER NOT NULL,
    expires INTEGER NOT NULL);
CREATE INDEX logins_by_name ON logins(kind, name);
CREATE TABLE server_keys (key_index INTEGER PRIMARY KEY, private_key TEXT NOT NULL,
    created INTEGER NOT NULL);
CREATE TABLE connect_codes (code TEXT PRIMARY KEY, kind INTEGER NOT NULL, owner TEXT NOT NULL,
    reader TEXT NOT NULL, enabled INTEGER NOT NULL, created INTEGER NOT NULL);
CREATE INDEX connect_codes_by_owner ON connect_codes(kind, owner);
INSERT INTO accounts VALUES ('old', 'old@example.org', 'h', 1, '826', '', 'c', 'a');
INSERT INTO connect_codes VALUES ('1234567890', 2, 'old', 'Reader 0', 1, 5);
PRAGMA user_version = 2;
)sql";

// Reads the first column of the first row through a connection of its own, past the store's code.
// An error, no row and NULL all give an empty string, so the checks compare with non-empty values.
// Integers arrive as text, such as "2".
std::string Scalar(const std::string &path, const char *sql)
{
    sqlite3 *db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    std::string v;
    if (s != nullptr && sqlite3_step(s) == SQLITE_ROW && sqlite3_column_text(s, 0) != nullptr)
        v = reinterpret_cast<const char *>(sqlite3_column_text(s, 0));
    // The text was copied into v first, as finalizing frees SQLite's buffer. The statement must go
    // before the close, which otherwise fails as busy.
    sqlite3_finalize(s);
    sqlite3_close(db);
    return v;
}

void MakeDatabase(const std::string &path, const std::string &sql)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

TEST(AccountSchema, AVersionTwoDatabaseMigratesAndKeepsItsRows)
{
    const std::string dir = FreshTestFolder("schema-two");
    const std::string path = dir + "/accounts.db";
    MakeDatabase(path, kVersionTwo);

    std::string error;
    auto store = OpenSqliteAccountStore(path, error);
    ASSERT_NE(store, nullptr) << error;
    const auto old = store->FindAccountByName("old");
    ASSERT_TRUE(old);
    EXPECT_EQ(old->email, "old@example.org");
    EXPECT_EQ(old->sex, 1);
    // Version 2 has no such column, so a migrated account has to read as having no temporary
    // password.
    EXPECT_TRUE(old->temporaryHash.empty());
    EXPECT_EQ(store->FindConnectCodes(2, "old").size(), 1u);
    // Version 2 has no table for check codes, so storing one shows that the migration created it.
    // The last field is the tries, 0 here and 1 after the count below.
    ASSERT_TRUE(store->PutCheckCode({3, "old", "new@example.org", "123456", 99, 0}));
    ASSERT_TRUE(store->CountCheckCodeTry(3, "old", "new@example.org"));
    const auto code = store->FindCheckCode(3, "old", "new@example.org");
    ASSERT_TRUE(code);
    EXPECT_EQ(code->tries, 1);
    EXPECT_FALSE(store->FindCheckCode(1, "", "new@example.org")) << "bound to kind and account";
    // Closes the store's connection before Scalar opens the file.
    store.reset();
    EXPECT_EQ(Scalar(path, "PRAGMA user_version"), std::to_string(kAccountSchemaVersion));
}

TEST(AccountSchema, AMigrationThatFailsLeavesTheDatabaseAsItWas)
{
    const std::string dir = FreshTestFolder("schema-clash");
    const std::string path = dir + "/accounts.db";
    // A table of the newer schema's name already there: the step cannot run.
    MakeDatabase(path, std::string(kVersionTwo) + "CREATE TABLE check_codes (x);");

    std::string error;
    // The open must fail as a whole, with an error that names the table in the way.
    EXPECT_EQ(OpenSqliteAccountStore(path, error), nullptr);
    EXPECT_NE(error.find("check_codes"), std::string::npos) << error;
    EXPECT_EQ(Scalar(path, "PRAGMA user_version"), "2");
    EXPECT_EQ(Scalar(path, "SELECT email FROM accounts WHERE name = 'old'"), "old@example.org");
    // Counting the columns gives a definite "0". Selecting the missing column would only make
    // Scalar return an empty string, as any other error does.
    EXPECT_EQ(Scalar(path, "SELECT COUNT(*) FROM pragma_table_info('accounts') "
                           "WHERE name = 'temporary_hash'"),
              "0")
        << "the added columns went back too";
}

} // namespace
