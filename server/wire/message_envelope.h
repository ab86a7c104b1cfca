#pragma once
// The frame every server message travels in: a TLV list of the header (00), the body (01), in
// answers the result record (02), and the trailer with the signature or MAC (03); and the two
// SHA-1 digests signatures and MACs cover. A built frame is written 00, 01, 03 with minimal
// lengths; a received one is read in any order.
//
// Header elements: 00 (2 bytes, sent 00 00), 01 version (major, minor), 02 the 9-byte message id
// (a time stamp padded to 18 digits, two per byte), 03 the code (1..99 ASCII bytes), 04 the
// credential block, 05 the options record (01 01 x 03 01 y, x 0..1, y 0..2), 06 the four flags:
// cipher type, cipher key index, sign type, sign key index. Received texts longer than their
// fields (code 99, result text and trailer 1024 bytes) are refused with 2.

#include "server/wire/session_credential.h"
#include "server/wire/tlv_codec.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class MessageHeader
{
public:
    MessageHeader();
    void SetTag0(uint16_t value);
    // Cut to 99 bytes.
    void SetCode(std::string_view code);
    // "major.minor", both decimal; 2 without ".".
    int SetVersion(std::string_view version);
    // Up to 18 decimal digits, left-padded with '0' and packed; a longer text gives 2 and a zero
    // id.
    int SetId(std::string_view digits);
    void SetCipherType(uint8_t v) { m_flags[0] = v; }
    void SetCipherKeyIndex(uint8_t v) { m_flags[1] = v; }
    void SetSignType(uint8_t v) { m_flags[2] = v; }
    void SetSignKeyIndex(uint8_t v) { m_flags[3] = v; }
    void SetCredential(const SessionCredential &credential) { m_credential.CopyFrom(credential); }
    void SetOption1(uint8_t v) { m_option1 = v; }
    void SetOption3(uint8_t v) { m_option3 = v; }
    const std::string &GetCode() const { return m_code; }
    uint8_t GetCipherType() const { return m_flags[0]; }
    uint8_t GetCipherKeyIndex() const { return m_flags[1]; }
    uint8_t GetSignType() const { return m_flags[2]; }
    uint8_t GetSignKeyIndex() const { return m_flags[3]; }
    uint8_t GetOption1() const { return m_option1; }
    uint8_t GetOption3() const { return m_option3; }
    const std::array<uint8_t, 9> &GetId() const { return m_id; }
    SessionCredential &Credential() { return m_credential; }
    const SessionCredential &Credential() const { return m_credential; }
    // 0, or 3 for an empty code.
    int Build();
    const std::vector<uint8_t> &GetBytes() const { return m_bytes; }
    // 0 or 2.
    int Parse(const uint8_t *bytes, size_t length);

private:
    std::vector<uint8_t> m_bytes;
    std::array<uint8_t, 2> m_tag0 = {};
    uint8_t m_major = 0;
    uint8_t m_minor = 0;
    std::array<uint8_t, 9> m_id = {};
    std::string m_code;
    std::array<uint8_t, 4> m_flags = {};
    SessionCredential m_credential;
    uint8_t m_option1 = 0;
    uint8_t m_option3 = 0;
};

// Result record: tag 00 the code (2 bytes, big-endian), tag 01 the text (written 01 00 when empty).
class ResultRecord
{
public:
    void Set(uint16_t code, std::string_view text);
    uint16_t GetCode() const { return m_code; }
    const std::string &GetText() const { return m_text; }
    int Serialize();
    const std::vector<uint8_t> &GetBytes() const { return m_bytes; }
    int Parse(const uint8_t *bytes, size_t length);

private:
    uint16_t m_code = 0;
    std::string m_text;
    std::vector<uint8_t> m_bytes;
};

// Trailer: tag 01 the signature or MAC (01 00 without one), up to 1024 bytes.
class TrailerRecord
{
public:
    void SetSignature(std::span<const uint8_t> signature);
    std::span<const uint8_t> GetSignature() const { return m_signature; }
    int Serialize();
    const std::vector<uint8_t> &GetBytes() const { return m_bytes; }
    int Parse(const uint8_t *bytes, size_t length);

private:
    std::vector<uint8_t> m_signature;
    std::vector<uint8_t> m_bytes;
};

class MessageFrame
{
public:
    // Builds the header and writes 00 header, 01 body (empty when the body writes nothing),
    // 03 trailer. 0 or the header's code.
    int Build(MessageHeader &header, TlvList &body, TrailerRecord &trailer);
    const std::vector<uint8_t> &GetBytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

class ResponseFrame
{
public:
    ResponseFrame();
    void SetBodyOwner(RspBaseInterface *owner) { m_owner = owner; }
    void Reset();
    // 0, 2 or the decipher owner's code.
    int Parse(const uint8_t *bytes, size_t length);
    MessageHeader &GetHeader() { return m_header; }
    const MessageHeader &GetHeader() const { return m_header; }
    TlvList &GetBody() { return m_body; }
    const TlvList &GetBody() const { return m_body; }
    ResultRecord &GetResult() { return m_result; }
    const ResultRecord &GetResult() const { return m_result; }
    const TrailerRecord &GetTrailer() const { return m_trailer; }
    const std::vector<uint8_t> &GetRaw() const { return m_raw; }

private:
    RspBaseInterface *m_owner = nullptr;
    MessageHeader m_header;
    TlvList m_body;
    ResultRecord m_result;
    TrailerRecord m_trailer;
    std::vector<uint8_t> m_raw;
};

// SHA-1 of the built header followed by the written body: 0, the header's code or the body's
// (3 for an empty body).
int ComputeRequestDigest(MessageHeader &header, TlvList &body, std::array<uint8_t, 20> &out);
// SHA-1 of the received header rebuilt in its canonical form, the body exactly as received and
// the result record as this side writes it.
int ComputeAnswerDigest(ResponseFrame &answer, std::array<uint8_t, 20> &out);
// SHA-1 of the concatenated parts.
std::array<uint8_t, 20> Sha1Of(std::initializer_list<std::span<const uint8_t>> parts);
