/*
 * Applies the account rules between the request handler and the AccountStore, answering each
 * operation with a result code and, on refusal, a text for the user. The operations share one
 * order: check the form of the input, take from the rate limiter where mail is asked for, look
 * into the store, and only then write or mail. Check codes tie two calls together: MailCheckCode
 * stores and sends one, and SignUp or ModifyData later spends it through UseCheckCode. The lookups
 * made before a write serve clear messages, while the store's own answer decides between
 * simultaneous requests. Expiries and rate limits read the time through Now, so a set clock moves
 * them all together.
 */
#include "tools/server/account_service.h"

#include "crypto/sha1.h"
#include "server/account/account_form.h"
#include "server/wire/message_envelope.h"
#include "server/wire/records.h"
#include "server/wire/tlv_codec.h"
#include "tools/server/password_hash.h"
#include "util/country.h"
#include "util/hex.h"
#include "util/random.h"
#include "util/secure.h"

#include <ctime>

namespace {

constexpr size_t kShortField = 99; // name, e-mail, phone, country: 100 bytes with terminator
constexpr size_t kLongField = 199; // company, address: 200 bytes with terminator
constexpr size_t kCodeDigits = 6;
constexpr size_t kTemporaryLength = 12;

// The account field stays empty, so a refusal carries nothing but its code and text.
AccountOutcome Refused(uint16_t result, std::string text)
{
    AccountOutcome out;
    out.result = result;
    out.text = std::move(text);
    return out;
}

// The cast keeps bytes from 0x80 up, as in UTF-8 names, out of the first test: where char is
// signed they would be negative and count as below 0x20. A NUL byte counts as a control character
// too.
bool HasControl(const std::string &text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return true;
    return false;
}

// Lengths are counted in bytes, not characters, so a name in a multi-byte script reaches the 99
// limit sooner.
bool ValidName(const std::string &name)
{
    return !name.empty() && name.size() <= kShortField && !HasControl(name) &&
           name.find_first_of("@&|") == std::string::npos;
}

// The dialogs' e-mail form, within a record field and without the saved login list's separators.
bool ValidEmail(const std::string &email)
{
    return email.size() <= kShortField && !HasControl(email) &&
           email.find_first_of("&|") == std::string::npos && account::IsEmailForm(email);
}

bool KnownCountry(const std::string &code)
{
    if (code.empty() || code.size() > kShortField || HasControl(code))
        return false;
    // The lookup needs both buffers for the names, but only the sign of its result matters here.
    // HasControl has already refused NUL bytes, so c_str() shows it the whole code.
    char shortName[100] = {}, fullName[200] = {};
    return LookupCountryByCode(code.c_str(), shortName, fullName) >= 0;
}

// A missing element and an empty one both give an empty string, so a caller that must tell them
// apart asks Find first.
std::string Text(const TlvElement *e)
{
    return e ? std::string(e->value.begin(), e->value.end()) : std::string();
}

// The data fields every account has; nullopt when all pass, else the refusal. The country is
// looked up unless it is the one the account already has (accounts made by the command line may
// hold any code).
std::optional<AccountOutcome> CheckData(const Account &a, uint32_t sex,
                                        const std::string &storedCountry = std::string())
{
    if (!ValidEmail(a.email))
        return Refused(kResultInvalid, "Email format incorrect");
    // SignUp passes no stored country, so its code is looked up each time.
    if ((storedCountry.empty() || a.country != storedCountry) && !KnownCountry(a.country))
        return Refused(kResultInvalid, "Country or area unknown");
    if (a.phone.size() > kShortField || HasControl(a.phone))
        return Refused(kResultInvalid, "Phone number incorrect");
    if (a.company.empty() || a.company.size() > kLongField || HasControl(a.company))
        return Refused(kResultInvalid, "Company name incorrect");
    if (a.address.size() > kLongField || HasControl(a.address))
        return Refused(kResultInvalid, "Address incorrect");
    // The number is passed apart from the account because ModifyData has already folded data.sex
    // to 0 or 1: a 2 would be stored as 1 there, but is refused here.
    if (sex > 1)
        return Refused(kResultInvalid, "Sex incorrect");
    return std::nullopt;
}

// Uniform random characters of alphabet.
std::string RandomText(const std::string &alphabet, size_t length)
{
    std::string out;
    // Bytes at or above the largest multiple of the alphabet's size are drawn again, since the
    // remainder would otherwise favour the first characters. For ten digits the limit is 256 - 6 =
    // 250, so each digit stands for exactly 25 byte values. The alphabet must hold 1 to 256
    // characters: none divides by zero, and more can bring the limit to 0 and the loop never ends.
    const unsigned limit = 256 - 256 % unsigned(alphabet.size());
    while (out.size() < length) {
        uint8_t b = 0;
        GetRandomBytes(1, &b);
        if (b < limit)
            out += alphabet[b % alphabet.size()];
    }
    return out;
}

// Whole minutes are named as such: 600 gives "10 minutes", 90 gives "90 seconds".
std::string Lifetime(int64_t seconds)
{
    return seconds % 60 == 0 ? std::to_string(seconds / 60) + " minutes"
                             : std::to_string(seconds) + " seconds";
}

std::array<uint8_t, 20> DigestOf(const std::string &text)
{
    std::array<uint8_t, 20> d{};
    Sha1Digest(reinterpret_cast<const uint8_t *>(text.data()), int(text.size()), d.data());
    return d;
}

} // namespace

// Only a reference is kept, so the store must outlive the service.
AccountService::AccountService(AccountStore &store) : m_store(store)
{
}

void AccountService::Configure(const AccountSettings &settings, const std::string &outboxDir)
{
    m_settings = settings;
    // The limiter keeps the window itself, while the limits are handed to it from m_settings at
    // each call.
    m_limiter.SetWindow(settings.limitWindowSeconds);
    m_outbox.SetDir(outboxDir);
}

void AccountService::SetClock(std::function<int64_t()> clock)
{
    m_clock = std::move(clock);
}

int64_t AccountService::Now() const
{
    return m_clock ? m_clock() : int64_t(std::time(nullptr));
}

// The identity record goes in as the hex of its SHA-1, which gives a short printable key of fixed
// length whatever bytes were sent. An empty identity leaves its key empty instead of hashing to
// one value shared by all such callers.
RateKeys AccountService::Keys(const std::string &target, const Caller &caller) const
{
    RateKeys keys;
    keys.target = target;
    if (!caller.identity.empty())
        keys.identity = ToHex(Sha1Of({std::span<const uint8_t>(
            reinterpret_cast<const uint8_t *>(caller.identity.data()), caller.identity.size())}));
    keys.peer = caller.peer;
    return keys;
}

AccountOutcome AccountService::MailCheckCode(int kind, const std::string &account,
                                             const std::string &email, const Caller &caller)
{
    // Passes just two combinations: kind 1 without an account and kind 3 with one. Kind 1 with
    // "bob" makes both halves true and is refused, as is kind 2 with anything.
    if ((kind != 1 || !account.empty()) && (kind != 3 || account.empty()))
        return Refused(kResultInvalid, "Check code kind unsupported");
    if (!ValidEmail(email))
        return Refused(kResultInvalid, "Email format incorrect");
    // Comes after the form check, so a mistyped address uses up none of the allowance.
    if (!m_limiter.Take("code", m_settings.checkCodeLimit, Keys(email, caller), Now()))
        return Refused(kResultTooMany, "Too many check code requests, please try again later");
    CheckCode code;
    code.kind = kind;
    code.account = account;
    code.email = email;
    code.code = RandomText("0123456789", kCodeDigits);
    code.expires = Now() + m_settings.codeLifetimeSeconds;
    // Stored before it is mailed, so a code that arrives can be found. If the mail fails the row
    // is removed again, and no code stays valid that nobody received.
    if (!m_store.PutCheckCode(code))
        return Refused(kResultInternal, "Check code not stored");
    const std::string subject =
        kind == 1 ? "Quorvane developer sign up check code" : "Quorvane email change check code";
    const std::string text = "Your check code is " + code.code + ". It is valid for " +
                             Lifetime(m_settings.codeLifetimeSeconds) + ".";
    if (!m_outbox.Send(email, subject, text)) {
        m_store.DeleteCheckCode(kind, account, email);
        return Refused(kResultInternal, "Check code mail not sent");
    }
    return {};
}

// The order matters: expiry and the number of tries are judged before the code is compared, so a
// right answer that comes too late or after too many wrong ones is refused as well.
std::optional<AccountOutcome> AccountService::UseCheckCode(int kind, const std::string &account,
                                                           const std::string &email,
                                                           const std::string &code)
{
    const auto stored = m_store.FindCheckCode(kind, account, email);
    if (!stored)
        return Refused(kResultCheckCode, "Check code incorrect");
    // The end is exclusive: a code made at 1000 with 600 seconds works at 1599 and is deleted at
    // 1600.
    if (Now() >= stored->expires) {
        m_store.DeleteCheckCode(kind, account, email);
        return Refused(kResultCheckCode, "Check code expired, please get a new one");
    }
    // With codeTries 5, five wrong answers bring tries to 5, and the next call is refused and
    // removes the row whatever it brings. Later calls find no row and answer "incorrect".
    if (stored->tries >= m_settings.codeTries) {
        m_store.DeleteCheckCode(kind, account, email);
        return Refused(kResultCheckCode, "Check code tried too often, please get a new one");
    }
    // The sizes are compared first because the comparison reads code.size() bytes from both sides.
    // It runs in constant time, so its duration does not tell how many leading digits were right.
    const bool right =
        code.size() == stored->code.size() &&
        ConstantTimeEqual(reinterpret_cast<const uint8_t *>(code.data()),
                          reinterpret_cast<const uint8_t *>(stored->code.data()), code.size());
    if (!right) {
        m_store.CountCheckCodeTry(kind, account, email);
        return Refused(kResultCheckCode, "Check code incorrect");
    }
    // Of two requests with the same code only the one that removes it goes on.
    if (!m_store.DeleteCheckCode(kind, account, email))
        return Refused(kResultCheckCode, "Check code incorrect");
    return std::nullopt;
}

// The check code is spent after all fields and both uniqueness lookups have passed, so a user who
// must correct a field can send the same code again.
AccountOutcome AccountService::SignUp(std::span<const uint8_t> record, const std::string &code)
{
    TlvList list;
    if (list.Parse(record) != 0)
        return Refused(kResultMalformed, "Sign up data incorrect");
    const TlvElement *sex = list.Find(0x02), *digest = list.Find(0x04);
    // Only presence is asked here. An empty phone or address is allowed, and the checks below
    // refuse the other fields when empty.
    for (const uint32_t tag : {0x01u, 0x03u, 0x05u, 0x06u, 0x07u, 0x08u})
        if (list.Find(tag) == nullptr)
            return Refused(kResultMalformed, "Sign up data incorrect");
    // The exact sizes make the read of value[0] valid and ensure that a full SHA-1 digest is
    // hashed.
    if (sex == nullptr || sex->value.size() != 1 || digest == nullptr || digest->value.size() != 20)
        return Refused(kResultMalformed, "Sign up data incorrect");
    Account account;
    account.name = Text(list.Find(0x01));
    account.sex = sex->value[0];
    account.country = Text(list.Find(0x03));
    account.phone = Text(list.Find(0x05));
    account.email = Text(list.Find(0x06));
    account.company = Text(list.Find(0x07));
    account.address = Text(list.Find(0x08));
    // Repeats part of ValidName so that a failure of the next check can only mean a forbidden
    // separator, which its text names.
    if (account.name.empty() || account.name.size() > kShortField || HasControl(account.name))
        return Refused(kResultInvalid, "Developer name incorrect");
    if (!ValidName(account.name))
        return Refused(kResultInvalid, "Developer name may not contain \"@\", \"&\" or \"|\"");
    if (const auto refusal = CheckData(account, account.sex))
        return *refusal;
    if (m_store.FindAccountByName(account.name))
        return Refused(kResultTaken, "Developer name already taken");
    if (m_store.FindAccountByEmail(account.email))
        return Refused(kResultTaken, "Email address already signed up");
    if (const auto refusal = UseCheckCode(1, "", account.email, code))
        return *refusal;
    // Hashing is costly by design, so it waits until the check code has proved right. An empty
    // result means that it failed.
    account.passwordHash = HashPasswordDigest(digest->value);
    if (account.passwordHash.empty())
        return Refused(kResultInternal, "Account not stored");
    // Two sign-ups can both pass the lookups above; the unique columns of the store let one in and
    // the other is refused here.
    if (!m_store.AddAccount(account))
        return Refused(kResultTaken, "Developer name or email address already taken");
    return {};
}

AccountOutcome AccountService::ModifyData(const std::string &name, std::span<const uint8_t> record,
                                          const std::optional<std::string> &code)
{
    UserRecord r;
    if (r.Parse(record.data(), record.size()) != 0)
        return Refused(kResultMalformed, "User data incorrect");
    const auto stored = m_store.FindAccountByName(name);
    if (!stored)
        return Refused(kResultUnknownLogin, "Unknown account");
    // Starts from the stored account, so the name and the password fields keep their values and
    // the record replaces only the personal data.
    Account data = *stored;
    data.sex = uint8_t(r.GetSex() == 0 ? 0 : 1);
    data.country = r.GetCountry();
    data.phone = r.GetPhone();
    data.email = r.GetEmail();
    data.company = r.GetCompany();
    data.address = r.GetAddress();
    if (const auto refusal = CheckData(data, r.GetSex(), stored->country))
        return *refusal;
    // Compared byte for byte, so a change of case alone counts as a new address and needs a code.
    if (data.email != stored->email) {
        if (!code || code->empty())
            return Refused(kResultCheckCode, "A new email address needs a check code");
        // Looked up before the code is used, so an address already taken does not cost the user
        // the code.
        if (const auto other = m_store.FindAccountByEmail(data.email); other)
            return Refused(kResultTaken, "Email address already signed up");
        if (const auto refusal = UseCheckCode(3, name, data.email, *code))
            return *refusal;
    }
    if (!m_store.UpdateAccountData(name, data))
        return Refused(kResultTaken, "Email address already signed up");
    AccountOutcome out;
    // Read again so that the answer carries what the store now holds.
    out.account = m_store.FindAccountByName(name);
    if (!out.account)
        return Refused(kResultUnknownLogin, "Unknown account");
    return out;
}

// The old digest may also be that of an unexpired temporary password, since PasswordMatches takes
// both. That is how a user finishes a reset without the forgotten password.
AccountOutcome AccountService::ModifyPassword(const std::string &name,
                                              std::span<const uint8_t> oldDigest,
                                              std::span<const uint8_t> newDigest)
{
    if (oldDigest.size() != 20 || newDigest.size() != 20)
        return Refused(kResultMalformed, "Password data incorrect");
    const auto stored = m_store.FindAccountByName(name);
    if (!stored)
        return Refused(kResultUnknownLogin, "Unknown account");
    if (!PasswordMatches(*stored, oldDigest))
        return Refused(kResultLoginFailed, "Old password incorrect");
    const std::string hash = HashPasswordDigest(newDigest);
    if (hash.empty() || !m_store.SetPasswordHash(name, hash))
        return Refused(kResultInternal, "Password not stored");
    return {};
}

AccountOutcome AccountService::ResetPassword(const std::string &name, const Caller &caller)
{
    if (name.empty() || name.size() > kShortField || HasControl(name))
        return Refused(kResultInvalid, "Developer name incorrect");
    // RetrieveName draws on the same "recovery" count, so one identity or peer shares a single
    // allowance between both requests.
    if (!m_limiter.Take("recovery", m_settings.recoveryLimit, Keys(name, caller), Now()))
        return Refused(kResultTooMany, "Too many requests, please try again later");
    // Made and hashed whether or not the account exists, so both answers take the same work.
    std::string temporary =
        RandomText("ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789", kTemporaryLength);
    // Hashed as a client would hash the typed password, so the digest of a later login matches the
    // verifier.
    std::array<uint8_t, 20> digest = DigestOf(temporary);
    const std::string hash = HashPasswordDigest(digest);
    SecureWipe(digest.data(), digest.size());
    // Mailed only once the verifier is stored, so a password that arrives can be used. An empty
    // hash is never stored, because an empty temporaryHash means that none is set. The result of
    // Send is not looked at, as the answer must not differ from that for an unknown name.
    if (const auto account = m_store.FindAccountByName(name);
        account && !hash.empty() &&
        m_store.SetTemporaryPassword(name, hash, Now() + m_settings.temporaryPasswordSeconds)) {
        m_outbox.Send(account->email, "Quorvane password reset",
                      "A temporary password was asked for the developer account " + name + ": " +
                          temporary + "\nLog in with it within " +
                          Lifetime(m_settings.temporaryPasswordSeconds) +
                          " and set a new password with Modify Password. Until then your old "
                          "password works as well.");
    }
    SecureWipe(temporary.data(), temporary.size());
    return {};
}

AccountOutcome AccountService::RetrieveName(const std::string &email, const Caller &caller)
{
    if (!ValidEmail(email))
        return Refused(kResultInvalid, "Email format incorrect");
    if (!m_limiter.Take("recovery", m_settings.recoveryLimit, Keys(email, caller), Now()))
        return Refused(kResultTooMany, "Too many requests, please try again later");
    if (const auto account = m_store.FindAccountByEmail(email))
        m_outbox.Send(email, "Quorvane developer name",
                      "The developer name of the account with this email address is " +
                          account->name + ".");
    return {};
}

// Asked before a password is checked, with LoginFailed called after a wrong one. Both need the
// same account text and caller, or the failures are counted under other keys than those asked
// about.
bool AccountService::LoginAllowed(const std::string &account, const Caller &caller)
{
    return m_limiter.Allowed("login", m_settings.loginFailureLimit, Keys(account, caller), Now());
}

void AccountService::LoginFailed(const std::string &account, const Caller &caller)
{
    m_limiter.Count("login", Keys(account, caller), Now());
}

// The temporary password is a second choice and is not used up by a login: it works until it
// expires or SetPasswordHash clears it.
bool AccountService::PasswordMatches(const Account &account, std::span<const uint8_t> digest) const
{
    if (VerifyPasswordDigest(account.passwordHash, digest))
        return true;
    return !account.temporaryHash.empty() && Now() < account.temporaryExpires &&
           VerifyPasswordDigest(account.temporaryHash, digest);
}
