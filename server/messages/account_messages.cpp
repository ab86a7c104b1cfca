/*
 * Builds and sends the account requests, one exchange per object. Each Request first checks the
 * sizes it is responsible for and returns 2 while the body is still empty, then adds its fields
 * and hands over to Execute, whose code it returns. The two check-code requests have different
 * base classes and share one helper for their body. Only the data change reads an answer field
 * here: ParseAnswerFields keeps the returned record in the object, and Request publishes it to the
 * global credential after Execute has returned 0.
 */
#include "server/messages/account_messages.h"

#include "server/wire/session_credential.h"

namespace {

constexpr const char *kVersion = "0.1";
// Every text sent travels in a 100-byte field with its terminator.
constexpr size_t kMaxText = 99;

// The view borrows the string's bytes and leaves out the terminator, so the string must stay alive
// and unchanged while the view is in use.
std::span<const uint8_t> TextBytes(const std::string &s)
{
    return {reinterpret_cast<const uint8_t *>(s.data()), s.size()};
}

// Counts bytes, not characters: 99 bytes pass because the terminator makes 100, while 100 bytes
// are refused. An empty text passes.
bool Fits(const std::string &text)
{
    return text.size() <= kMaxText;
}

// The body of both check-code rows; false when the address does not fit its field.
bool AddCheckCodeBody(ReqBase &request, const ClientIdentityBlock &identity,
                      const std::string &email, uint8_t kind)
{
    // Tested before the first AddBody, so a refused address leaves no half-built body in the
    // request.
    if (!Fits(email))
        return false;
    request.AddBody(0x3000, identity.GetBytes());
    request.AddBody(0x300E, TextBytes(email));
    request.AddBody(0x300D, {&kind, 1});
    return true;
}

} // namespace

// ---- SysUserNameRetrieve, SysUserPasswordReset -------------------------------------------------

SysUserNameRetrieve::SysUserNameRetrieve() : AssignSecured("SUNR", kVersion)
{
}

int SysUserNameRetrieve::Request(const ClientIdentityBlock &identity, const std::string &email)
{
    if (!Fits(email))
        return 2;
    AddBody(0xB000, identity.GetBytes());
    AddBody(0xB00E, TextBytes(email));
    return Execute();
}

SysUserPasswordReset::SysUserPasswordReset() : AssignSecured("SUPR", kVersion)
{
}

int SysUserPasswordReset::Request(const ClientIdentityBlock &identity, const std::string &name)
{
    if (!Fits(name))
        return 2;
    AddBody(0xB000, identity.GetBytes());
    AddBody(0xB013, TextBytes(name));
    return Execute();
}

// ---- SysUserPasswordModify ---------------------------------------------------------------------

SysUserPasswordModify::SysUserPasswordModify() : AuthentictedReq("SUPM", kVersion)
{
}

int SysUserPasswordModify::Request(const ClientIdentityBlock &identity,
                                   std::span<const uint8_t> oldDigest,
                                   std::span<const uint8_t> newDigest)
{
    // The digests are checked for length only; two equal digests are sent like any others.
    if (oldDigest.size() != 20 || newDigest.size() != 20)
        return 2;
    AddBody(0xB000, identity.GetBytes());
    AddBody(0xB011, oldDigest);
    AddBody(0xB012, newDigest);
    return Execute();
}

// ---- SysUserSignUp -----------------------------------------------------------------------------

SysUserSignUp::SysUserSignUp() : AssignSecured("SUSU", kVersion)
{
}

int SysUserSignUp::Request(const ClientIdentityBlock &identity,
                           std::span<const uint8_t> signUpRecord, const std::string &checkCode)
{
    if (!Fits(checkCode))
        return 2;
    // The sign-up record goes out as the caller serialised it; only the check code is measured
    // here.
    AddBody(0xB000, identity.GetBytes());
    AddBody(0xB009, signUpRecord);
    AddBody(0x300C, TextBytes(checkCode));
    return Execute();
}

// ---- SysUserDataInfoModify ---------------------------------------------------------------------

SysUserDataInfoModify::SysUserDataInfoModify() : AuthentictedReq("SUDIM", kVersion)
{
}

int SysUserDataInfoModify::Request(const ClientIdentityBlock &identity,
                                   std::span<const uint8_t> userRecord,
                                   const std::optional<std::string> &checkCode)
{
    if (checkCode && !Fits(*checkCode))
        return 2;
    AddBody(0xB000, identity.GetBytes());
    AddBody(0xB010, userRecord);
    // No value leaves the field out altogether, whereas an empty string still adds an empty field.
    if (checkCode)
        AddBody(0x300C, TextBytes(*checkCode));
    if (const int rc = Execute(); rc != 0)
        return rc;
    // Reached only after success, so a failed change leaves the credential's user record as it
    // was. The record stored is the one the server answered, not the one sent.
    UpdateGlobalCredential([&](SessionCredential &c) { c.SetUserRecord(m_record); });
    return 0;
}

int SysUserDataInfoModify::ParseAnswerFields()
{
    const TlvElement *field = FindAnswerField(0x3010);
    if (field == nullptr || field->value.empty())
        return 2;
    // Every parse failure is folded into 2, the same code as for an absent or empty field.
    return m_record.Parse(field->value.data(), field->value.size()) == 0 ? 0 : 2;
}

// ---- GenSysCheckCode, GenUserCheckCode ---------------------------------------------------------

GenSysCheckCode::GenSysCheckCode() : AssignSecured("GSCC", kVersion)
{
}

int GenSysCheckCode::Request(const ClientIdentityBlock &identity, const std::string &email,
                             uint8_t kind)
{
    // An address that does not fit gives 2 without Execute being called.
    return AddCheckCodeBody(*this, identity, email, kind) ? Execute() : 2;
}

GenUserCheckCode::GenUserCheckCode() : AuthentictedReq("GUCC", kVersion)
{
}

int GenUserCheckCode::Request(const ClientIdentityBlock &identity, const std::string &email,
                              uint8_t kind)
{
    return AddCheckCodeBody(*this, identity, email, kind) ? Execute() : 2;
}
