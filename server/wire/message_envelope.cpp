/*
 * Writes and reads the message envelope, a TLV list whose elements 00, 01, 02 and 03 hold header,
 * body, result and trailer; the frames built here have no 02. Each part is first turned into its
 * own bytes, which the frame then wraps. The digest functions hash the parts without the trailer,
 * since that holds the signature. The code and text setters cut to the same limits the parsers
 * enforce.
 */
#include "server/wire/message_envelope.h"

#include "crypto/sha1.h"

namespace {

// A missing element counts as a wrong length, which lets the parsers test both at once.
bool HasLength(const TlvElement *e, size_t n)
{
    return e != nullptr && e->value.size() == n;
}

} // namespace

MessageHeader::MessageHeader() = default;

void MessageHeader::SetTag0(uint16_t value)
{
    m_tag0 = {uint8_t(value >> 8), uint8_t(value)};
}

void MessageHeader::SetCode(std::string_view code)
{
    m_code = code.substr(0, 99);
}

// "1.12" gives 1 and 12; each part ends at its first non-digit, so "2.5b" gives 2 and 5. Each
// number is kept in one byte and wraps at 256. Without a dot the old version stays and 2 is
// returned.
int MessageHeader::SetVersion(std::string_view version)
{
    const size_t dot = version.find('.');
    if (dot == std::string_view::npos)
        return 2;
    auto number = [](std::string_view s) {
        unsigned v = 0;
        for (char c : s) {
            if (c < '0' || c > '9')
                break;
            v = v * 10 + unsigned(c - '0');
        }
        return uint8_t(v);
    };
    m_major = number(version.substr(0, dot));
    m_minor = number(version.substr(dot + 1));
    return 0;
}

// Packs two decimal digits per byte after padding on the left to 18 digits: "12345" becomes six 00
// bytes, then 01 23 45. More than 18 digits return 2 and leave the id all zero.
int MessageHeader::SetId(std::string_view digits)
{
    m_id = {};
    if (digits.size() > 18)
        return 2;
    std::string padded(18 - digits.size(), '0');
    padded += digits;
    for (size_t i = 0; i < 9; ++i) {
        const auto hi = uint8_t(padded[2 * i] - '0'), lo = uint8_t(padded[2 * i + 1] - '0');
        m_id[i] = uint8_t((hi & 0x0F) << 4 | (lo & 0x0F));
    }
    return 0;
}

int MessageHeader::Build()
{
    if (m_code.empty())
        return 3;
    // In these two modes the message id is the data the credential signs, so it must be final
    // before Build and handed over before the auth block is made.
    if (m_credential.GetMode() == 1 || m_credential.GetMode() == 2)
        m_credential.SetDataToSign(m_id);
    if (const int rc = m_credential.BuildAuthBlock(); rc != 0)
        return rc;
    std::vector<uint8_t> options;
    AppendTlv(options, 0x01, {&m_option1, 1});
    AppendTlv(options, 0x03, {&m_option3, 1});
    const uint8_t version[2] = {m_major, m_minor};
    // ComputeAnswerDigest rebuilds a received header through this code, so element order and
    // content must match what the peer hashed; changing either breaks verification.
    std::vector<uint8_t> out;
    AppendTlv(out, 0x00, m_tag0);
    AppendTlv(out, 0x01, version);
    AppendTlv(out, 0x02, m_id);
    AppendTlv(out, 0x03, {reinterpret_cast<const uint8_t *>(m_code.data()), m_code.size()});
    AppendTlv(out, 0x04, m_credential.GetAuthBlock());
    AppendTlv(out, 0x05, options);
    AppendTlv(out, 0x06, m_flags);
    m_bytes = std::move(out);
    return 0;
}

// All checks come before the first member is assigned, so a refused header leaves the object
// unchanged.
int MessageHeader::Parse(const uint8_t *bytes, size_t length)
{
    TlvList list;
    if (list.Parse(bytes, length) != 0)
        return 2;
    const TlvElement *tag0 = list.Find(0x00), *version = list.Find(0x01), *id = list.Find(0x02),
                     *code = list.Find(0x03), *credential = list.Find(0x04),
                     *options = list.Find(0x05), *flags = list.Find(0x06);
    if (!HasLength(tag0, 2) || !HasLength(version, 2) || !HasLength(id, 9) || !HasLength(flags, 4))
        return 2;
    for (const TlvElement *e : {code, credential, options})
        if (e == nullptr || e->value.empty())
            return 2;
    if (code->value.size() > 99)
        return 2;
    SessionCredential received;
    received.SetTokenFlag(0);
    if (received.ParseAuthBlock(credential->value.data(), credential->value.size()) != 0)
        return 2;
    TlvList optionList;
    if (optionList.Parse(options->value) != 0)
        return 2;
    const TlvElement *o1 = optionList.Find(0x01), *o3 = optionList.Find(0x03);
    if (!HasLength(o1, 1) || !HasLength(o3, 1) || o1->value[0] > 1 || o3->value[0] > 2)
        return 2;
    m_credential = received;
    m_option1 = o1->value[0];
    m_option3 = o3->value[0];
    m_tag0 = {tag0->value[0], tag0->value[1]};
    m_major = version->value[0];
    m_minor = version->value[1];
    std::copy(id->value.begin(), id->value.end(), m_id.begin());
    m_code.assign(code->value.begin(), code->value.end());
    std::copy(flags->value.begin(), flags->value.end(), m_flags.begin());
    return 0;
}

void ResultRecord::Set(uint16_t code, std::string_view text)
{
    m_code = code;
    m_text = text.substr(0, 1024);
}

int ResultRecord::Serialize()
{
    const uint8_t code[2] = {uint8_t(m_code >> 8), uint8_t(m_code)};
    std::vector<uint8_t> out;
    AppendTlv(out, 0x00, code);
    AppendTlv(out, 0x01, {reinterpret_cast<const uint8_t *>(m_text.data()), m_text.size()});
    m_bytes = std::move(out);
    return 0;
}

// The code is required, the text optional: without element 01 the text becomes empty. Code bytes
// 01 2C give 300.
int ResultRecord::Parse(const uint8_t *bytes, size_t length)
{
    TlvList list;
    if (list.Parse(bytes, length) != 0)
        return 2;
    const TlvElement *code = list.Find(0x00), *text = list.Find(0x01);
    if (!HasLength(code, 2))
        return 2;
    if (text != nullptr && text->value.size() > 1024)
        return 2;
    m_code = uint16_t(code->value[0] << 8 | code->value[1]);
    m_text.clear();
    if (text != nullptr)
        m_text.assign(text->value.begin(), text->value.end());
    return 0;
}

void TrailerRecord::SetSignature(std::span<const uint8_t> signature)
{
    m_signature.assign(signature.begin(), signature.end());
}

int TrailerRecord::Serialize()
{
    std::vector<uint8_t> out;
    AppendTlv(out, 0x01, m_signature);
    m_bytes = std::move(out);
    return 0;
}

int TrailerRecord::Parse(const uint8_t *bytes, size_t length)
{
    TlvList list;
    if (list.Parse(bytes, length) != 0)
        return 2;
    const TlvElement *signature = list.Find(0x01);
    if (signature != nullptr && signature->value.size() > 1024)
        return 2;
    // Clearing first makes a trailer without a signature element parse as an empty signature
    // instead of keeping an earlier one.
    m_signature.clear();
    if (signature != nullptr)
        m_signature = signature->value;
    return 0;
}

int MessageFrame::Build(MessageHeader &header, TlvList &body, TrailerRecord &trailer)
{
    if (const int rc = header.Build(); rc != 0)
        return rc;
    // A body that does not serialise still yields element 01, only empty, so the frame keeps its
    // three elements.
    const bool hasBody = body.Serialize(1) == 0;
    trailer.Serialize();
    std::vector<uint8_t> out;
    AppendTlv(out, 0x00, header.GetBytes());
    AppendTlv(out, 0x01,
              hasBody ? std::span<const uint8_t>(body.GetBuffer()) : std::span<const uint8_t>());
    AppendTlv(out, 0x03, trailer.GetBytes());
    m_bytes = std::move(out);
    return 0;
}

ResponseFrame::ResponseFrame()
{
    m_header.Credential().SetTokenFlag(0);
}

// The body owner is not touched here and stays set. The token flag is applied again because the
// header, and the credential in it, are new.
void ResponseFrame::Reset()
{
    m_header = MessageHeader();
    m_header.Credential().SetTokenFlag(0);
    m_body.Clear();
    m_result = ResultRecord();
    m_trailer = TrailerRecord();
    m_raw.clear();
}

// Parts are stored as they are read, so a failure can leave new and old ones mixed, and an empty
// body element does not touch m_body at all; call Reset before reusing the object. Failures give
// 2, except that the body list's own code is passed on.
int ResponseFrame::Parse(const uint8_t *bytes, size_t length)
{
    TlvList frame;
    if (frame.Parse(bytes, length) != 0)
        return 2;
    m_raw.assign(bytes, bytes + length);
    const TlvElement *header = frame.Find(0x00), *body = frame.Find(0x01),
                     *result = frame.Find(0x02), *trailer = frame.Find(0x03);
    if (header == nullptr || body == nullptr || result == nullptr || trailer == nullptr)
        return 2;
    if (m_header.Parse(header->value.data(), header->value.size()) != 0)
        return 2;
    m_header.Credential().SetTokenFlag(0);
    if (!body->value.empty()) {
        m_body.SetOwners(nullptr, m_owner);
        if (const int rc = m_body.Parse(body->value); rc != 0)
            return rc;
    }
    if (m_result.Parse(result->value.data(), result->value.size()) != 0)
        return 2;
    if (m_trailer.Parse(trailer->value.data(), trailer->value.size()) != 0)
        return 2;
    return 0;
}

// Hashes the parts as one run of bytes without separators, so 01 02 and 03 give the same digest as
// 01 and 02 03.
std::array<uint8_t, 20> Sha1Of(std::initializer_list<std::span<const uint8_t>> parts)
{
    SHA1Context context;
    SHA1Reset(&context);
    for (const auto &part : parts)
        if (!part.empty())
            SHA1Input(&context, part.data(), unsigned(part.size()));
    std::array<uint8_t, 20> out = {};
    SHA1Result(&context, out.data());
    return out;
}

// Makes the same two calls as MessageFrame::Build, so the hash covers the framed bytes as long as
// header and body do not change in between. Here a body failure is returned to the caller.
int ComputeRequestDigest(MessageHeader &header, TlvList &body, std::array<uint8_t, 20> &out)
{
    if (const int rc = header.Build(); rc != 0)
        return rc;
    if (const int rc = body.Serialize(1); rc != 0)
        return rc;
    out = Sha1Of({header.GetBytes(), body.GetBuffer()});
    return 0;
}

int ComputeAnswerDigest(ResponseFrame &answer, std::array<uint8_t, 20> &out)
{
    MessageHeader &header = answer.GetHeader();
    header.Credential().SetTokenFlag(0);
    if (const int rc = header.Build(); rc != 0)
        return rc;
    TlvList &body = answer.GetBody();
    const int bodyRc = body.Serialize(0);
    // Code 3 stands for an empty body, which an answer may have; other codes stop the digest.
    if (bodyRc != 0 && bodyRc != 3)
        return bodyRc;
    if (const int rc = answer.GetResult().Serialize(); rc != 0)
        return rc;
    out = Sha1Of({header.GetBytes(), body.GetInput(), answer.GetResult().GetBytes()});
    return 0;
}
