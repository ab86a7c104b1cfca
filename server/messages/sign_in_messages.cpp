/*
 * Carries out the sign-in exchanges and moves their results into the process-wide state. Each
 * Request adds its fields and calls Execute; ParseAnswerFields checks the answer and keeps the
 * values in the object, and Request applies them to the shared state only after Execute returns 0.
 * A login comes before a sign-in: VistorLoginOn obtains the session keys and installs them in the
 * login session, the credential and the security context, and VisitorSignIn then uses such keys
 * and sets the login state. The system-user classes reuse the visitor classes through a protected
 * constructor that takes the message code and, where it matters, a user flag.
 */
#include "server/messages/sign_in_messages.h"

#include "crypto/aes.h"
#include "server/messages/sign_in_state.h"
#include "server/session/login_session.h"
#include "util/hex.h"
#include "util/secure.h"

namespace {

constexpr const char *kVersion = "0.1";

// Borrows the string's bytes without copying; a temporary string passed here lives until the end
// of the full expression, which covers the AddBody call around it.
std::span<const uint8_t> TextBytes(const std::string &s)
{
    return {reinterpret_cast<const uint8_t *>(s.data()), s.size()};
}

// A required field: present and not empty.
const TlvElement *Required(const TlvElement *e)
{
    return e != nullptr && !e->value.empty() ? e : nullptr;
}

// Field 0x3024 as the authorisation code (at most 99 bytes); false when absent, empty or longer.
bool ReadAuthCode(const TlvElement *e, std::string &out)
{
    if (Required(e) == nullptr || e->value.size() > 99)
        return false;
    // The output is written only on success; on failure the caller's string keeps its old content.
    out.assign(e->value.begin(), e->value.end());
    return true;
}

// The answer's user record (0x3010, when user) and authorisation code (0x3024); 0 or 2.
int ReadUserAndAuthCode(const TlvElement *user, const TlvElement *code, bool wantUser,
                        UserRecord &record)
{
    // For a visitor the user field is not looked at, so its absence is no error and the record
    // stays untouched.
    if (wantUser) {
        user = Required(user);
        if (user == nullptr || record.Parse(user->value.data(), user->value.size()) != 0)
            return 2;
    }
    // The code is read here only to reject an answer without a usable one. The text is dropped,
    // and the Request methods read the field again once Execute has succeeded.
    std::string text;
    return ReadAuthCode(code, text) ? 0 : 2;
}

// Sign-in failure: nobody is signed in and the credential no longer claims a login.
void SignedOut()
{
    SetLoginState(0);
    UpdateGlobalCredential([](SessionCredential &c) { c.SetMode(0); });
}

} // namespace

// ---- SysSignIn ---------------------------------------------------------------------------------

SysSignIn::SysSignIn() : AppointSecured("SSI", kVersion)
{
}

int SysSignIn::Request(const ClientIdentityBlock &identity, std::span<const uint8_t> version)
{
    AddBody(0xB000, identity.GetBytes());
    AddBody(0x3001, version);
    const int rc = Execute();
    // An exchange that succeeds without yielding a key returns 0 and leaves the assigned server
    // key alone.
    if (rc != 0 || !m_key)
        return rc;
    // Only a verified answer may assign the key the next requests encipher to.
    const Key key = *m_key;
    UpdateSecurityContext(
        [&](SecurityContext &c) { c.SetAssignedServerKey(key.index, key.modulus, key.exponent); });
    return 0;
}

int SysSignIn::ParseAnswerFields()
{
    const TlvElement *record = Required(FindAnswerField(0x3008));
    if (record == nullptr)
        return 2;
    // The field's value is itself a list of elements, so it is parsed a second time to reach the
    // key's parts.
    TlvList list;
    if (list.Parse(record->value) != 0)
        return 2;
    const TlvElement *type = list.Find(0x01), *index = list.Find(0x02),
                     *modulus = Required(list.Find(0x03)), *exponent = Required(list.Find(0x04));
    // Accepts only a one-byte type equal to 1, a one-byte index, a modulus of 1 to 1024 bytes and
    // an exponent of 1 to 8 bytes. The null tests stand before the size tests because a missing
    // element has no value to measure.
    if (type == nullptr || type->value.size() != 1 || type->value[0] != 1 || index == nullptr ||
        index->value.size() != 1 || modulus == nullptr || exponent == nullptr ||
        modulus->value.size() > 1024 || exponent->value.size() > 8)
        return 2;
    m_key = Key{index->value[0], modulus->value, exponent->value};
    // Cleared first because the texts are optional: an answer without them, or without a bar,
    // leaves both empty and is still accepted.
    m_first.clear();
    m_second.clear();
    if (const TlvElement *texts = FindAnswerField(0x3026); texts && !texts->value.empty()) {
        if (texts->value.size() > 1023)
            return 2;
        const std::string all(texts->value.begin(), texts->value.end());
        // Splits at the first bar only: "a|b|c" gives "a" and "b|c".
        if (const size_t bar = all.find('|'); bar != std::string::npos) {
            m_first = all.substr(0, bar);
            m_second = all.substr(bar + 1);
        }
    }
    return 0;
}

// ---- VistorInfoGen -----------------------------------------------------------------------------

VistorInfoGen::VistorInfoGen() : AssignSecured("VIG", kVersion)
{
}

int VistorInfoGen::Request(const ClientIdentityBlock &identity, std::span<const uint8_t> version)
{
    AddBody(0xB000, identity.GetBytes());
    AddBody(0x3001, version);
    return Execute();
}

int VistorInfoGen::ParseAnswerFields()
{
    const TlvElement *field = Required(FindAnswerField(0x300A));
    if (field == nullptr || m_record.Parse(field->value.data(), field->value.size()) != 0)
        return 2;
    // A visitor needs both a name and a password digest to log in, so a record that parses but
    // lacks either one counts as a bad answer.
    return m_record.GetName().empty() || !m_record.HasPasswordDigest() ? 2 : 0;
}

// ---- VisitorSignIn, SysUserSignIn --------------------------------------------------------------

VisitorSignIn::VisitorSignIn() : VisitorSignIn("VSI", false)
{
}

// The flag decides whether a user record is required in the answer and which login state success
// sets.
VisitorSignIn::VisitorSignIn(std::string_view code, bool user)
    : AuthentictedReq(code, kVersion), m_user(user)
{
}

int VisitorSignIn::Request(const ClientIdentityBlock &identity)
{
    AddBody(0xB000, identity.GetBytes());
    AddBody(0xB025, TextBytes(GetConnectCodeListText()));
    const int rc = Execute();
    // Any failure, a network failure included, drops the login state and the credential's mode to
    // 0.
    if (rc != 0) {
        SignedOut();
        return rc;
    }
    std::string code;
    // The result can be ignored, since ParseAnswerFields has already refused an answer without a
    // valid code.
    ReadAuthCode(FindAnswerField(0x3024), code);
    // The code is stored before the state, so a thread that sees the state leave 0 also finds the
    // new code.
    SetAuthCode(code);
    SetLoginState(m_user ? 2 : 1);
    if (m_user)
        UpdateGlobalCredential([&](SessionCredential &c) { c.SetUserRecord(m_userRecord); });
    return 0;
}

int VisitorSignIn::ParseAnswerFields()
{
    return ReadUserAndAuthCode(FindAnswerField(0x3010), FindAnswerField(0x3024), m_user,
                               m_userRecord);
}

SysUserSignIn::SysUserSignIn() : VisitorSignIn("SUSI", true)
{
}

// ---- VistorLoginOn, SysUserLoginOn -------------------------------------------------------------

VistorLoginOn::VistorLoginOn() : VistorLoginOn("VLO", false)
{
}

VistorLoginOn::VistorLoginOn(std::string_view code, bool user)
    : AssignSecured(code, kVersion), m_user(user)
{
}

int VistorLoginOn::Request(const ClientIdentityBlock &identity, std::span<const uint8_t> version,
                           LoginInfoRecord &login)
{
    // This copy of the new session key is needed after the exchange, to decrypt the three keys of
    // the answer.
    std::vector<uint8_t> fresh;
    UpdateSecurityContext([&](SecurityContext &c) {
        c.GenerateSessionKey(256);
        fresh = c.sessionKey;
    });
    SessionKeyBlock request;
    request.SetKey(fresh, 6);
    request.Serialize();
    // The login record must be serialised before GetBytes is called below; a failure ends the
    // request before any field is added.
    if (const int rc = login.Serialize(); rc != 0)
        return rc;
    AddBody(0xB000, identity.GetBytes());
    AddBody(0x3001, version);
    AddBody(0xB00A, login.GetBytes());
    AddBody(0xB00B, request.GetBytes());
    AddBody(0xB025, TextBytes(GetConnectCodeListText()));
    // The block has served its purpose once its bytes are in the body, so its copy of the key is
    // cleared before the exchange.
    request.Clear();
    // Unlike a failed sign-in, a failed login leaves the login state and the credential's mode
    // alone.
    if (const int rc = Execute(); rc != 0) {
        SecureWipe(fresh.data(), fresh.size());
        return rc;
    }

    // Each key is AES-CBC under the fresh key with a zero IV; the whole length is kept.
    const AES aes(fresh.data(), int(fresh.size()));
    // The cipher object is built before this wipe and used after it, so it must not depend on the
    // buffer.
    SecureWipe(fresh.data(), fresh.size());
    const uint8_t zeroIv[16] = {};
    std::array<std::vector<uint8_t>, 3> keys;
    for (int i = 0; i < 3; ++i)
        keys[size_t(i)] = aes.CbcCrypt(1, m_answerKeys.GetKey(i), {zeroIv, 16}, 2);
    // Position decides the role: key 0 is for encryption, key 1 for the MAC and key 2 for the
    // token, each with the algorithm at the same position.
    LoginSession &session = GetLoginSession();
    session.SetEncKey(keys[0], m_answerKeys.GetAlgorithm(0));
    session.SetMacKey(keys[1], m_answerKeys.GetAlgorithm(1));
    session.SetTokenKey(keys[2], m_answerKeys.GetAlgorithm(2));
    // The visitor's name comes from the login session, which is saved with its new keys. The
    // system user's name comes from the answered record and must be put into the session first,
    // because the credential copies it from there; that branch does not call Save.
    if (!m_user) {
        session.Save();
        UpdateGlobalCredential([&](SessionCredential &c) {
            c.SetMode(1);
            c.SetName(session.GetName());
            c.SetTokenKey(session.GetTokenKey().Bytes(), uint8_t(session.GetTokenAlg()));
        });
    } else {
        session.SetName(m_userRecord.GetName());
        UpdateGlobalCredential([&](SessionCredential &c) {
            c.SetMode(2);
            c.SetName(session.GetName());
            c.SetTokenKey(session.GetTokenKey().Bytes(), uint8_t(session.GetTokenAlg()));
            c.SetUserRecord(m_userRecord);
        });
    }
    UpdateSecurityContext([&](SecurityContext &c) {
        // The MAC pair goes first here, the reverse of the order in which the answer's keys were
        // taken.
        c.InstallSessionKeys(uint8_t(session.GetMacAlg()), session.GetMacKey().Bytes(),
                             uint8_t(session.GetEncAlg()), session.GetEncKey().Bytes());
    });
    std::string code;
    ReadAuthCode(FindAnswerField(0x3024), code);
    SetAuthCode(code);
    for (auto &k : keys)
        SecureWipe(k.data(), k.size());
    return 0;
}

int VistorLoginOn::ParseAnswerFields()
{
    const TlvElement *keys = Required(FindAnswerField(0x300B));
    if (keys == nullptr || m_answerKeys.Parse(keys->value.data(), keys->value.size()) != 0)
        return 2;
    // All three keys must be present, so that Request never installs an incomplete set.
    for (int i = 0; i < 3; ++i)
        if (m_answerKeys.GetKey(i).empty())
            return 2;
    return ReadUserAndAuthCode(FindAnswerField(0x3010), FindAnswerField(0x3024), m_user,
                               m_userRecord);
}

SysUserLoginOn::SysUserLoginOn() : VistorLoginOn("SULO", true)
{
}

// ---- VisitorLoginOff, SysUserLoginOff ----------------------------------------------------------

VisitorLoginOff::VisitorLoginOff() : VisitorLoginOff("VLOF")
{
}

VisitorLoginOff::VisitorLoginOff(std::string_view code) : AuthentictedReq(code, kVersion)
{
}

int VisitorLoginOff::Request(const ClientIdentityBlock &identity)
{
    AddBody(0xB000, identity.GetBytes());
    // Sends back the code that the last login or sign-in stored. Neither the code nor the login
    // state is reset here, whatever the result.
    AddBody(0xB024, TextBytes(GetAuthCode()));
    return Execute();
}

SysUserLoginOff::SysUserLoginOff() : VisitorLoginOff("SULOF")
{
}

// ---- GetLastVerInfor ---------------------------------------------------------------------------

GetLastVerInfor::GetLastVerInfor() : NoSecurityReq("GLVI", kVersion)
{
}

int GetLastVerInfor::Request(const ClientIdentityBlock &identity)
{
    AddBody(0xB000, identity.GetBytes());
    return Execute();
}

int GetLastVerInfor::ParseAnswerFields()
{
    // Yields the field only when it has exactly the given size, which lets the code below index
    // its bytes without further checks.
    auto sized = [&](uint32_t id, size_t n) {
        const TlvElement *e = FindAnswerField(id);
        return e != nullptr && e->value.size() == n ? e : nullptr;
    };
    const TlvElement *version = sized(0x3001, 2), *first = sized(0x3002, 4),
                     *second = sized(0x3003, 4), *digest = sized(0x3004, 20),
                     *notes = FindAnswerField(0x3005), *date = sized(0x0101, 7);
    // Everything is checked before the first assignment, so a rejected answer leaves the version
    // record unchanged. The notes must be present but may be empty.
    if (!version || !first || !second || !digest || !notes || !date || notes->value.size() > 1023)
        return 2;
    // Big-endian: the bytes 00 00 01 02 give 258, and FF FF FF FF gives -1. The first three bytes
    // are widened to unsigned before shifting, so that a high top byte does not shift into a sign
    // bit.
    auto number = [](const TlvElement *e) {
        return int32_t(uint32_t(e->value[0]) << 24 | uint32_t(e->value[1]) << 16 |
                       uint32_t(e->value[2]) << 8 | e->value[3]);
    };
    m_version.major = version->value[0];
    m_version.minor = version->value[1];
    m_version.firstNumber = number(first);
    m_version.secondNumber = number(second);
    std::copy(digest->value.begin(), digest->value.end(), m_version.kitDigest.begin());
    m_version.releaseNotes.assign(notes->value.begin(), notes->value.end());
    // The seven bytes are kept as hexadecimal text and are not interpreted as a date.
    m_version.releaseTime = ToHex(date->value);
    return 0;
}
