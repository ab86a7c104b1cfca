#pragma once
// The account rules of the server: check codes mailed to addresses, sign-up, the change of an
// account's data and password, the recovery of a forgotten password or name, and the limits on
// how often one may ask or fail. The request handler parses and authenticates the messages and
// hands the plain values here; each operation answers a result code (server_result.h) and, on a
// refusal, the text the user is shown.
//
// Rules:
// - Check codes: six random digits, valid codeLifetimeSeconds (600), codeTries (5) wrong answers;
//   a new code for the same kind, account and address replaces the old; a right answer uses the
//   code up. Kind 1 (sign-up) is bound to the e-mail address, kind 3 (e-mail change) to the
//   account and its new address. The code goes to the address through the outbox.
// - Names: 1 to 99 bytes without "@" (the login box takes an at sign for an e-mail address), "&"
//   or "|" (the separators of saved logins) and without control characters. E-mail addresses: 1 to
//   99 bytes, an "@" that is neither first nor last, no "&", "|" or control characters. Country:
//   a numeric code of the country table (a data change may keep the account's own). Company 1 to
//   199 bytes, address and phone may be empty (up to 199 and 99 bytes). Sex 0 or 1. Names and
//   addresses are unique.
// - Passwords are the clients' SHA-1 digests, stored as Argon2id verifiers. A reset mails a
//   temporary password of 12 characters, stored only as a verifier and accepted beside the
//   password for temporaryPasswordSeconds (a day) or until the password is changed, so a stranger
//   who asks for a reset locks nobody out.
// - Reset and name retrieval answer alike whether or not the account exists.
// - Limits per window (limitWindowSeconds) on each e-mail address or account name asked about,
//   each client identity and each peer address: check codes and recoveries count every request,
//   logins count failures (a login is refused while any of its keys is over the limit).
//
// Configure before serving; the operations are thread-safe.

#include "tools/server/account_store.h"
#include "tools/server/outbox.h"
#include "tools/server/rate_limiter.h"
#include "tools/server/server_result.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

struct AccountSettings
{
    int64_t codeLifetimeSeconds = 600;
    int codeTries = 5;
    int64_t temporaryPasswordSeconds = 24 * 3600;
    int64_t limitWindowSeconds = 3600;
    RateLimit checkCodeLimit{5, 20, 60};
    RateLimit recoveryLimit{5, 20, 60};
    RateLimit loginFailureLimit{10, 30, 100};
};

// Who asks: the client identity record as sent and the peer's address (either may be empty).
struct Caller
{
    std::string identity;
    std::string peer;
};

struct AccountOutcome
{
    uint16_t result = kResultOk;
    std::string text;
    std::optional<Account> account; // ModifyData: the record as stored
};

class AccountService
{
public:
    explicit AccountService(AccountStore &store);
    // outboxDir: where mail goes (nothing is mailed while empty).
    void Configure(const AccountSettings &settings, const std::string &outboxDir);
    const AccountSettings &Settings() const { return m_settings; }
    // Seconds since the epoch; the system clock unless a clock is set (tests step their own).
    void SetClock(std::function<int64_t()> clock);
    int64_t Now() const;

    // kind 1 with an empty account, or kind 3 with the logged-in account.
    AccountOutcome MailCheckCode(int kind, const std::string &account, const std::string &email,
                                 const Caller &caller);
    // The sign-up record's bytes (tags 01 name, 02 sex, 03 country, 04 digest, 05 phone, 06
    // e-mail, 07 company, 08 address) and the kind-1 code of its address.
    AccountOutcome SignUp(std::span<const uint8_t> record, const std::string &code);
    // The user record's bytes for the logged-in account (its name field is not looked at); a new
    // e-mail address needs the kind-3 code.
    AccountOutcome ModifyData(const std::string &account, std::span<const uint8_t> record,
                              const std::optional<std::string> &code);
    AccountOutcome ModifyPassword(const std::string &account, std::span<const uint8_t> oldDigest,
                                  std::span<const uint8_t> newDigest);
    AccountOutcome ResetPassword(const std::string &name, const Caller &caller);
    AccountOutcome RetrieveName(const std::string &email, const Caller &caller);

    // account: the name or e-mail address a login names.
    bool LoginAllowed(const std::string &account, const Caller &caller);
    void LoginFailed(const std::string &account, const Caller &caller);
    // The digest opens the password or the unexpired temporary password.
    bool PasswordMatches(const Account &account, std::span<const uint8_t> digest) const;

private:
    // Uses the code up when it is right; else the refusal.
    std::optional<AccountOutcome> UseCheckCode(int kind, const std::string &account,
                                               const std::string &email, const std::string &code);
    RateKeys Keys(const std::string &target, const Caller &caller) const;

    AccountStore &m_store;
    AccountSettings m_settings;
    Outbox m_outbox;
    RateLimiter m_limiter;
    std::function<int64_t()> m_clock;
};
