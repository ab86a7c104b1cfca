#pragma once
// The sign-in rows of the message catalogue: installation sign-in, visitor generation, visitor and
// system-user sign-in, login-on and log-off, and the latest-version query. Each object serves one
// request; Request returns the base's code (0 success) and applies the side effects described at
// each class. A failed request changes nothing but what its class says; answer fields change the
// process-wide state (assigned key, authorisation code, keys, credential) only once the answer's
// signature or MAC has been verified. Authenticated requests carry the credential their caller
// sets (ReqBase::SetCredential, normally the global one).

#include "server/wire/client_identity.h"
#include "server/wire/records.h"
#include "server/wire/security_variants.h"

#include <optional>
#include <span>
#include <string>

// "SSI": fields 0xB000 and 0x3001; the answer's key record (0x3008) becomes the assigned server key
// only once the answer's signature has been verified. 0x3026 "first|second" gives two texts.
class SysSignIn : public AppointSecured
{
public:
    SysSignIn();
    int Request(const ClientIdentityBlock &identity, std::span<const uint8_t> version);
    const std::string &GetFirstText() const { return m_first; }
    const std::string &GetSecondText() const { return m_second; }

protected:
    int ParseAnswerFields() override;

private:
    struct Key
    {
        uint8_t index = 0;
        std::vector<uint8_t> modulus, exponent;
    };
    std::optional<Key> m_key;
    std::string m_first, m_second;
};

// "VIG": the server makes a visitor; its name and password digest come back in 0x300A.
class VistorInfoGen : public AssignSecured
{
public:
    VistorInfoGen();
    int Request(const ClientIdentityBlock &identity, std::span<const uint8_t> version);
    const std::string &GetVisitorName() const { return m_record.GetName(); }
    std::span<const uint8_t> GetPasswordDigest() const { return m_record.GetPasswordDigest(); }

protected:
    int ParseAnswerFields() override;

private:
    LoginInfoRecord m_record;
};

// "VSI" and "SUSI": sign in with the session keys; 0x3024 becomes the authorisation code. Visitor:
// success sets login state 1; failure login state 0 and credential mode 0. System user: success
// sets login state 2 and the credential's user record (0x3010); failure as for the visitor.
class VisitorSignIn : public AuthentictedReq
{
public:
    VisitorSignIn();
    int Request(const ClientIdentityBlock &identity);

protected:
    VisitorSignIn(std::string_view code, bool user);
    int ParseAnswerFields() override;
    bool m_user = false;
    UserRecord m_userRecord;
};

class SysUserSignIn : public VisitorSignIn
{
public:
    SysUserSignIn();
};

// "VLO" and "SULO": a fresh 256-bit key K travels in the session-key block; the answer's three
// keys, each AES-CBC under K, become the login session's ENC, MAC and token keys with the
// algorithms the block names, and are installed into the credential and the key sets.
class VistorLoginOn : public AssignSecured
{
public:
    VistorLoginOn();
    int Request(const ClientIdentityBlock &identity, std::span<const uint8_t> version,
                LoginInfoRecord &login);

protected:
    VistorLoginOn(std::string_view code, bool user);
    int ParseAnswerFields() override;

private:
    bool m_user = false;
    SessionKeyBlock m_answerKeys;
    UserRecord m_userRecord;
};

class SysUserLoginOn : public VistorLoginOn
{
public:
    SysUserLoginOn();
};

// "VLOF" and "SULOF": the authorisation code goes back (0xB024) and the server ends the login.
class VisitorLoginOff : public AuthentictedReq
{
public:
    VisitorLoginOff();
    int Request(const ClientIdentityBlock &identity);

protected:
    explicit VisitorLoginOff(std::string_view code);
};

class SysUserLoginOff : public VisitorLoginOff
{
public:
    SysUserLoginOff();
};

// "GLVI": the latest release, unsigned.
class GetLastVerInfor : public NoSecurityReq
{
public:
    GetLastVerInfor();
    int Request(const ClientIdentityBlock &identity);
    const VersionRecord &GetVersionRecord() const { return m_version; }

protected:
    int ParseAnswerFields() override;

private:
    VersionRecord m_version;
};
