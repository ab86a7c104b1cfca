#pragma once
// The three bases of every server message. ReqBase: a request to the general server answered in
// the same exchange. SendBase: a one-way message over a push client. RecvBase: the handler of a
// pushed message. Each object serves one exchange on one thread and takes no lock; it works on a
// snapshot of the security context taken at construction.
//
// ReqBase::Execute: 0; slot 0 codes (3 empty code or body, 5 unsupported sign type or missing key,
// codec codes); 4 network failure; 2 answer unreadable or a required field missing; 6 the server's
// result code was not 0 (the signature is then not checked); 5, 8 (or 2) from verification.
// Progress texts go to the callback installed with SetProgressTextCallback (the application shows
// them in its busy popup).

#include "platform/net/tcp_exchange_client.h"
#include "platform/net/tcp_push_client.h"
#include "platform/net/udp_push_client.h"
#include "server/wire/message_envelope.h"
#include "server/wire/message_interfaces.h"
#include "server/wire/security_context.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

using ProgressTextCallback = std::function<void(const std::string &text)>;
void SetProgressTextCallback(ProgressTextCallback fn);
void ReportProgressText(const std::string &text);

// The id of the next message header: the local time stamp, or one more than the last id handed
// out when that is not smaller. The server refuses a login's second message with the same id as a
// replay, so two messages built in the same millisecond must still differ; a burst runs the ids a
// little ahead of the clock until it catches up. Thread-safe.
std::string NextMessageStamp();

// Where the general server is (dotted IPv4 and port); the request base reads it at construction.
void SetGeneralServer(const std::string &address, uint32_t port);

class ReqBase : public ReqBaseInterface, protected RspBaseInterface
{
public:
    ReqBase(std::string_view code, std::string_view version);
    ~ReqBase() override = default;

    int AddBody(uint32_t tag, std::span<const uint8_t> value)
    {
        return m_body.AddElement(tag, value);
    }
    void SetCredential(const SessionCredential &credential) { m_header.SetCredential(credential); }
    MessageHeader &RequestHeader() { return m_header; }
    const MessageHeader &AnswerHeader() const { return m_answer.GetHeader(); }
    void SetTrailer(std::span<const uint8_t> bytes) { m_trailer.SetSignature(bytes); }
    const TlvElement *FindAnswerField(uint32_t id) const { return m_answer.GetBody().Find(id); }
    std::string GetResultText() const { return m_answer.GetResult().GetText(); }
    std::span<const uint8_t> GetAnswerTrailer() const
    {
        return m_answer.GetTrailer().GetSignature();
    }
    int ComputeRequestDigest(std::array<uint8_t, 20> &out);
    int ComputeAnswerDigest(std::array<uint8_t, 20> &out);
    int Execute();
    // The frame the last Execute sent (for tests and traces).
    const std::vector<uint8_t> &GetSentFrame() const { return m_sent.GetBytes(); }

protected:
    // Slot 3: 6 when the answer's result code is not 0.
    virtual int CheckResult();
    int ParseAnswerFields() override { return 0; }
    size_t EncipheredLength(size_t length) override;
    int Encipher(std::span<const uint8_t> in, std::vector<uint8_t> &out) override;
    int Decipher(std::span<const uint8_t> in, std::vector<uint8_t> &out) override;
    const SecurityContext &Security() const { return *m_security; }
    const TlvList &Body() const { return m_body; }

    std::shared_ptr<const SecurityContext> m_security;
    MessageHeader m_header;
    TlvList m_body;
    TrailerRecord m_trailer;
    ResponseFrame m_answer;
    TcpExchangeClient m_exchange;
    MessageFrame m_sent;
};

class SendBase : public ReqBaseInterface
{
public:
    SendBase(std::string_view code, std::string_view version);
    int AddBody(uint32_t tag, std::span<const uint8_t> value)
    {
        return m_body.AddElement(tag, value);
    }
    void SetCredential(const SessionCredential &credential) { m_header.SetCredential(credential); }
    void SetUdpChannel(UdpPushClient *client);
    void SetTcpChannel(TcpPushClient *client);
    MessageHeader &RequestHeader() { return m_header; }
    void SetTrailer(std::span<const uint8_t> bytes) { m_trailer.SetSignature(bytes); }
    int ComputeDigest(std::array<uint8_t, 20> &out);
    // 0 (also with no channel: nothing is sent), slot 0 and frame codes, 4 failed send.
    int Send();
    // Packs, signs and builds the frame Send would send (without the length prefix): 0, or the
    // slot 0 and frame codes.
    int BuildFrame(std::vector<uint8_t> &out);

protected:
    size_t EncipheredLength(size_t length) override;
    int Encipher(std::span<const uint8_t> in, std::vector<uint8_t> &out) override;
    const SecurityContext &Security() const { return *m_security; }

    std::shared_ptr<const SecurityContext> m_security;
    MessageHeader m_header;
    TlvList m_body;
    TrailerRecord m_trailer;
    UdpPushClient *m_udp = nullptr;
    TcpPushClient *m_tcp = nullptr;
    int m_channel = -1;
};

class RecvBase : public RspBaseInterface
{
public:
    RecvBase();
    // The parsed packet stays owned by the caller and must outlive Run.
    void SetPacket(ResponseFrame *packet) { m_packet = packet; }
    void SetCredential(const SessionCredential *credential) { m_credential = credential; }
    const TlvElement *FindField(uint32_t id) const;
    std::string GetResultText() const;
    const MessageHeader *PacketHeader() const;
    int ComputeDigest(std::array<uint8_t, 20> &out);
    // Check result, parse, verify, process; the first failure calls OnError and is returned.
    int Run();

protected:
    virtual int Process() { return 0; }
    virtual int CheckResult();
    virtual void OnError(int /*code*/) {}
    int ParseAnswerFields() override { return 0; }
    int Decipher(std::span<const uint8_t> in, std::vector<uint8_t> &out) override;
    const SecurityContext &Security() const { return *m_security; }

    std::shared_ptr<const SecurityContext> m_security;
    ResponseFrame *m_packet = nullptr;
    const SessionCredential *m_credential = nullptr;
};
