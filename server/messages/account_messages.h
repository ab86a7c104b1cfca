#pragma once
// The account rows of the message catalogue: sign-up, check codes mailed to an e-mail address,
// the account's data change, the password change, and the recovery of a forgotten password or
// account name. Each object serves one request; Request returns the base's code (0 success, 4
// network failure, 6 the server refused with a result text, see message_bases.h) and the server's
// text is ReqBase::GetResultText.
//
// Texts sent travel in fields of 100 bytes with the terminator: a name, e-mail address or check
// code longer than 99 bytes is refused with 2 before anything is sent, never cut. Digests are 20
// bytes (else 2). Callers choose the credential (ReqBase::SetCredential, normally the global one)
// before Request; the authenticated rows need the credential of a logged-in system user.
//
// Which rows need what:
// - "GSCC" (kind 1, sign-up) may be the first request of a run: without an assigned server key it
//   goes in clear (cipher type 0); none of its fields is enciphered.
// - "SUSU", "SUNR", "SUPR" carry an enciphered field and need the key of the system sign-in
//   ("SSI"); without it they are refused with 5 before anything is sent. Run them through the
//   helpers of server/signin/account_requests.h, which sign the system in first when needed.
// - "GUCC" (kind 3), "SUDIM", "SUPM" are authenticated with the session keys of a user login.
//
// Check codes are six digits mailed by the server. Kind 1 is bound to the e-mail address that
// signs up, kind 3 to the logged-in account and the new e-mail address it moves to.

#include "server/wire/client_identity.h"
#include "server/wire/records.h"
#include "server/wire/security_variants.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

// Check-code kinds.
inline constexpr uint8_t kCheckCodeSignUp = 1;      // "GSCC": bound to the e-mail address
inline constexpr uint8_t kCheckCodeEmailChange = 3; // "GUCC": bound to account and new e-mail

// "SUNR": the e-mail address (0xB00E); the server mails the account name to it. The answer is the
// same whether or not an account has that address.
class SysUserNameRetrieve : public AssignSecured
{
public:
    SysUserNameRetrieve();
    int Request(const ClientIdentityBlock &identity, const std::string &email);
};

// "SUPR": the developer (account) name (0xB013); the server mails a temporary password to the
// account's address. The answer is the same whether or not the account exists.
class SysUserPasswordReset : public AssignSecured
{
public:
    SysUserPasswordReset();
    int Request(const ClientIdentityBlock &identity, const std::string &name);
};

// "SUPM": the SHA-1 digests of the old and the new password (0xB011, 0xB012). On success the
// server has ended every login of the account, this one included, and told the account's other
// installations ("SULOFN"); the caller logs this installation out.
class SysUserPasswordModify : public AuthentictedReq
{
public:
    SysUserPasswordModify();
    int Request(const ClientIdentityBlock &identity, std::span<const uint8_t> oldDigest,
                std::span<const uint8_t> newDigest);
};

// "SUSU": the serialised sign-up record (0xB009, SignUpInfoRecord::GetBytes) and the kind-1 check
// code mailed to its e-mail address (0x300C, in clear). Nothing changes on the client.
class SysUserSignUp : public AssignSecured
{
public:
    SysUserSignUp();
    int Request(const ClientIdentityBlock &identity, std::span<const uint8_t> signUpRecord,
                const std::string &checkCode);
};

// "SUDIM": the serialised user record (0xB010, UserRecord::GetBytes) and, only when given, the
// kind-3 check code (0x300C) that a new e-mail address needs. The server takes the account from
// the login (the record's name is not looked at) and answers the record it stored (0x3010), which
// on success becomes the global credential's user record and GetUserRecord.
class SysUserDataInfoModify : public AuthentictedReq
{
public:
    SysUserDataInfoModify();
    int Request(const ClientIdentityBlock &identity, std::span<const uint8_t> userRecord,
                const std::optional<std::string> &checkCode);
    const UserRecord &GetUserRecord() const { return m_record; }

protected:
    int ParseAnswerFields() override;

private:
    UserRecord m_record;
};

// "GSCC" (kind 1) and "GUCC" (kind 3): the identity record in clear (0x3000), the e-mail address
// (0x300E) and the kind (0x300D, one byte). The server mails a check code to the address.
class GenSysCheckCode : public AssignSecured
{
public:
    GenSysCheckCode();
    int Request(const ClientIdentityBlock &identity, const std::string &email, uint8_t kind);
};

class GenUserCheckCode : public AuthentictedReq
{
public:
    GenUserCheckCode();
    int Request(const ClientIdentityBlock &identity, const std::string &email, uint8_t kind);
};
