/*
 * Turns one request frame into one answer frame: the frame is split into header, body and trailer,
 * the message code picks a branch, and the branch returns a built answer or a refusal. Codes used
 * before a login have their fields opened with a server RSA key; the others first pass
 * Authenticate, which proves token, MAC and freshness before it parses the body. Logins, visitors
 * and connect codes are kept in the store and account rules in m_accounts, while the replay cache
 * lives here in memory under its own mutex. Answers go through BuildAnswer, which leaves the
 * result in a thread-local for Log, so an answer must be built and logged on the same thread.
 */
#include "tools/server/request_handler.h"

#include "crypto/aes.h"
#include "server/wire/field_cipher.h"
#include "server/wire/message_envelope.h"
#include "server/wire/records.h"
#include "server/wire/security_variants.h"
#include "tools/server/password_hash.h"
#include "util/clock.h"
#include "util/hex.h"
#include "util/random.h"
#include "util/secure.h"
#include "util/text.h"

#include <ctime>

namespace {

// Counted in requests over all logins together, not per login; SeenBefore drops the oldest entry
// once the count is exceeded.
constexpr size_t kReplayCacheSize = 100000;

// Gives a view, not a copy: it is valid only while the string lives unchanged. A temporary passed
// in lasts to the end of the full expression.
std::span<const uint8_t> TextBytes(const std::string &s)
{
    return {reinterpret_cast<const uint8_t *>(s.data()), s.size()};
}

std::vector<uint8_t> RandomVector(size_t n)
{
    std::vector<uint8_t> v(n);
    GetRandomBytes(int(n), v.data());
    return v;
}

// Deciphers request fields: raw RSA with one of the server's keys (a field that does not open
// counts as absent), or the login's session cipher with its padding checked strictly.
class RequestDecipherer : public RspBaseInterface
{
public:
    // The constructor chosen fixes the mode: m_keys set means RSA, m_keys null means a session
    // cipher. The session key is held as a view, so the login it comes from must outlive this
    // object.
    RequestDecipherer(const ServerKeys &keys, int rsaIndex) : m_keys(&keys), m_rsaIndex(rsaIndex) {}
    RequestDecipherer(uint8_t type, std::span<const uint8_t> key) : m_type(type), m_key(key) {}

    int ParseAnswerFields() override { return 0; }
    int Verify() override { return 0; }
    // In RSA mode this returns 0 even when the field does not open and leaves out empty, so a bad
    // field does not by itself fail the parse. Callers therefore have to test for an empty value
    // as well as for a missing element, as LoginOn does.
    int Decipher(std::span<const uint8_t> in, std::vector<uint8_t> &out) override
    {
        if (m_keys == nullptr)
            return fieldcipher::SessionDecipher(m_type, m_key, in, out, true);
        out.clear();
        std::vector<uint8_t> plain;
        // Index 0 is what Dispatch passes when the header's cipher type is not 1; no private key
        // is tried for it.
        if (m_rsaIndex == 0 || !m_keys->PrivateTransform(m_rsaIndex, in, plain))
            return 0;
        // Leading zero bytes are taken as the left fill of the raw RSA number: 00 00 05 07 becomes
        // 05 07. A field sent this way can therefore not carry a leading zero byte of its own.
        size_t skip = 0;
        while (skip < plain.size() && plain[skip] == 0)
            ++skip;
        out.assign(plain.begin() + std::ptrdiff_t(skip), plain.end());
        // The field's content lives on in out; only this intermediate copy is cleared.
        SecureWipe(plain.data(), plain.size());
        return 0;
    }

private:
    const ServerKeys *m_keys = nullptr;
    int m_rsaIndex = 0;
    uint8_t m_type = 0;
    std::span<const uint8_t> m_key;
};

// How an answer is signed.
struct Signing
{
    // Left at their defaults these mean an unsigned answer: BuildAnswer makes an empty signature
    // for sign type 0. Refuse and Version rely on that.
    uint8_t cipherType = 0, cipherIndex = 0, signType = 0, signIndex = 0;
    const ServerKeys *keys = nullptr; // sign type 1
    std::span<const uint8_t> macKey;  // sign types 3 and 4
};

// The result of the answer this thread built last, for the request log.
thread_local uint16_t t_lastResult = 0;

// The frame has four elements: 0x00 header, 0x01 body, 0x02 result record, 0x03 trailer with the
// signature. The first three are serialised before the digest is taken, since the signature covers
// exactly those bytes; changing one of them afterwards would invalidate it.
std::vector<uint8_t> BuildAnswer(const std::string &code, TlvList &body, uint16_t result,
                                 const std::string &text, const Signing &signing)
{
    t_lastResult = result;
    MessageHeader header;
    header.SetTag0(0);
    header.SetVersion("0.1");
    char stamp[18] = {};
    header.SetId(GetLocalTimeStamp(stamp));
    header.SetCode(code.empty() ? std::string("ERR") : code);
    header.SetCipherType(signing.cipherType);
    header.SetCipherKeyIndex(signing.cipherIndex);
    header.SetSignType(signing.signType);
    header.SetSignKeyIndex(signing.signIndex);
    header.Build();
    std::vector<uint8_t> bodyBytes;
    if (body.Serialize(1) == 0)
        bodyBytes = body.GetBuffer();
    ResultRecord record;
    record.Set(result, text);
    record.Serialize();
    // An answer's digest includes the result record, so result and text are signed too. A
    // request's digest, taken in Authenticate, covers only header and body.
    const auto digest = Sha1Of({header.GetBytes(), bodyBytes, record.GetBytes()});
    std::vector<uint8_t> signature;
    if (signing.signType == 1 && signing.keys != nullptr)
        signing.keys->PrivateTransform(signing.signIndex, digest, signature);
    else if (signing.signType == 3 || signing.signType == 4)
        fieldcipher::SessionMac(signing.signType, signing.macKey, digest, signature);
    TrailerRecord trailer;
    trailer.SetSignature(signature);
    trailer.Serialize();
    std::vector<uint8_t> frame;
    AppendTlv(frame, 0x00, header.GetBytes());
    AppendTlv(frame, 0x01, bodyBytes);
    AppendTlv(frame, 0x02, record.GetBytes());
    AppendTlv(frame, 0x03, trailer.GetBytes());
    return frame;
}

// Refusals have an empty body and no signature, even where the login is already known. That lets
// them be built at a point where no key has been settled yet, such as a frame that does not parse.
std::vector<uint8_t> Refuse(const std::string &code, uint16_t result, const std::string &text)
{
    TlvList empty;
    return BuildAnswer(code, empty, result, text, Signing{});
}

// The key index is picked anew for each answer and travels in the header, so the receiver can tell
// which public key verifies it.
Signing RsaSigning(const ServerKeys &keys)
{
    Signing s;
    s.signType = 1;
    s.signIndex = RandomKeyIndex();
    s.keys = &keys;
    return s;
}

// Answers on an authenticated login: the login's ENC type, signed with its MAC key.
Signing SessionSigning(const Login &login)
{
    Signing s;
    s.cipherType = login.encAlgorithm;
    s.cipherIndex = 255;
    s.signType = login.macAlgorithm;
    s.signIndex = 255;
    // A view of the login's key: the login must stay alive and unmoved until BuildAnswer has
    // returned.
    s.macKey = login.macKey;
    return s;
}

std::vector<uint8_t> UserRecordBytes(const Account &a)
{
    UserRecord r;
    r.SetName(a.name);
    r.SetSex(a.sex);
    r.SetCountry(a.country);
    r.SetPhone(a.phone);
    r.SetEmail(a.email);
    r.SetCompany(a.company);
    r.SetAddress(a.address);
    r.Serialize();
    return r.GetBytes();
}

// A visitor name: letters and digits only, so never "@", "&" or "|".
std::string RandomVisitorName()
{
    // Twelve random bytes give 24 hex digits, so a name is 31 characters long with the prefix.
    const std::vector<uint8_t> r = RandomVector(12);
    return "visitor" + ToHex(r);
}

// Whole seconds, the unit of a login's created and expires.
int64_t Now()
{
    return int64_t(std::time(nullptr));
}

} // namespace

// The state of one request. ParseRequest fills the header, the raw parts and the trailer; body is
// parsed later, because the decipherer it needs depends on the code or on the login. headerRaw and
// bodyRaw keep the bytes as received, since the MAC is checked over them and not over a fresh
// serialisation.
struct RequestHandler::Request
{
    MessageHeader header;
    std::vector<uint8_t> headerRaw;
    std::vector<uint8_t> bodyRaw;
    std::vector<uint8_t> trailer;
    TlvList body;
    std::string peer;
};

RequestHandler::RequestHandler(AccountStore &store, const ServerKeys &keys, ReleaseInfo release)
    : m_store(store), m_keys(keys), m_release(std::move(release)), m_accounts(store)
{
}

// An empty function switches logging off, as Log tests it before calling.
void RequestHandler::SetLog(std::function<void(const std::string &line)> log)
{
    m_log = std::move(log);
}

// A frame that does not parse is logged as "ERR" even when its header could be read, though the
// refusal itself may then carry the real code.
std::vector<uint8_t> RequestHandler::Handle(const uint8_t *bytes, size_t length,
                                            const std::string &peer)
{
    Request request;
    request.peer = peer;
    std::vector<uint8_t> answer;
    if (!ParseRequest(bytes, length, request, answer)) {
        Log("ERR");
        return answer;
    }
    answer = Dispatch(request);
    Log(request.header.GetCode());
    return answer;
}

// Must follow directly on the answer it reports: another BuildAnswer on the same thread would
// replace the result printed here.
void RequestHandler::Log(const std::string &code) const
{
    if (m_log)
        m_log("request " + (code.empty() ? std::string("ERR") : code) + " result " +
              std::to_string(t_lastResult));
}

// Only splits the frame and proves nothing about its sender. On false, refusal holds the answer to
// send, under "ERR" until the header is parsed and under the request's own code after that.
// Elements 0x00, 0x01 and 0x03 are required; a result record (0x02) is not looked for in a
// request.
bool RequestHandler::ParseRequest(const uint8_t *bytes, size_t length, Request &request,
                                  std::vector<uint8_t> &refusal)
{
    TlvList frame;
    const TlvElement *header = nullptr, *body = nullptr, *trailer = nullptr;
    if (frame.Parse(bytes, length) == 0) {
        header = frame.Find(0x00);
        body = frame.Find(0x01);
        trailer = frame.Find(0x03);
    }
    if (header == nullptr || body == nullptr || trailer == nullptr) {
        refusal = Refuse("ERR", kResultMalformed, "Malformed frame");
        return false;
    }
    if (request.header.Parse(header->value.data(), header->value.size()) != 0) {
        refusal = Refuse("ERR", kResultMalformed, "Malformed header");
        return false;
    }
    TrailerRecord t;
    if (t.Parse(trailer->value.data(), trailer->value.size()) != 0) {
        refusal = Refuse(request.header.GetCode(), kResultMalformed, "Malformed trailer");
        return false;
    }
    // Copied, because the elements belong to the local frame and are gone when this method
    // returns.
    request.headerRaw = header->value;
    request.bodyRaw = body->value;
    request.trailer.assign(t.GetSignature().begin(), t.GetSignature().end());
    return true;
}

std::vector<uint8_t> RequestHandler::Dispatch(Request &request)
{
    const std::string &code = request.header.GetCode();
    if (code == "SSI" || code == "VIG" || code == "VLO" || code == "SULO" || code == "GLVI" ||
        code == "GSCC" || code == "SUSU" || code == "SUNR" || code == "SUPR") {
        // Fields enciphered to one of the server's keys (or in clear, cipher type 0).
        const int index =
            request.header.GetCipherType() == 1 ? request.header.GetCipherKeyIndex() : 0;
        // The body is given this object's address, so it has to live through the parse below.
        RequestDecipherer rsa(m_keys, index);
        if (request.header.GetCipherType() == 1)
            request.body.SetOwners(nullptr, &rsa);
        if (request.body.Parse(request.bodyRaw) != 0)
            return Refuse(code, kResultMalformed, "Malformed body");
        if (code == "SSI")
            return SignIn(request);
        if (code == "VIG")
            return VisitorGenerate(request);
        if (code == "GLVI")
            return Version(request);
        // What remains here is VLO, SULO or one of GSCC, SUSU, SUNR and SUPR. A code added to the
        // list above without its own test would also end up in OpenAccountRequest.
        if (code != "VLO" && code != "SULO")
            return OpenAccountRequest(request);
        return LoginOn(request, code == "SULO");
    }
    // From here on a request needs an existing login, and its body stays unparsed until
    // Authenticate has proved it. The two flags are user (login kind 2 instead of 1) and logOff.
    if (code == "VSI")
        return Authenticated(request, false, false);
    if (code == "SUSI")
        return Authenticated(request, true, false);
    if (code == "VLOF")
        return Authenticated(request, false, true);
    if (code == "SULOF")
        return Authenticated(request, true, true);
    if (code == "RCCG" || code == "RCLSC")
        return ConnectCodeRequest(request, code == "RCCG");
    if (code == "GUCC" || code == "SUDIM" || code == "SUPM")
        return UserAccountRequest(request);
    return Refuse(code, kResultUnsupported, "Unsupported message");
}

// Hands the client the public key for its later requests: type, index, modulus and exponent. The
// client names that index as the cipher key index in its header, and Dispatch uses it to choose
// the private key.
std::vector<uint8_t> RequestHandler::SignIn(Request &)
{
    const int index = m_keys.AssignedIndex();
    const RsaPublicPart key = m_keys.Public(index);
    if (key.modulus.empty())
        return Refuse("SSI", kResultInternal, "No key to assign");
    const uint8_t type = 1, idx = uint8_t(index);
    std::vector<uint8_t> record;
    AppendTlv(record, 0x01, {&type, 1});
    AppendTlv(record, 0x02, {&idx, 1});
    AppendTlv(record, 0x03, key.modulus);
    AppendTlv(record, 0x04, key.exponent);
    TlvList body;
    body.AddElement(0x3008, record);
    if (!m_release.signInTexts.empty())
        body.AddElement(0x3026, TextBytes(m_release.signInTexts));
    return BuildAnswer("SSI", body, kResultOk, "", RsaSigning(m_keys));
}

// The random digest takes the place of a password digest: the visitor presents it later with
// "VLO". The store receives only its hash, so this answer is the one place where the client can
// get it. The visitor is stored first, so that no name is handed out that the store refused.
std::vector<uint8_t> RequestHandler::VisitorGenerate(Request &)
{
    Visitor visitor;
    visitor.name = RandomVisitorName();
    std::vector<uint8_t> digest = RandomVector(20);
    visitor.passwordHash = HashPasswordDigest(digest);
    if (visitor.passwordHash.empty() || !m_store.AddVisitor(visitor))
        return Refuse("VIG", kResultInternal, "Visitor not stored");
    LoginInfoRecord record;
    record.SetName(visitor.name);
    record.SetPasswordDigest(digest);
    record.Serialize();
    SecureWipe(digest.data(), digest.size());
    TlvList body;
    body.AddElement(0x300A, record.GetBytes());
    return BuildAnswer("VIG", body, kResultOk, "", RsaSigning(m_keys));
}

// Opens a login for an account ("SULO") or a visitor ("VLO"). The client sends its name or e-mail,
// a password digest and a fresh 32-byte key; it gets back three new session keys enciphered under
// that fresh key, and an authorisation code. The checks run in order: form, failure limits,
// password, store. No key leaves before the login is stored.
std::vector<uint8_t> RequestHandler::LoginOn(Request &request, bool user)
{
    const std::string code = user ? "SULO" : "VLO";
    const TlvElement *loginField = request.body.Find(0x300A);
    const TlvElement *keyField = request.body.Find(0x300B);
    if (loginField == nullptr || keyField == nullptr || loginField->value.empty() ||
        keyField->value.empty())
        return Refuse(code, kResultMalformed, "Login data absent");
    LoginInfoRecord login;
    SessionKeyBlock fresh;
    if (login.Parse(loginField->value.data(), loginField->value.size()) != 0 ||
        !login.HasPasswordDigest() ||
        fresh.Parse(keyField->value.data(), keyField->value.size()) != 0 ||
        fresh.GetKey(0).size() != 32)
        return Refuse(code, kResultMalformed, "Login data absent");

    std::optional<Account> account;
    if (user)
        account = !login.GetName().empty() ? m_store.FindAccountByName(login.GetName())
                                           : m_store.FindAccountByEmail(login.GetEmail());
    // Too many failures for the account (by name or e-mail alike), the identity or the peer:
    // refused before the password is looked at.
    const std::string target = account                    ? account->name
                               : !login.GetName().empty() ? login.GetName()
                                                          : login.GetEmail();
    const Caller caller = CallerOf(request);
    if (!m_accounts.LoginAllowed(target, caller))
        return Refuse(code, kResultTooMany, "Too many failed logins, please try again later");
    std::string name;
    bool matches = false;
    if (account) {
        name = account->name;
        matches = m_accounts.PasswordMatches(*account, login.GetPasswordDigest());
    } else if (!user) {
        if (const auto visitor = m_store.FindVisitor(login.GetName())) {
            name = visitor->name;
            matches = VerifyPasswordDigest(visitor->passwordHash, login.GetPasswordDigest());
        }
    }
    // An unknown name is counted and answered exactly like a wrong password, so the answer does
    // not tell whether the name exists.
    if (name.empty() || !matches) {
        m_accounts.LoginFailed(target, caller);
        return Refuse(code, kResultLoginFailed, "Login failed");
    }

    Login l;
    l.kind = user ? 2 : 1;
    l.name = name;
    l.encKey = RandomVector(32);
    l.macKey = RandomVector(32);
    l.tokenKey = RandomVector(32);
    l.authCode = ToHex(RandomVector(16));
    l.created = Now();
    // A visitor's login gets 0, which stands for no expiry, as the test on a bound login in
    // Authenticate shows.
    l.expires = user ? l.created + kUserLoginSeconds : 0;
    if (m_store.AddLogin(l) == 0)
        return Refuse(code, kResultInternal, "Login not stored");

    // Each key AES-256-CBC under the client's fresh key, zero IV, unpadded (32 bytes each).
    const AES aes(fresh.GetKey(0));
    const uint8_t zeroIv[16] = {};
    SessionKeyBlock answer;
    answer.SetKeyAt(0, aes.CbcCrypt(0, l.encKey, {zeroIv, 16}, 2), l.encAlgorithm);
    answer.SetKeyAt(1, aes.CbcCrypt(0, l.macKey, {zeroIv, 16}, 2), l.macAlgorithm);
    answer.SetKeyAt(2, aes.CbcCrypt(0, l.tokenKey, {zeroIv, 16}, 2), l.tokenAlgorithm);
    answer.Serialize();
    TlvList body;
    body.AddElement(0x300B, answer.GetBytes());
    body.AddElement(0x3024, TextBytes(l.authCode));
    // For a user, name is filled only from account, so account is known to be set once the check
    // on name has passed.
    if (user)
        body.AddElement(0x3010, UserRecordBytes(*account));
    // Wiped only after the store and the answer have taken the keys; nothing below may use them.
    // The answer is signed with a server key, as the client learns its MAC key only from this very
    // answer.
    for (auto *k : {&l.encKey, &l.macKey, &l.tokenKey})
        SecureWipe(k->data(), k->size());
    // Comes after the login is stored, so a failed login cannot change which connect codes are
    // enabled.
    ApplyEnabledCodes(request, l.kind, l.name);
    return BuildAnswer(code, body, kResultOk, "", RsaSigning(m_keys));
}

// Returns false the first time a login presents this id and token, and true on each repeat while
// the entry is held. m_seen answers the lookup and m_seenOrder remembers the order of arrival.
// With 100,000 entries held, one more makes 100,001 and the oldest leaves both. A repeat does not
// renew its entry's place.
bool RequestHandler::SeenBefore(int64_t login, const std::array<uint8_t, 9> &id,
                                const std::string &token)
{
    const std::string key = std::to_string(login) + ":" + ToHex(id) + ":" + token;
    std::lock_guard lock(m_replayMutex);
    // Lookup and insertion are one step under the lock, so of two threads bringing the same
    // request only one gets false.
    if (!m_seen.insert(key).second)
        return true;
    m_seenOrder.push_back(key);
    if (m_seenOrder.size() > kReplayCacheSize) {
        m_seen.erase(m_seenOrder.front());
        m_seenOrder.pop_front();
    }
    return false;
}

// Proves a request in a fixed order: mode and name, token, algorithms, MAC, replay, and last the
// body. On nullopt, refusal holds the answer to send; on success request.body is deciphered and
// parsed, which the callers rely on when they look up fields. The login is returned by value, so
// its keys stay usable after the store has deleted it.
std::optional<Login> RequestHandler::Authenticate(Request &request, int kind,
                                                  std::vector<uint8_t> &refusal, const Login *bound)
{
    const std::string &code = request.header.GetCode();
    const SessionCredential &credential = request.header.Credential();
    if (credential.GetMode() != kind || credential.GetName().empty()) {
        refusal = Refuse(code, kResultUnknownLogin, "Unknown login");
        return std::nullopt;
    }
    const std::vector<uint8_t> token = FromHex(credential.GetTokenText());
    const std::array<uint8_t, 9> &id = request.header.GetId();

    // Find the login by name and token; every candidate is compared in constant time.
    std::optional<Login> found;
    // A line's pings are checked against the login the line is bound to, without the store.
    std::vector<Login> candidates;
    // The bound login has to fit kind and name, and its expiry is tested here because the store is
    // not asked. If it does not fit, the search goes to the store as if no login had been bound.
    if (bound != nullptr && bound->kind == kind && bound->name == credential.GetName() &&
        (bound->expires == 0 || bound->expires > Now()))
        candidates.push_back(*bound);
    else
        candidates = m_store.FindLogins(kind, credential.GetName(), Now());
    for (Login &candidate : candidates) {
        std::vector<uint8_t> expected;
        // The token is a MAC over the 9-byte message id under the login's token key, so it changes
        // with the id and proves the key without carrying it. Token algorithm 1 selects MAC type
        // 3, any other value type 4.
        const uint8_t type = candidate.tokenAlgorithm == 1 ? 3 : 4;
        if (fieldcipher::SessionMac(type, candidate.tokenKey, id, expected) != 0)
            continue;
        // The sizes are compared first because ConstantTimeEqual gets a single length for both
        // buffers.
        const bool match = expected.size() == token.size() &&
                           ConstantTimeEqual(expected.data(), token.data(), token.size());
        // There is no break: the remaining candidates are still checked, and the first match is
        // kept. Moving it out is harmless to the loop, which does not come back to that element.
        if (match && !found)
            found = std::move(candidate);
    }
    if (!found) {
        refusal = Refuse(code, kResultUnknownLogin, "Unknown login");
        return std::nullopt;
    }
    const Login &login = *found;
    // The header must name exactly the algorithms fixed at login; a request cannot choose others
    // for itself.
    if (request.header.GetSignType() != login.macAlgorithm ||
        request.header.GetCipherType() != login.encAlgorithm) {
        refusal = Refuse(code, kResultRefused, "Unsupported security");
        return std::nullopt;
    }
    const auto digest = Sha1Of({request.headerRaw, request.bodyRaw});
    if (VerifySessionMac(login.macAlgorithm, login.macKey, digest, request.trailer) != 0) {
        refusal = Refuse(code, kResultMismatch, "MAC mismatch");
        return std::nullopt;
    }
    // Checked after the MAC, so that only proven requests enter the cache. Otherwise a request
    // with a bad MAC could use up the id of a genuine one or push older entries out.
    if (SeenBefore(login.id, id, credential.GetTokenText())) {
        refusal = Refuse(code, kResultRefused, "Repeated request");
        return std::nullopt;
    }
    // Deciphering waits until the MAC is proved, so the session cipher and the body parser work
    // only on bytes from the holder of the login's keys.
    RequestDecipherer session(login.encAlgorithm, login.encKey);
    request.body.SetOwners(nullptr, &session);
    if (request.body.Parse(request.bodyRaw) != 0) {
        refusal = Refuse(code, kResultMalformed, "Malformed body");
        return std::nullopt;
    }
    return found;
}

// The code is looked for under 0x3024 and, only if that is absent, under 0xB024; a wrong value in
// the first is not retried with the second. A missing code counts as a mismatch. It needs the
// parsed body, so Authenticate has to come first.
bool RequestHandler::AuthCodeMatches(const Request &request, const Login &login)
{
    const TlvElement *auth = request.body.Find(0x3024);
    if (auth == nullptr)
        auth = request.body.Find(0xB024);
    return auth != nullptr && auth->value.size() == login.authCode.size() &&
           ConstantTimeEqual(auth->value.data(), TextBytes(login.authCode).data(),
                             login.authCode.size());
}

// Serves four codes: "VSI" and "SUSI" resume a login and return its authorisation code, while
// "VLOF" and "SULOF" end it. Ending one takes the authorisation code on top of token and MAC.
std::vector<uint8_t> RequestHandler::Authenticated(Request &request, bool user, bool logOff)
{
    const std::string &code = request.header.GetCode();
    std::vector<uint8_t> refusal;
    const std::optional<Login> found = Authenticate(request, user ? 2 : 1, refusal);
    if (!found)
        return refusal;
    const Login &login = *found;
    TlvList body;
    if (logOff) {
        if (!AuthCodeMatches(request, login))
            return Refuse(code, kResultRefused, "Authorisation code mismatch");
        // The login goes from the store before the hook hears of it. The answer can still be
        // signed, because found is a copy that keeps the keys.
        m_store.DeleteLogin(login.id);
        if (m_loginEnded)
            m_loginEnded(login.id);
        return BuildAnswer(code, body, kResultOk, "", SessionSigning(login));
    }
    body.AddElement(0x3024, TextBytes(login.authCode));
    if (user) {
        // A login whose account can no longer be found is answered as unknown instead of with an
        // empty user record.
        const auto account = m_store.FindAccountByName(login.name);
        if (!account)
            return Refuse(code, kResultUnknownLogin, "Unknown login");
        body.AddElement(0x3010, UserRecordBytes(*account));
    }
    ApplyEnabledCodes(request, login.kind, login.name);
    return BuildAnswer(code, body, kResultOk, "", SessionSigning(login));
}

// Without field 0x3025 nothing changes; with the field present but empty, the store is given an
// empty list. Empty parts are skipped, so "1000000001||1000000002" yields two codes.
void RequestHandler::ApplyEnabledCodes(const Request &request, int kind, const std::string &owner)
{
    const TlvElement *list = request.body.Find(0x3025);
    if (list == nullptr)
        return;
    std::vector<std::string> fields, enabled;
    SplitString(std::string(list->value.begin(), list->value.end()), "|", fields);
    for (std::string &field : fields)
        if (!field.empty())
            enabled.push_back(std::move(field));
    m_store.SetEnabledConnectCodes(kind, owner, enabled);
}

// Reads the parsed body, so it may be called only after the parse. Without field 0x3000 the
// identity stays empty and the peer alone is filled in.
Caller RequestHandler::CallerOf(const Request &request)
{
    Caller caller;
    if (const TlvElement *identity = request.body.Find(0x3000))
        caller.identity.assign(identity->value.begin(), identity->value.end());
    caller.peer = request.peer;
    return caller;
}

namespace {

// An absent field and an empty one both give an empty string; use Find where the difference
// matters.
std::string FieldText(const TlvList &body, uint32_t id)
{
    const TlvElement *e = body.Find(id);
    return e ? std::string(e->value.begin(), e->value.end()) : std::string();
}

// The kind byte of a check-code request, or 0.
int CheckCodeKind(const TlvList &body)
{
    const TlvElement *kind = body.Find(0x300D);
    // A value longer than one byte counts as 0 as well. The callers accept only 1 or 3, so 0 is
    // always refused there.
    return kind != nullptr && kind->value.size() == 1 ? kind->value[0] : 0;
}

} // namespace

// Serves the account requests that come without a login. The decision and its wording come from
// m_accounts as an outcome; a success is signed with a server key, since there is no session MAC
// key to use.
std::vector<uint8_t> RequestHandler::OpenAccountRequest(Request &request)
{
    const std::string &code = request.header.GetCode();
    const Caller caller = CallerOf(request);
    AccountOutcome outcome;
    if (code == "GSCC") {
        // Sign-up codes only: the kind-3 code belongs to a logged-in account ("GUCC").
        const int kind = CheckCodeKind(request.body);
        if (kind != 1)
            return Refuse(code, kResultInvalid, "Check code kind unsupported");
        outcome = m_accounts.MailCheckCode(kind, "", FieldText(request.body, 0x300E), caller);
    } else if (code == "SUSU") {
        const TlvElement *record = request.body.Find(0x3009);
        if (record == nullptr || record->value.empty())
            return Refuse(code, kResultMalformed, "Sign up data absent");
        outcome = m_accounts.SignUp(record->value, FieldText(request.body, 0x300C));
    } else if (code == "SUNR") {
        outcome = m_accounts.RetrieveName(FieldText(request.body, 0x300E), caller);
    } else {
        outcome = m_accounts.ResetPassword(FieldText(request.body, 0x3013), caller);
    }
    if (outcome.result != kResultOk)
        return Refuse(code, outcome.result, outcome.text);
    TlvList body;
    return BuildAnswer(code, body, kResultOk, "", RsaSigning(m_keys));
}

std::vector<uint8_t> RequestHandler::UserAccountRequest(Request &request)
{
    const std::string &code = request.header.GetCode();
    // Tested before Authenticate, so a visitor's login gets this explanation; Authenticate would
    // only answer that the login is unknown.
    if (request.header.Credential().GetMode() != 2)
        return Refuse(code, kResultRefused,
                      "Please login on as a developer member to change account data");
    std::vector<uint8_t> refusal;
    const std::optional<Login> login = Authenticate(request, 2, refusal);
    if (!login)
        return refusal;
    AccountOutcome outcome;
    TlvList body;
    if (code == "GUCC") {
        const int kind = CheckCodeKind(request.body);
        if (kind != 3)
            return Refuse(code, kResultInvalid, "Check code kind unsupported");
        outcome = m_accounts.MailCheckCode(kind, login->name, FieldText(request.body, 0x300E),
                                           CallerOf(request));
    } else if (code == "SUDIM") {
        const TlvElement *record = request.body.Find(0x3010);
        const TlvElement *checkCode = request.body.Find(0x300C);
        if (record == nullptr || record->value.empty())
            return Refuse(code, kResultMalformed, "User data absent");
        std::optional<std::string> given;
        // An absent check code stays nullopt while an empty one becomes an empty string, so
        // ModifyData can tell the two apart.
        if (checkCode != nullptr)
            given.emplace(checkCode->value.begin(), checkCode->value.end());
        outcome = m_accounts.ModifyData(login->name, record->value, given);
        // The record sent back is built from the account in the outcome, not echoed from the
        // request. It is read only on success, when the outcome must hold an account.
        if (outcome.result == kResultOk)
            body.AddElement(0x3010, UserRecordBytes(*outcome.account));
    } else {
        const TlvElement *oldDigest = request.body.Find(0x3011);
        const TlvElement *newDigest = request.body.Find(0x3012);
        if (oldDigest == nullptr || newDigest == nullptr)
            return Refuse(code, kResultMalformed, "Password data absent");
        outcome = m_accounts.ModifyPassword(login->name, oldDigest->value, newDigest->value);
        if (outcome.result == kResultOk) {
            // The answer is signed with this login's keys before the login goes with the rest.
            std::vector<uint8_t> answer =
                BuildAnswer(code, body, kResultOk, "", SessionSigning(*login));
            if (m_accountLogOut)
                m_accountLogOut(login->name, login->id,
                                "The password of this account was changed, please login on "
                                "afresh");
            // Deletes all kind-2 logins under this name, the requesting one included, so the
            // client has to log on again after this answer.
            m_store.DeleteLogins(2, login->name);
            return answer;
        }
    }
    if (outcome.result != kResultOk)
        return Refuse(code, outcome.result, outcome.text);
    return BuildAnswer(code, body, kResultOk, "", SessionSigning(*login));
}

// "RCCG" draws a new connect code for a named reader, and "RCLSC" hands in the list of enabled
// codes. Both act for the authenticated login's kind and name, not for an owner named in the body.
std::vector<uint8_t> RequestHandler::ConnectCodeRequest(Request &request, bool generate)
{
    const std::string &code = request.header.GetCode();
    // Any mode other than 2 is tried as 1, and Authenticate compares the mode again, so an unknown
    // mode is refused there.
    const int kind = request.header.Credential().GetMode() == 2 ? 2 : 1;
    std::vector<uint8_t> refusal;
    const std::optional<Login> login = Authenticate(request, kind, refusal);
    if (!login)
        return refusal;
    TlvList body;
    if (!generate) {
        // ApplyEnabledCodes does nothing when the list is absent, which is right for a login but
        // would make this request succeed without effect.
        if (request.body.Find(0x3025) == nullptr)
            return Refuse(code, kResultMalformed, "Connect code list absent");
        ApplyEnabledCodes(request, login->kind, login->name);
        return BuildAnswer(code, body, kResultOk, "", SessionSigning(*login));
    }
    const TlvElement *reader = request.body.Find(0x3014);
    // A reader name must have 1 to 199 bytes.
    if (reader == nullptr || reader->value.empty() || reader->value.size() > 199)
        return Refuse(code, kResultMalformed, "Reader name absent");
    ConnectCode connect;
    connect.kind = login->kind;
    connect.owner = login->name;
    connect.reader.assign(reader->value.begin(), reader->value.end());
    connect.created = Now();
    // "1" and nine random digits; a code already handed out is drawn again.
    for (int attempt = 0; attempt < 16; ++attempt) {
        // Starts over on each attempt, since a refused try leaves ten characters behind. Each
        // random byte gives one digit: 137 % 10 is 7, so '7'.
        connect.code = "1";
        for (const uint8_t b : RandomVector(9))
            connect.code += char('0' + b % 10);
        // Any refusal by the store leads to another draw; after 16 of them the request ends with
        // an internal error.
        if (m_store.AddConnectCode(connect)) {
            body.AddElement(0x3015, TextBytes(connect.code));
            return BuildAnswer(code, body, kResultOk, "", SessionSigning(*login));
        }
    }
    return Refuse(code, kResultInternal, "Connect code not stored");
}

RequestHandler::LineRequest RequestHandler::HandleLine(const uint8_t *bytes, size_t length,
                                                       const Login *bound)
{
    LineRequest out;
    Request request;
    if (!ParseRequest(bytes, length, request, out.answer)) {
        Log("ERR");
        return out;
    }
    out.code = request.header.GetCode();
    const int kind = request.header.Credential().GetMode();
    if (out.code != "SULO" && out.code != "SUPOP") {
        out.answer = Refuse(out.code, kResultUnsupported, "Unsupported message");
    } else if (auto login = Authenticate(request, kind == 2 ? 2 : 1, out.answer,
                                         out.code == "SUPOP" ? bound : nullptr)) {
        if (!AuthCodeMatches(request, *login)) {
            out.answer = Refuse(out.code, kResultRefused, "Authorisation code mismatch");
        } else {
            TlvList body;
            // Only the opening answer carries the timing, as decimal text in milliseconds: 30000
            // goes out as the five characters "30000".
            if (out.code == "SULO") {
                body.AddElement(0x3021, TextBytes(std::to_string(m_lineTiming.intervalMs)));
                body.AddElement(0x3022, TextBytes(std::to_string(m_lineTiming.timeoutMs)));
            }
            // Has to come before the move below, since the signing reads the login's MAC key
            // through a view.
            out.answer = BuildAnswer(out.code, body, kResultOk, "", SessionSigning(*login));
            out.login = std::move(login);
        }
    }
    Log(out.code);
    return out;
}

std::vector<uint8_t> RequestHandler::RefuseLine(const std::string &code, const std::string &text)
{
    return Refuse(code, kResultRefused, text);
}

// A message the server sends unasked, so it is signed with the recipient's own MAC key and carries
// its authorisation code beside the reason. It is not logged here.
std::vector<uint8_t> RequestHandler::LineOffNotice(const Login &login, const std::string &reason)
{
    TlvList body;
    body.AddElement(0x3024, TextBytes(login.authCode));
    body.AddElement(0x3023, TextBytes(reason));
    return BuildAnswer("SULOFN", body, kResultOk, "", SessionSigning(login));
}

std::vector<uint8_t> RequestHandler::Version(Request &)
{
    // Most significant byte first: 258 becomes 00 00 01 02. Going through uint32_t keeps the bit
    // pattern of a negative number.
    auto be32 = [](int32_t v) {
        const auto u = uint32_t(v);
        return std::vector<uint8_t>{uint8_t(u >> 24), uint8_t(u >> 16), uint8_t(u >> 8),
                                    uint8_t(u)};
    };
    std::string digits = m_release.date;
    // Filled with zeros or cut to 14 digits, so FromHex packs two digits to a byte into seven
    // bytes; a date of eight digits ends in three zero bytes.
    digits.resize(14, '0');
    const uint8_t version[2] = {m_release.major, m_release.minor};
    TlvList body;
    body.AddElement(0x3001, version);
    body.AddElement(0x3002, be32(m_release.firstNumber));
    body.AddElement(0x3003, be32(m_release.secondNumber));
    body.AddElement(0x3004, m_release.kitDigest);
    body.AddElement(0x3005, TextBytes(m_release.notes));
    body.AddElement(0x0101, FromHex(digits));
    return BuildAnswer("GLVI", body, kResultOk, "", Signing{});
}
