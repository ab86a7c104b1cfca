/*
 * Gives each kind of message its way to sign, check and encipher: RSA with the client's pairs, RSA
 * fields under the assigned key, no signature, or session keys. Constructors put the cipher and
 * sign choice into the header. Where a message is signed, PackAndSign hashes that header with the
 * body and puts the result in the trailer, so flags and fields must be final before it runs. On
 * the way back the received header names the algorithm. The session classes share the same helpers
 * and differ in the key set they use: request, send or receive.
 */
#include "server/wire/security_variants.h"

#include "util/secure.h"

// Recomputes the MAC over digest and compares it with the trailer: 5 for a sign type other than 3
// or 4, 8 for a mismatch, otherwise the cipher code's own error.
int VerifySessionMac(uint8_t signType, std::span<const uint8_t> key,
                     std::span<const uint8_t> digest, std::span<const uint8_t> trailer)
{
    std::vector<uint8_t> mac;
    if (signType != 3 && signType != 4)
        return 5;
    if (const int rc = fieldcipher::SessionMac(signType, key, digest, mac); rc != 0)
        return rc;
    // Sizes are compared first because the comparison reads mac.size() bytes from both sides. Its
    // constant time keeps the duration from showing how many leading bytes agree.
    if (trailer.size() != mac.size() || !ConstantTimeEqual(trailer.data(), mac.data(), mac.size()))
        return 8;
    return 0;
}

namespace {

// Shared by AuthentictedReq and AuthentictedSend. The trailer is set only on success, so after an
// error it still holds what it held before.
int SessionSign(MessageHeader &header, TlvList &body, const SessionKeySet &keys,
                TrailerRecord &trailer)
{
    std::array<uint8_t, 20> digest{};
    if (const int rc = ComputeRequestDigest(header, body, digest); rc != 0)
        return rc;
    std::vector<uint8_t> mac;
    if (header.GetSignType() != 3 && header.GetSignType() != 4)
        return 5;
    if (const int rc = fieldcipher::SessionMac(header.GetSignType(), keys.macKey, digest, mac);
        rc != 0)
        return rc;
    trailer.SetSignature(mac);
    return 0;
}

// Both algorithms come from the same set that later supplies the keys, so header and key agree. No
// key is looked up by the 255 here; session code reads encKey and macKey directly.
void SessionFlags(MessageHeader &header, const SessionKeySet &keys)
{
    header.SetCipherType(keys.encAlgorithm);
    header.SetCipherKeyIndex(255);
    header.SetSignType(keys.macAlgorithm);
    header.SetSignKeyIndex(255);
}

} // namespace

AppointSecured::AppointSecured(std::string_view code, std::string_view version)
    : ReqBase(code, version)
{
    // Drawn once and used twice, so the cipher and the sign fields carry the same key number.
    const uint8_t index = RandomKeyIndex();
    m_header.SetCipherType(1);
    m_header.SetCipherKeyIndex(index);
    m_header.SetSignType(1);
    m_header.SetSignKeyIndex(index);
}

// Signs with the client pair whose number stands in the header, read back rather than remembered,
// so the key used matches the one announced. A pair that is not loaded ends as 5, whatever code
// the transform gave.
int AppointSecured::PackAndSign()
{
    std::array<uint8_t, 20> digest{};
    if (const int rc = ComputeRequestDigest(digest); rc != 0)
        return rc;
    if (m_header.GetSignType() != 1)
        return 5;
    std::vector<uint8_t> signature;
    if (Security().ClientRsaTransform(m_header.GetSignKeyIndex(), digest, signature) != 0)
        return 5;
    m_trailer.SetSignature(signature);
    return 0;
}

// The answer picks the server key by its own sign index, which need not equal the request's. A
// sign type other than 1, an index outside 1 to 3 or a key not loaded gives 5 before any hashing.
int AppointSecured::Verify()
{
    const MessageHeader &answer = m_answer.GetHeader();
    const RsaKeyRecord *key = answer.GetSignType() == 1
                                  ? Security().GetServerPublicKey(answer.GetSignKeyIndex())
                                  : nullptr;
    if (key == nullptr)
        return 5;
    std::array<uint8_t, 20> digest{};
    if (const int rc = ComputeAnswerDigest(digest); rc != 0)
        return rc;
    return fieldcipher::RsaVerifyDigest(*key, GetAnswerTrailer(), digest);
}

AssignSecured::AssignSecured(std::string_view code, std::string_view version)
    : AppointSecured(code, version)
{
    // The base constructor has already set all four flags. Only the cipher pair is replaced; the
    // signature keeps the randomly drawn client key.
    m_header.SetCipherType(Security().serverKeyAssigned ? 1 : 0);
    m_header.SetCipherKeyIndex(Security().assignedKeyIndex);
}

int AssignSecured::PackAndSign()
{
    // Without an assigned key the constructor chose cipher type 0, and Encipher then copies its
    // input. A non-empty field marked for enciphering therefore stops the message with 5; empty
    // marked fields carry nothing and pass.
    if (!Security().serverKeyAssigned) {
        for (int i = 0; i < m_body.GetCount(); ++i)
            if (m_body.At(i).enciphered && !m_body.At(i).value.empty())
                return 5; // would travel in clear
    }
    return AppointSecured::PackAndSign();
}

// Must agree with what Encipher produces. One RSA block is as long as the modulus, so with a
// 128-byte modulus a 5-byte field takes 128 bytes; under cipher type 0 it stays 5.
size_t AssignSecured::EncipheredLength(size_t length)
{
    if (length == 0)
        return 0;
    return m_header.GetCipherType() == 1 ? Security().assignedKey.modulus.size() : length;
}

int AssignSecured::Encipher(std::span<const uint8_t> in, std::vector<uint8_t> &out)
{
    if (m_header.GetCipherType() != 1) {
        out.assign(in.begin(), in.end());
        return 0;
    }
    const RsaKeyRecord &key = Security().assignedKey;
    // The header's cipher type can be set separately from the key, so type 1 without an assigned
    // key is caught here.
    if (!Security().serverKeyAssigned)
        return 5;
    // The field must be at least one byte shorter than the modulus. That keeps its value below a
    // modulus whose first byte is not zero, as RSA needs to be reversible.
    if (in.size() >= key.modulus.size())
        return 2;
    return fieldcipher::RsaRaw(key, in, out);
}

NoSecurityReq::NoSecurityReq(std::string_view code, std::string_view version)
    : ReqBase(code, version)
{
    m_header.SetSignType(0);
    m_header.SetSignKeyIndex(0);
}

// Computes no digest and cannot fail; setting an empty signature also removes any left from
// before.
int NoSecurityReq::PackAndSign()
{
    m_trailer.SetSignature({});
    return 0;
}

int NoSecurityReq::Verify()
{
    const MessageHeader &answer = m_answer.GetHeader();
    return answer.GetSignType() == 0 && answer.GetSignKeyIndex() == 0 ? 0 : 2;
}

AuthentictedReq::AuthentictedReq(std::string_view code, std::string_view version)
    : ReqBase(code, version)
{
    SessionFlags(m_header, Security().request);
}

int AuthentictedReq::PackAndSign()
{
    return SessionSign(m_header, m_body, Security().request, m_trailer);
}

size_t AuthentictedReq::EncipheredLength(size_t length)
{
    return fieldcipher::SessionEncipheredLength(m_header.GetCipherType(), length);
}

int AuthentictedReq::Encipher(std::span<const uint8_t> in, std::vector<uint8_t> &out)
{
    return fieldcipher::SessionEncipher(m_header.GetCipherType(), Security().request.encKey, in,
                                        out);
}

// The algorithm comes from the answer's header, the key from the request set, so an answer may use
// another cipher type than the request did.
int AuthentictedReq::Decipher(std::span<const uint8_t> in, std::vector<uint8_t> &out)
{
    return fieldcipher::SessionDecipher(m_answer.GetHeader().GetCipherType(),
                                        Security().request.encKey, in, out, false);
}

int AuthentictedReq::Verify()
{
    std::array<uint8_t, 20> digest{};
    if (const int rc = ComputeAnswerDigest(digest); rc != 0)
        return rc;
    return VerifySessionMac(m_answer.GetHeader().GetSignType(), Security().request.macKey, digest,
                            GetAnswerTrailer());
}

AuthentictedSend::AuthentictedSend(std::string_view code, std::string_view version)
    : SendBase(code, version)
{
    SessionFlags(m_header, Security().send);
}

AuthentictedSend::AuthentictedSend(std::string_view code, std::string_view version,
                                   std::shared_ptr<const SecurityContext> keys)
    : SendBase(code, version)
{
    // Must come before SessionFlags, which reads Security().send: the flags then describe the keys
    // passed in, the same ones PackAndSign and Encipher use later.
    m_security = std::move(keys);
    SessionFlags(m_header, Security().send);
}

int AuthentictedSend::PackAndSign()
{
    return SessionSign(m_header, m_body, Security().send, m_trailer);
}

size_t AuthentictedSend::EncipheredLength(size_t length)
{
    return fieldcipher::SessionEncipheredLength(m_header.GetCipherType(), length);
}

int AuthentictedSend::Encipher(std::span<const uint8_t> in, std::vector<uint8_t> &out)
{
    return fieldcipher::SessionEncipher(m_header.GetCipherType(), Security().send.encKey, in, out);
}

// Works on the received packet, so m_packet must be set before this or Verify is called.
int AuthentictedRecv::Decipher(std::span<const uint8_t> in, std::vector<uint8_t> &out)
{
    return fieldcipher::SessionDecipher(m_packet->GetHeader().GetCipherType(),
                                        Security().receive.encKey, in, out, false);
}

// Same check as for an answer, but with the receive set's MAC key and the packet's own trailer.
int AuthentictedRecv::Verify()
{
    std::array<uint8_t, 20> digest{};
    if (const int rc = ComputeDigest(digest); rc != 0)
        return rc;
    return VerifySessionMac(m_packet->GetHeader().GetSignType(), Security().receive.macKey, digest,
                            m_packet->GetTrailer().GetSignature());
}
