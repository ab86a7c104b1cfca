/*
 * Keeps accounts, visitors, logins, server keys, connect codes and check codes in one SQLite
 * database behind the AccountStore interface. OpenSqliteAccountStore creates the file, brings its
 * schema up to date and hands the open connection to a SqliteAccountStore, which closes it at the
 * end. Each operation locks the store's mutex, prepares a Statement, binds its values, steps it
 * and reads the outcome before the lock is released. Uniqueness is left to the tables' keys, so a
 * duplicate shows as a failed insert rather than as an earlier lookup.
 */
#include "tools/server/account_store.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Must rise with each migration step added below: a database already at this number skips the
// migration block altogether.
constexpr int kSchemaVersion = kAccountSchemaVersion;

// Version 1, run on new databases only. A later change belongs in a step of its own, because
// existing files never run this text again. AUTOINCREMENT keeps the id of a deleted login from
// being given to another, so ids also follow the order of creation.
const char *const kSchema = R"sql(
CREATE TABLE accounts (
    name TEXT PRIMARY KEY,
    email TEXT NOT NULL UNIQUE,
    password_hash TEXT NOT NULL,
    sex INTEGER NOT NULL DEFAULT 0,
    country TEXT NOT NULL,
    phone TEXT NOT NULL,
    company TEXT NOT NULL,
    address TEXT NOT NULL);
CREATE TABLE visitors (
    name TEXT PRIMARY KEY,
    password_hash TEXT NOT NULL);
CREATE TABLE logins (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    kind INTEGER NOT NULL,
    name TEXT NOT NULL,
    enc_key BLOB NOT NULL,
    mac_key BLOB NOT NULL,
    token_key BLOB NOT NULL,
    enc_algorithm INTEGER NOT NULL,
    mac_algorithm INTEGER NOT NULL,
    token_algorithm INTEGER NOT NULL,
    auth_code TEXT NOT NULL,
    created INTEGER NOT NULL,
    expires INTEGER NOT NULL);
CREATE INDEX logins_by_name ON logins(kind, name);
CREATE TABLE server_keys (
    key_index INTEGER PRIMARY KEY,
    private_key TEXT NOT NULL,
    created INTEGER NOT NULL);
)sql";

// Version 2: the connect codes of shared readers.
const char *const kConnectCodesSchema = R"sql(
CREATE TABLE connect_codes (
    code TEXT PRIMARY KEY,
    kind INTEGER NOT NULL,
    owner TEXT NOT NULL,
    reader TEXT NOT NULL,
    enabled INTEGER NOT NULL,
    created INTEGER NOT NULL);
CREATE INDEX connect_codes_by_owner ON connect_codes(kind, owner);
)sql";

// Version 3: temporary passwords of resets and the check codes mailed to addresses.
const char *const kAccountRecoverySchema = R"sql(
ALTER TABLE accounts ADD COLUMN temporary_hash TEXT NOT NULL DEFAULT '';
ALTER TABLE accounts ADD COLUMN temporary_expires INTEGER NOT NULL DEFAULT 0;
CREATE TABLE check_codes (
    kind INTEGER NOT NULL,
    account TEXT NOT NULL,
    email TEXT NOT NULL,
    code TEXT NOT NULL,
    expires INTEGER NOT NULL,
    tries INTEGER NOT NULL,
    PRIMARY KEY (kind, account, email));
)sql";

// One prepared statement, finalised when it goes out of scope.
class Statement
{
public:
    // A failed prepare leaves the pointer null. Binding then does nothing, Step answers
    // SQLITE_ERROR and finalising null is harmless, so callers only need to check the result of
    // Step.
    Statement(sqlite3 *db, const char *sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr) != SQLITE_OK)
            m_statement = nullptr;
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    // A copy would finalise the same statement twice.
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    bool Ok() const { return m_statement != nullptr; }
    // Parameters count from 1, while the columns of the readers below count from 0.
    // SQLITE_TRANSIENT makes SQLite take its own copy, so the string may go away before Step.
    Statement &Bind(int i, const std::string &text)
    {
        sqlite3_bind_text(m_statement, i, text.data(), int(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement &Bind(int i, int64_t value)
    {
        sqlite3_bind_int64(m_statement, i, value);
        return *this;
    }
    // An empty vector may give a null pointer, which SQLite binds as NULL; a NOT NULL column then
    // refuses the row.
    Statement &Bind(int i, const std::vector<uint8_t> &blob)
    {
        sqlite3_bind_blob(m_statement, i, blob.data(), int(blob.size()), SQLITE_TRANSIENT);
        return *this;
    }
    int Step() { return m_statement ? sqlite3_step(m_statement) : SQLITE_ERROR; }
    // The text is fetched before its size, since fetching may convert the value and
    // sqlite3_column_bytes must count the converted form. Using that count keeps NUL bytes inside
    // the text, and a NULL column reads as an empty string.
    std::string Text(int column) const
    {
        const auto *p = sqlite3_column_text(m_statement, column);
        return p ? std::string(reinterpret_cast<const char *>(p),
                               size_t(sqlite3_column_bytes(m_statement, column)))
                 : std::string();
    }
    int64_t Int(int column) const { return sqlite3_column_int64(m_statement, column); }
    // SQLite gives a null pointer for a zero-length blob as well as for NULL, so both read as an
    // empty vector.
    std::vector<uint8_t> Blob(int column) const
    {
        const auto *p = static_cast<const uint8_t *>(sqlite3_column_blob(m_statement, column));
        return p ? std::vector<uint8_t>(p, p + sqlite3_column_bytes(m_statement, column))
                 : std::vector<uint8_t>();
    }

private:
    sqlite3_stmt *m_statement = nullptr;
};

// Declared ahead because SetEnabledConnectCodes runs its transaction through it.
bool Exec(sqlite3 *db, const char *sql, std::string &error);

// Owns the connection. The mutex does more than keep threads apart: sqlite3_changes and
// sqlite3_last_insert_rowid speak of the connection's latest write, so they must be read under the
// same lock as the step they belong to.
class SqliteAccountStore : public AccountStore
{
public:
    explicit SqliteAccountStore(sqlite3 *db) : m_db(db) {}
    // Statements live only inside the methods, so none is left open when the connection closes.
    ~SqliteAccountStore() override { sqlite3_close(m_db); }

    // False when the name or the address is already there, and on any other database error. The
    // temporary password columns take their defaults, '' and 0, which mean that none is set.
    bool AddAccount(const Account &a) override
    {
        std::lock_guard lock(m_mutex);
        Statement s(m_db, "INSERT INTO accounts (name, email, password_hash, sex, country, phone, "
                          "company, address) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        s.Bind(1, a.name).Bind(2, a.email).Bind(3, a.passwordHash).Bind(4, int64_t(a.sex));
        s.Bind(5, a.country).Bind(6, a.phone).Bind(7, a.company).Bind(8, a.address);
        return s.Step() == SQLITE_DONE;
    }

    std::optional<Account> FindAccountByName(const std::string &name) override
    {
        return FindAccount("name", name);
    }

    std::optional<Account> FindAccountByEmail(const std::string &email) override
    {
        return FindAccount("email", email);
    }

    // Writes the personal data alone and leaves the password columns as they are. An UPDATE that
    // matches no row also ends in SQLITE_DONE, so the count of changed rows tells an unknown name
    // from success. An address held by another account breaks the UNIQUE rule and gives false.
    bool UpdateAccountData(const std::string &name, const Account &a) override
    {
        std::lock_guard lock(m_mutex);
        Statement s(m_db, "UPDATE accounts SET sex = ?, country = ?, phone = ?, email = ?, "
                          "company = ?, address = ? WHERE name = ?");
        s.Bind(1, int64_t(a.sex)).Bind(2, a.country).Bind(3, a.phone).Bind(4, a.email);
        s.Bind(5, a.company).Bind(6, a.address).Bind(7, name);
        return s.Step() == SQLITE_DONE && sqlite3_changes(m_db) == 1;
    }

    // Clears the temporary password in the same statement, so there is no moment at which the new
    // password is set and an earlier reset still opens the account.
    bool SetPasswordHash(const std::string &name, const std::string &hash) override
    {
        std::lock_guard lock(m_mutex);
        Statement s(m_db, "UPDATE accounts SET password_hash = ?, temporary_hash = '', "
                          "temporary_expires = 0 WHERE name = ?");
        s.Bind(1, hash).Bind(2, name);
        return s.Step() == SQLITE_DONE && sqlite3_changes(m_db) == 1;
    }

    // Leaves password_hash alone, so both passwords work side by side. A second reset overwrites
    // the verifier of the first, whose mailed password then stops working.
    bool SetTemporaryPassword(const std::string &name, const std::string &hash,
                              int64_t expires) override
    {
        std::lock_guard lock(m_mutex);
        Statement s(m_db, "UPDATE accounts SET temporary_hash = ?, temporary_expires = ? "
                          "WHERE name = ?");
        s.Bind(1, hash).Bind(2, expires).Bind(3, name);
        return s.Step() == SQLITE_DONE && sqlite3_changes(m_db) == 1;
    }

    // Returns how many logins were removed; 0 stands for none as well as for a failure.
    int DeleteLogins(int kind, const std::string &name) override
    {
        std::lock_guard lock(m_mutex);
        Statement s(m_db, "DELETE FROM logins WHERE kind = ? AND name = ?");
        s.Bind(1, int64_t(kind)).Bind(2, name);
        return s.Step() == SQLITE_DONE ? sqlite3_changes(m_db) : 0;
    }

    // The primary key is kind, account and email, so a new code takes the place of the old one
    // together with its expiry and its count of tries.
    bool PutCheckCode(const CheckCode &c) override
    {
        std::lock_guard lock(m_mutex);
        Statement s(m_db, "INSERT OR REPLACE INTO check_codes (kind, account, email, code, "
                          "expires, tries) VALUES (?, ?, ?, ?, ?, ?)");
        s.Bind(1, int64_t(c.kind)).Bind(2, c.account).Bind(3, c.email).Bind(4, c.code);
        s.Bind(5, c.expires).Bind(6, int64_t(c.tries));
        return s.Step() == SQLITE_DONE;
    }

    // Expired codes are returned too; AccountService::UseCheckCode judges the expiry and deletes
    // them.
    std::optional<CheckCode> FindCheckCode(int kind, const std::string &account,
                                           const std::string &email) override
    {
        std::lock_guard lock(m_mutex);
        Statement s(m_db, "SELECT kind, account, email, code, expires, tries FROM check_codes "
                          "WHERE kind = ? AND account = ? AND email = ?");
        s.Bind(1, int64_t(kind)).Bind(2, account).Bind(3, email);
        if (s.Step() != SQLITE_ROW)
            return std::nullopt;
        return CheckCode{int(s.Int(0)), s.Text(1), s.Text(2), s.Text(3), s.Int(4), int(s.Int(5))};
    }

    // The database does the adding, so wrong answers arriving together all count: two of them take
    // tries from 3 to 5, where reading and writing back could lose one.
    bool CountCheckCodeTry(int kind, const std::string &account, const std::string &email) override
    {
        std::lock_guard lock(m_mutex);
        Statement s(m_db, "UPDATE check_codes SET tries = tries + 1 "
                          "WHERE kind = ? AND account = ? AND email = ?");
        s.Bind(1, int64_t(kind)).Bind(2, account).Bind(3, email);
        return s.Step() == SQLITE_DONE && sqlite3_changes(m_db) == 1;
    }

    // True only for the call that removed the row. UseCheckCode relies on this to let one of two
    // equal requests through: the first changes one row, the second none.
    bool DeleteCheckCode(int kind, const std::string &account, const std::string &email) override
    {
        std::lock_guard lock(m_mutex);
        Statement s(m_db, "DELETE FROM check_codes WHERE kind = ? AND account = ? AND email = ?");
        s.Bind(1, int64_t(kind)).Bind(2, account).Bind(3, email);
        return s.Step() == SQLITE_DONE && sqlite3_changes(m_db) == 1;
    }

    bool AddVisitor(const Visitor &v) override
    {
        std::lock_guard lock(m_mutex);
        Statement s(m_db, "INSERT INTO visitors (name, password_hash) VALUES (?, ?)");
        s.Bind(1, v.name).Bind(2, v.passwordHash);
        return s.Step() == SQLITE_DONE;
    }

    std::optional<Visitor> FindVisitor(const std::string &name) override
    {
        std::lock_guard lock(m_mutex);
        Statement s(m_db, "SELECT name, password_hash FROM visitors WHERE name = ?");
        s.Bind(1, name);
        if (s.Step() != SQLITE_ROW)
            return std::nullopt;
        return Visitor{s.Text(0), s.Text(1)};
    }

    // Returns the new id, or 0 on failure, which cannot be mistaken for an id because
    // AUTOINCREMENT starts at 1.
    int64_t AddLogin(const Login &l) override
    {
        std::lock_guard lock(m_mutex);
        Statement s(m_db, "INSERT INTO logins (kind, name, enc_key, mac_key, token_key, "
                          "enc_algorithm, mac_algorithm, token_algorithm, auth_code, created, "
                          "expires) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        s.Bind(1, int64_t(l.kind)).Bind(2, l.name).Bind(3, l.encKey).Bind(4, l.macKey);
        s.Bind(5, l.tokenKey).Bind(6, int64_t(l.encAlgorithm)).Bind(7, int64_t(l.macAlgorithm));
        s.Bind(8, int64_t(l.tokenAlgorithm)).Bind(9, l.authCode).Bind(10, l.created);
        s.Bind(11, l.expires);
        if (s.Step() != SQLITE_DONE)
            return 0;
        return sqlite3_last_insert_rowid(m_db);
    }

    // Gives at most the 16 newest logins, latest first. An expires of 0 never ends; otherwise the
    // end is exclusive, so with now at 1000 a login expiring at 1000 is left out and one at 1001
    // is returned. Expired rows are passed over, not deleted.
    std::vector<Login> FindLogins(int kind, const std::string &name, int64_t now) override
    {
        std::lock_guard lock(m_mutex);
        Statement s(m_db, "SELECT id, kind, name, enc_key, mac_key, token_key, enc_algorithm, "
                          "mac_algorithm, token_algorithm, auth_code, created, expires FROM logins "
                          "WHERE kind = ? AND name = ? AND (expires = 0 OR expires > ?) "
                          "ORDER BY id DESC LIMIT 16");
        s.Bind(1, int64_t(kind)).Bind(2, name).Bind(3, now);
        std::vector<Login> out;
        while (s.Step() == SQLITE_ROW) {
            Login l;
            l.id = s.Int(0);
            l.kind = int(s.Int(1));
            l.name = s.Text(2);
            l.encKey = s.Blob(3);
            l.macKey = s.Blob(4);
            l.tokenKey = s.Blob(5);
            // The algorithm numbers were widened from one byte by AddLogin, so narrowing them back
            // loses nothing.
            l.encAlgorithm = uint8_t(s.Int(6));
            l.macAlgorithm = uint8_t(s.Int(7));
            l.tokenAlgorithm = uint8_t(s.Int(8));
            l.authCode = s.Text(9);
            l.created = s.Int(10);
            l.expires = s.Int(11);
            out.push_back(std::move(l));
        }
        return out;
    }

    bool DeleteLogin(int64_t id) override
    {
        std::lock_guard lock(m_mutex);
        Statement s(m_db, "DELETE FROM logins WHERE id = ?");
        s.Bind(1, id);
        return s.Step() == SQLITE_DONE && sqlite3_changes(m_db) == 1;
    }

    // Replacing an index also replaces its created time, and that can make it the latest for
    // LatestAssignedKeyIndex.
    bool PutServerKey(int index, const std::string &pem, int64_t created) override
    {
        std::lock_guard lock(m_mutex);
        Statement s(m_db, "INSERT OR REPLACE INTO server_keys (key_index, private_key, created) "
                          "VALUES (?, ?, ?)");
        s.Bind(1, int64_t(index)).Bind(2, pem).Bind(3, created);
        return s.Step() == SQLITE_DONE;
    }

    std::optional<std::string> GetServerKey(int index) override
    {
        std::lock_guard lock(m_mutex);
        Statement s(m_db, "SELECT private_key FROM server_keys WHERE key_index = ?");
        s.Bind(1, int64_t(index));
        if (s.Step() != SQLITE_ROW)
            return std::nullopt;
        return s.Text(0);
    }

    // Looks at indexes 4 to 254 only and answers 0 when there is none, a value outside that range.
    // Equal times are settled by the higher index: with 4 and 7 both created at 100 and 5 at 90,
    // the answer is 7.
    int LatestAssignedKeyIndex() override
    {
        std::lock_guard lock(m_mutex);
        Statement s(m_db, "SELECT key_index FROM server_keys WHERE key_index BETWEEN 4 AND 254 "
                          "ORDER BY created DESC, key_index DESC LIMIT 1");
        return s.Step() == SQLITE_ROW ? int(s.Int(0)) : 0;
    }

    // The code alone is the primary key, so a code already in use under any kind or owner gives
    // false.
    bool AddConnectCode(const ConnectCode &c) override
    {
        std::lock_guard lock(m_mutex);
        Statement s(m_db, "INSERT INTO connect_codes (code, kind, owner, reader, enabled, created) "
                          "VALUES (?, ?, ?, ?, ?, ?)");
        s.Bind(1, c.code).Bind(2, int64_t(c.kind)).Bind(3, c.owner).Bind(4, c.reader);
        s.Bind(5, int64_t(c.enabled ? 1 : 0)).Bind(6, c.created);
        return s.Step() == SQLITE_DONE;
    }

    // Oldest first; rowid settles the order of codes created in the same second, so the list does
    // not shift between calls.
    std::vector<ConnectCode> FindConnectCodes(int kind, const std::string &owner) override
    {
        std::lock_guard lock(m_mutex);
        Statement s(m_db, "SELECT code, kind, owner, reader, enabled, created FROM connect_codes "
                          "WHERE kind = ? AND owner = ? ORDER BY created, rowid");
        s.Bind(1, int64_t(kind)).Bind(2, owner);
        std::vector<ConnectCode> out;
        while (s.Step() == SQLITE_ROW)
            out.push_back(
                {s.Text(0), int(s.Int(1)), s.Text(2), s.Text(3), s.Int(4) != 0, s.Int(5)});
        return out;
    }

    // Makes the given list the whole set of enabled codes: all of the owner's codes are switched
    // off, then the listed ones on. If A is on and the list holds only B, A ends off and B on. The
    // transaction keeps a failure half way from leaving everything off. A code that is unknown or
    // belongs to another owner matches no row and is passed over without an error.
    bool SetEnabledConnectCodes(int kind, const std::string &owner,
                                const std::vector<std::string> &enabled) override
    {
        std::lock_guard lock(m_mutex);
        std::string error;
        if (!Exec(m_db, "BEGIN", error))
            return false;
        bool ok = true;
        {
            // The block finalises this statement before the transaction is ended below.
            Statement off(m_db,
                          "UPDATE connect_codes SET enabled = 0 WHERE kind = ? AND owner = ?");
            off.Bind(1, int64_t(kind)).Bind(2, owner);
            ok = off.Step() == SQLITE_DONE;
        }
        for (const std::string &code : enabled) {
            // After a failure no further codes are tried, since the whole change is rolled back.
            if (!ok)
                break;
            Statement on(m_db, "UPDATE connect_codes SET enabled = 1 "
                               "WHERE kind = ? AND owner = ? AND code = ?");
            on.Bind(1, int64_t(kind)).Bind(2, owner).Bind(3, code);
            ok = on.Step() == SQLITE_DONE;
        }
        Exec(m_db, ok ? "COMMIT" : "ROLLBACK", error);
        return ok;
    }

private:
    // The account whose column (name or email) holds key.
    std::optional<Account> FindAccount(const std::string &column, const std::string &key)
    {
        // The lock is taken here and not in the two public finders, because std::mutex is not
        // recursive and locking twice would hang.
        std::lock_guard lock(m_mutex);
        // A column name cannot be bound as a parameter, so it is joined into the text. It must
        // stay one of the fixed names passed by the two finders, while the key from outside is
        // bound. The order of the columns must match the numbers read below.
        const std::string sql = "SELECT name, email, password_hash, sex, country, phone, company, "
                                "address, temporary_hash, temporary_expires FROM accounts WHERE " +
                                column + " = ?";
        Statement s(m_db, sql.c_str());
        s.Bind(1, key);
        if (s.Step() != SQLITE_ROW)
            return std::nullopt;
        Account a;
        a.name = s.Text(0);
        a.email = s.Text(1);
        a.passwordHash = s.Text(2);
        a.sex = uint8_t(s.Int(3));
        a.country = s.Text(4);
        a.phone = s.Text(5);
        a.company = s.Text(6);
        a.address = s.Text(7);
        a.temporaryHash = s.Text(8);
        a.temporaryExpires = s.Int(9);
        return a;
    }

    std::mutex m_mutex;
    sqlite3 *m_db;
};

// Runs one or more statements separated by semicolons and stops at the first that fails, leaving
// an open transaction open. The message belongs to SQLite and is freed after copying; error is
// left untouched on success.
bool Exec(sqlite3 *db, const char *sql, std::string &error)
{
    char *message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    error = message ? message : "database error";
    sqlite3_free(message);
    return false;
}

// SQLite gives 0 for a database that never set the number, so a new file counts as older than
// version 1. The -1 of a failed read is refused by the caller.
int UserVersion(sqlite3 *db)
{
    Statement s(db, "PRAGMA user_version");
    return s.Step() == SQLITE_ROW ? int(s.Int(0)) : -1;
}

} // namespace

// Returns null and fills error on failure, closing the connection on each such path. The mode
// given to open applies only when the file is created, so fchmod also narrows a file that was
// there before.
std::unique_ptr<AccountStore> OpenSqliteAccountStore(const std::string &path, std::string &error)
{
    // Made owner-only before SQLite opens it; its journal files take the same mode.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot create " + path;
        return nullptr;
    }
    ::fchmod(fd, 0600);
    ::close(fd);
    sqlite3 *db = nullptr;
    // SQLITE_OPEN_CREATE is not needed, as the file exists by now. A failed open can still leave a
    // handle that must be closed, and the error text is copied first because it belongs to that
    // handle.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        error = db ? sqlite3_errmsg(db) : "cannot open the database";
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, 5000);
    if (!Exec(db, "PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON;", error)) {
        sqlite3_close(db);
        return nullptr;
    }
    const int version = UserVersion(db);
    // A file from a newer schema is refused rather than written to by code that does not know its
    // tables.
    if (version > kSchemaVersion || version < 0) {
        error = "database schema version " + std::to_string(version) + " is not supported";
        sqlite3_close(db);
        return nullptr;
    }
    if (version < kSchemaVersion) {
        // A new database gets every table; an older one the steps it lacks, all or nothing.
        std::string migrate = "BEGIN;";
        // Each step is tested on its own, so they add up from the file's version: 0 runs all
        // three, 1 the connect codes and the recovery tables, 2 the recovery tables only.
        if (version < 1)
            migrate += kSchema;
        if (version < 2)
            migrate += kConnectCodesSchema;
        if (version < 3)
            migrate += kAccountRecoverySchema;
        // The version number is part of the transaction, so it never claims a step whose tables
        // were rolled back.
        migrate += "PRAGMA user_version = " + std::to_string(kSchemaVersion) + "; COMMIT;";
        if (!Exec(db, migrate.c_str(), error)) {
            // The failed run leaves its BEGIN open. The rollback gets a string of its own so that
            // the first error, which tells the cause, reaches the caller.
            std::string ignored;
            Exec(db, "ROLLBACK", ignored);
            sqlite3_close(db);
            return nullptr;
        }
    }
    // From here the store owns the connection and closes it in its destructor.
    return std::make_unique<SqliteAccountStore>(db);
}
