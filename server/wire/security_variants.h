#pragma once
// The six security variants: how enciphered-tag fields are enciphered, what the trailer holds and
// how an answer's trailer is checked. Flags are cipher type, cipher key index, sign type, sign key
// index.
//
// - AppointSecured (1, i, 1, i, i random 1..3): fields raw RSA to server key i, an RSA signature
//   with client pair i; the answer must be signed (type 1) with a server key 1..3 (else 5) and the
//   signature must give the answer digest as a number (else 8).
// - AssignSecured: fields raw RSA to the key the sign-in assigned (cipher type 1 and its index), or
//   in clear (type 0) when none is assigned; a message with an enciphered-tag field and no assigned
//   key is refused with 5 before anything is sent. A field not shorter than the assigned modulus
//   is refused with 2. Signing and checking as AppointSecured.
// - NoSecurityReq: fields as the base (type 1, random i), no signature; the answer must carry sign
//   type 0 and index 0 (else 2).
// - AuthentictedReq, AuthentictedSend, AuthentictedRecv: fields under the session ENC key, the
//   trailer a session MAC (3 retail MAC, 4 AES-CMAC) of the digest under the session MAC key; an
//   answer's MAC must have exactly its length and value (else 8), another sign type gives 5.

#include "server/wire/message_bases.h"

class AppointSecured : public ReqBase
{
public:
    AppointSecured(std::string_view code, std::string_view version);
    int PackAndSign() override;

protected:
    int Verify() override;
};

class AssignSecured : public AppointSecured
{
public:
    AssignSecured(std::string_view code, std::string_view version);
    int PackAndSign() override;

protected:
    size_t EncipheredLength(size_t length) override;
    int Encipher(std::span<const uint8_t> in, std::vector<uint8_t> &out) override;
};

class NoSecurityReq : public ReqBase
{
public:
    NoSecurityReq(std::string_view code, std::string_view version);
    int PackAndSign() override;

protected:
    int Verify() override;
};

class AuthentictedReq : public ReqBase
{
public:
    AuthentictedReq(std::string_view code, std::string_view version);
    int PackAndSign() override;

protected:
    size_t EncipheredLength(size_t length) override;
    int Encipher(std::span<const uint8_t> in, std::vector<uint8_t> &out) override;
    int Decipher(std::span<const uint8_t> in, std::vector<uint8_t> &out) override;
    int Verify() override;
};

class AuthentictedSend : public SendBase
{
public:
    AuthentictedSend(std::string_view code, std::string_view version);
    // Under the send keys of keys rather than the process-wide ones (a server relaying for a
    // login, or a test speaking for several installations).
    AuthentictedSend(std::string_view code, std::string_view version,
                     std::shared_ptr<const SecurityContext> keys);
    int PackAndSign() override;

protected:
    size_t EncipheredLength(size_t length) override;
    int Encipher(std::span<const uint8_t> in, std::vector<uint8_t> &out) override;
};

class AuthentictedRecv : public RecvBase
{
protected:
    int Decipher(std::span<const uint8_t> in, std::vector<uint8_t> &out) override;
    int Verify() override;
};

// 0 when trailer is exactly the session MAC of digest under key for signType; 5 for a sign type
// other than 3 and 4 (or no key), else 8.
int VerifySessionMac(uint8_t signType, std::span<const uint8_t> key,
                     std::span<const uint8_t> digest, std::span<const uint8_t> trailer);
