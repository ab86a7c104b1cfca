#pragma once
// What the server keeps: accounts, visitors, logins and its RSA keys (the three fixed server keys
// and the assigned keys). One small interface; SqliteAccountStore is the one implementation.
// Password digests are stored only as Argon2id encodings (password_hash.h), never as sent.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct Account
{
    std::string name;
    std::string email;
    std::string passwordHash; // Argon2id encoding of the client's password digest
    uint8_t sex = 0;
    std::string country;
    std::string phone;
    std::string company;
    std::string address;
    // A temporary password mailed by a reset (Argon2id of its digest, like passwordHash), valid
    // beside the password until it expires or the password is changed; empty when none.
    std::string temporaryHash;
    int64_t temporaryExpires = 0;
};

// A check code mailed to an address: kind 1 (sign-up) bound to the e-mail address with an empty
// account, kind 3 (e-mail change) bound to the account and its new address. One live code per
// (kind, account, e-mail); a new one replaces it.
struct CheckCode
{
    int kind = 0;
    std::string account;
    std::string email;
    std::string code;
    int64_t expires = 0; // seconds since the epoch
    int tries = 0;       // wrong answers so far
};

struct Visitor
{
    std::string name;
    std::string passwordHash;
};

// One login: the session keys issued at login-on and the authorisation code.
struct Login
{
    int64_t id = 0; // set by the store
    int kind = 0;   // 1 visitor, 2 system user
    std::string name;
    std::vector<uint8_t> encKey, macKey, tokenKey;
    uint8_t encAlgorithm = 6, macAlgorithm = 4, tokenAlgorithm = 2;
    std::string authCode;
    int64_t created = 0; // seconds since the epoch
    int64_t expires = 0; // 0: never
};

// A connect code the server handed out for one reader of one login (kind 1 visitor, 2 system
// user, with its name); enabled while the owner offers the reader.
struct ConnectCode
{
    std::string code;
    int kind = 0;
    std::string owner;
    std::string reader;
    bool enabled = true;
    int64_t created = 0;
};

class AccountStore
{
public:
    virtual ~AccountStore() = default;
    // false when the name or e-mail is taken.
    virtual bool AddAccount(const Account &account) = 0;
    virtual std::optional<Account> FindAccountByName(const std::string &name) = 0;
    virtual std::optional<Account> FindAccountByEmail(const std::string &email) = 0;
    // The account's data (sex, country, phone, e-mail, company, address; name and passwords are
    // kept). false when the e-mail is another account's or the account is gone.
    virtual bool UpdateAccountData(const std::string &name, const Account &data) = 0;
    // A new password: the temporary one is dropped.
    virtual bool SetPasswordHash(const std::string &name, const std::string &hash) = 0;
    virtual bool SetTemporaryPassword(const std::string &name, const std::string &hash,
                                      int64_t expires) = 0;
    // Ends every login of that kind and name; the number ended.
    virtual int DeleteLogins(int kind, const std::string &name) = 0;
    // Stores code, replacing the live one of its kind, account and e-mail.
    virtual bool PutCheckCode(const CheckCode &code) = 0;
    virtual std::optional<CheckCode> FindCheckCode(int kind, const std::string &account,
                                                   const std::string &email) = 0;
    // One more wrong answer to the code.
    virtual bool CountCheckCodeTry(int kind, const std::string &account,
                                   const std::string &email) = 0;
    virtual bool DeleteCheckCode(int kind, const std::string &account,
                                 const std::string &email) = 0;
    virtual bool AddVisitor(const Visitor &visitor) = 0;
    virtual std::optional<Visitor> FindVisitor(const std::string &name) = 0;
    // Stores the login and returns its id (0 on failure).
    virtual int64_t AddLogin(const Login &login) = 0;
    // The unexpired logins of that kind and name, newest first.
    virtual std::vector<Login> FindLogins(int kind, const std::string &name, int64_t now) = 0;
    virtual bool DeleteLogin(int64_t id) = 0;
    // Private keys as PEM text by index: 1..3 the fixed keys, 4..254 assigned keys.
    virtual bool PutServerKey(int index, const std::string &pem, int64_t created) = 0;
    virtual std::optional<std::string> GetServerKey(int index) = 0;
    // The newest assigned key's index (4..254), or 0.
    virtual int LatestAssignedKeyIndex() = 0;
    // false when the code is taken (codes are unique across all owners).
    virtual bool AddConnectCode(const ConnectCode &code) = 0;
    // The codes of one owner, oldest first.
    virtual std::vector<ConnectCode> FindConnectCodes(int kind, const std::string &owner) = 0;
    // The owner's codes in enabled become enabled, every other code of the owner disabled; codes
    // of other owners are left alone. false on a database failure (nothing changed).
    virtual bool SetEnabledConnectCodes(int kind, const std::string &owner,
                                        const std::vector<std::string> &enabled) = 0;
};

// The schema version this build writes; older databases are brought up to it when opened.
inline constexpr int kAccountSchemaVersion = 3;

// Opens (creating when needed, readable by its owner only, WAL journal) the database at path and
// brings its schema to the current version in one transaction (a failed migration leaves the
// database as it was). Null on failure, with a text in error; a newer version is refused.
std::unique_ptr<AccountStore> OpenSqliteAccountStore(const std::string &path, std::string &error);
