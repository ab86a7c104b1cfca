/*
 * Carries messages from construction to a checked result. The request and send constructors take
 * the current security context, fill the header and register the object as owner of its body list;
 * callers then add body elements, and Execute or Send packs, signs, frames and transmits. Answers
 * and pushed packets go through result check, field parsing and verification in that order. The
 * progress callback, the server address and the last message id are process-wide and guarded by
 * mutexes.
 */
#include "server/wire/message_bases.h"

#include "util/clock.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace {

// Guards the callback and the server address and port; the id counter has its own lock, so neither
// use blocks the other.
std::mutex g_baseMutex;
ProgressTextCallback g_progress;
std::string g_generalAddress = "127.0.0.1";
uint32_t g_generalPort = 6083;

constexpr uint32_t kExchangeTimeoutMs = 10000;

std::mutex g_stampMutex;
uint64_t g_lastStamp = 0;

} // namespace

std::string NextMessageStamp()
{
    char stamp[18] = {};
    const uint64_t now = std::strtoull(GetLocalTimeStamp(stamp), nullptr, 10);
    uint64_t value = 0;
    {
        std::lock_guard lock(g_stampMutex);
        // Reading and storing under one lock gives two threads different values. With a last id of
        // 100 and a clock at 100 the result is 101, then 102; once the clock reads 500 it is 500.
        // A clock set back just continues the count.
        value = g_lastStamp = std::max(now, g_lastStamp + 1);
    }
    return std::to_string(value);
}

namespace {

// The base fields every request and send header starts with.
void InitHeader(MessageHeader &header, std::string_view code, std::string_view version)
{
    header.SetTag0(0);
    header.SetCode(code);
    header.SetVersion(version);
    // The id is fixed at construction, not at sending, so running the same object twice repeats it
    // unless the caller sets another.
    header.SetId(NextMessageStamp());
    header.SetOption1(0);
    header.SetOption3(0);
    header.SetCipherType(1);
    header.SetCipherKeyIndex(RandomKeyIndex());
    header.SetCredential(SessionCredential());
}

// The server-key rule: cipher type 1 enciphers to server key [index], anything else copies.
size_t ServerKeyLength(const SecurityContext &security, const MessageHeader &header, size_t length)
{
    if (header.GetCipherType() != 1)
        return length;
    const RsaKeyRecord *key = security.GetServerPublicKey(header.GetCipherKeyIndex());
    // RsaRaw pads its result to the modulus length, so this size is exact. Without a key the plain
    // length is returned, and the error 5 comes from ServerKeyEncipher.
    return key != nullptr ? key->modulus.size() : length;
}

int ServerKeyEncipher(const SecurityContext &security, const MessageHeader &header,
                      std::span<const uint8_t> in, std::vector<uint8_t> &out)
{
    if (header.GetCipherType() != 1) {
        out.assign(in.begin(), in.end());
        return 0;
    }
    const RsaKeyRecord *key = security.GetServerPublicKey(header.GetCipherKeyIndex());
    if (key == nullptr)
        return 5;
    return fieldcipher::RsaRaw(*key, in, out);
}

// The client-key rule for answers: cipher type 1 deciphers with client pair [index].
int ClientKeyDecipher(const SecurityContext &security, const MessageHeader &answer,
                      std::span<const uint8_t> in, std::vector<uint8_t> &out)
{
    // Both the cipher type and the key index are read from the answer's header, not from the
    // request's.
    if (answer.GetCipherType() != 1) {
        out.assign(in.begin(), in.end());
        return 0;
    }
    std::vector<uint8_t> plain;
    const int rc = security.ClientRsaTransform(answer.GetCipherKeyIndex(), in, plain);
    if (rc != 0)
        return rc;
    // The deciphered value is treated as a number, so zeros in front are dropped: 00 00 12 34
    // becomes 12 34, and a value of only zeros becomes empty.
    size_t skip = 0;
    while (skip < plain.size() && plain[skip] == 0)
        ++skip;
    out.assign(plain.begin() + std::ptrdiff_t(skip), plain.end());
    return 0;
}

} // namespace

void SetProgressTextCallback(ProgressTextCallback fn)
{
    std::lock_guard lock(g_baseMutex);
    g_progress = std::move(fn);
}

void ReportProgressText(const std::string &text)
{
    // The callback is copied and called after the lock is released, so it may itself install
    // another callback without deadlocking.
    ProgressTextCallback fn;
    {
        std::lock_guard lock(g_baseMutex);
        fn = g_progress;
    }
    if (fn)
        fn(text);
}

void SetGeneralServer(const std::string &address, uint32_t port)
{
    std::lock_guard lock(g_baseMutex);
    g_generalAddress = address;
    g_generalPort = port;
}

ReqBase::ReqBase(std::string_view code, std::string_view version)
    : m_security(CurrentSecurityContext())
{
    InitHeader(m_header, code, version);
    m_body.SetOwners(this, nullptr);
    // The lock lasts to the end of the constructor, so address and port come from the same
    // SetGeneralServer call.
    std::lock_guard lock(g_baseMutex);
    m_exchange.SetServer(g_generalAddress, g_generalPort, kExchangeTimeoutMs);
}

int ReqBase::ComputeRequestDigest(std::array<uint8_t, 20> &out)
{
    return ::ComputeRequestDigest(m_header, m_body, out);
}

int ReqBase::ComputeAnswerDigest(std::array<uint8_t, 20> &out)
{
    return ::ComputeAnswerDigest(m_answer, out);
}

int ReqBase::CheckResult()
{
    return m_answer.GetResult().GetCode() != 0 ? 6 : 0;
}

size_t ReqBase::EncipheredLength(size_t length)
{
    return ServerKeyLength(*m_security, m_header, length);
}

int ReqBase::Encipher(std::span<const uint8_t> in, std::vector<uint8_t> &out)
{
    return ServerKeyEncipher(*m_security, m_header, in, out);
}

int ReqBase::Decipher(std::span<const uint8_t> in, std::vector<uint8_t> &out)
{
    return ClientKeyDecipher(*m_security, m_answer.GetHeader(), in, out);
}

int ReqBase::Execute()
{
    if (const int rc = PackAndSign(); rc != 0)
        return rc;
    if (const int rc = m_sent.Build(m_header, m_body, m_trailer); rc != 0)
        return rc;
    ReportProgressText("Network connecting......");
    ReceivedBuffer received;
    if (m_exchange.Exchange(m_sent.GetBytes().data(), m_sent.GetBytes().size(), received) != 0) {
        ReportProgressText("Network error");
        return 4;
    }
    ReportProgressText("Network response,data processing......");
    m_answer.Reset();
    // The owner must be set before Parse, which passes it on to the body list.
    m_answer.SetBodyOwner(this);
    if (m_answer.Parse(received.GetData(), received.GetLength()) != 0)
        return 2;
    // After a 6 the parsed answer stays available, so GetResultText can still give the server's
    // text.
    if (const int rc = CheckResult(); rc != 0)
        return rc;
    // ParseAnswerFields runs before Verify, so values an override stores count only once Execute
    // has returned 0.
    if (const int rc = ParseAnswerFields(); rc != 0)
        return rc;
    return Verify();
}

SendBase::SendBase(std::string_view code, std::string_view version)
    : m_security(CurrentSecurityContext())
{
    InitHeader(m_header, code, version);
    m_body.SetOwners(this, nullptr);
}

// The client is not owned and must live until Send is done. The channel set last is the one used.
void SendBase::SetUdpChannel(UdpPushClient *client)
{
    m_udp = client;
    m_channel = 0;
}

void SendBase::SetTcpChannel(TcpPushClient *client)
{
    m_tcp = client;
    m_channel = 1;
}

int SendBase::ComputeDigest(std::array<uint8_t, 20> &out)
{
    return ::ComputeRequestDigest(m_header, m_body, out);
}

size_t SendBase::EncipheredLength(size_t length)
{
    return ServerKeyLength(*m_security, m_header, length);
}

int SendBase::Encipher(std::span<const uint8_t> in, std::vector<uint8_t> &out)
{
    return ServerKeyEncipher(*m_security, m_header, in, out);
}

int SendBase::BuildFrame(std::vector<uint8_t> &out)
{
    if (const int rc = PackAndSign(); rc != 0)
        return rc;
    MessageFrame frame;
    if (const int rc = frame.Build(m_header, m_body, m_trailer); rc != 0)
        return rc;
    out = frame.GetBytes();
    return 0;
}

int SendBase::Send()
{
    std::vector<uint8_t> frame;
    if (const int rc = BuildFrame(frame); rc != 0)
        return rc;
    ReportProgressText("Network connecting......");
    int rc = 0;
    if (m_channel == 0 && m_udp != nullptr)
        rc = m_udp->SendTo(frame.data(), frame.size());
    else if (m_channel == 1 && m_tcp != nullptr)
        rc = m_tcp->Send(frame.data(), frame.size());
    if (rc != 0) {
        ReportProgressText("Network error");
        return 4;
    }
    return 0;
}

RecvBase::RecvBase() : m_security(CurrentSecurityContext())
{
}

const TlvElement *RecvBase::FindField(uint32_t id) const
{
    return m_packet != nullptr ? m_packet->GetBody().Find(id) : nullptr;
}

std::string RecvBase::GetResultText() const
{
    return m_packet != nullptr ? m_packet->GetResult().GetText() : std::string();
}

const MessageHeader *RecvBase::PacketHeader() const
{
    return m_packet != nullptr ? &m_packet->GetHeader() : nullptr;
}

int RecvBase::ComputeDigest(std::array<uint8_t, 20> &out)
{
    if (m_packet == nullptr)
        return 2;
    return ::ComputeAnswerDigest(*m_packet, out);
}

// Uses the packet without a null test; Run has made that test before this call.
int RecvBase::CheckResult()
{
    return m_packet->GetResult().GetCode() != 0 ? 6 : 0;
}

int RecvBase::Decipher(std::span<const uint8_t> in, std::vector<uint8_t> &out)
{
    return ClientKeyDecipher(*m_security, m_packet->GetHeader(), in, out);
}

// Each step runs only when the ones before it gave 0, so Process sees only packets that passed the
// result check, parsing and verification.
int RecvBase::Run()
{
    ReportProgressText("Network response,data processing......");
    if (m_packet == nullptr)
        return 2;
    m_packet->SetBodyOwner(this);
    int rc = CheckResult();
    if (rc == 0)
        rc = ParseAnswerFields();
    if (rc == 0)
        rc = Verify();
    if (rc == 0)
        rc = Process();
    if (rc != 0)
        OnError(rc);
    return rc;
}
