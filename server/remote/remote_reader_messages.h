#pragma once
// The one-way messages of remote-reader sessions, sent over the UDP channel to the reader server
// (RemoteReaderChannel) with a copy of the global credential, under the session keys (session ENC
// fields, session MAC trailer). Each object serves one send; Request returns the code of
// SendBase::Send (0, 4 the datagram did not go out, or a packing code such as 5 without session
// keys). Texts travel without terminator.
//
//   code       class                              sent by      elements
//   "RRA"      RemoteReaderActive                 owner        0x3016 00, 0xB000 identity,
//                                                              0xB015 connect code
//   "RRCREQ"   RemoteReaderConnectReq             remote user  0x3016 00, 0xB000, 0x3015 connect
//                                                              ID, 0x3019 sync key, 0x3029 applet
//                                                              AID (only when not empty)
//   "RRCREQAS" RemoteReaderConnectReqAnswer       owner        0x3016 00, 0xB000, 0x301A session,
//                                                              0x3015, 0x3019, 0x301B result
//   "RRCR"     RemoteReaderConnectReset           remote user  0x301A, 0x3015, 0x3019
//   "RRCRSTAS" RemoteReaderConnectResetAnswer     owner        0x301A, 0x3015, 0x3019, 0x301C
//                                                              result, 0x3018 ATR (result 0 only)
//   "RRAS"     RemoteReaderApduSend               remote user  0x301A, 0x3015, 0x3019, 0x301D APDU
//   "RRASA"    RemoteReaderApduSendAnswer         owner        0x301A, 0x3015, 0x3019, 0x301F
//                                                              result, 0x301E response and status
//                                                              word (result 0 only)
//   "RRSA"     RemoteReaderSessionActive          remote user  0x301A, 0x3015
//   "RRSPOP"   RemoteReaderSessionPop             owner        0x301A, 0x3015 (keep-alive)
//   "RRQS"     RemoteReaderSessionReaderQuit      owner        0x301A, 0x3015 (stop)
//   "SUQS"     RemoteReaderSessionSenderQuit      remote user  0x301A, 0x3015 (stop)
//   "SUSPOP"   RemoteSenderSessionPop             remote user  0x301A, 0x3015 (keep-alive)
//
// A field wider than the peer's slot is refused with 2 before anything is sent: session ids and
// connect codes over 199 characters, sync keys over 99, an APDU over 261 bytes, an ATR over 256
// and a response over 258 (256 data bytes and the status word).

#include "platform/net/udp_push_client.h"
#include "server/wire/client_identity.h"
#include "server/wire/security_variants.h"

#include <cstdint>
#include <span>
#include <string>

// Widths of the remote-reader fields (characters or bytes).
constexpr size_t kRemoteTextWidth = 199;     // session id, connect code, user name, AID
constexpr size_t kRemoteSyncKeyWidth = 99;   // sync key
constexpr size_t kRemoteApduWidth = 261;     // command APDU (a short case-4 command)
constexpr size_t kRemoteAtrWidth = 256;      // ATR
constexpr size_t kRemoteResponseWidth = 258; // response data and the two status bytes

// The channel every remote-reader message goes out on: the one installed, else the sign-in
// service's reader channel. Tests install a client of their own (nullptr restores the default).
void SetRemoteReaderChannel(UdpPushClient *channel);
UdpPushClient &RemoteReaderChannel();
// The identity block the messages carry (the sign-in service's).
ClientIdentityBlock RemoteReaderIdentity();

// The part all remote-reader sends share: UDP channel, global credential, send.
class RemoteReaderSend : public AuthentictedSend
{
public:
    explicit RemoteReaderSend(std::string_view code);

protected:
    int AddText(uint32_t tag, const std::string &text, size_t width);
    int AddBytes(uint32_t tag, std::span<const uint8_t> bytes, size_t width);
    int AddByte(uint32_t tag, uint8_t value);
    // Sends what was added; 2 when an Add refused its field.
    int SendOnReaderChannel();

private:
    bool m_refused = false;
};

class RemoteReaderActive : public RemoteReaderSend
{
public:
    RemoteReaderActive();
    int Request(const ClientIdentityBlock &identity, const std::string &connectCode);
};

class RemoteReaderConnectReq : public RemoteReaderSend
{
public:
    RemoteReaderConnectReq();
    int Request(const ClientIdentityBlock &identity, const std::string &connectId,
                const std::string &appletAid, const std::string &syncKey);
};

class RemoteReaderConnectReqAnswer : public RemoteReaderSend
{
public:
    RemoteReaderConnectReqAnswer();
    int Request(const ClientIdentityBlock &identity, const std::string &sessionId,
                const std::string &connectCode, const std::string &syncKey, uint8_t result);
};

class RemoteReaderConnectReset : public RemoteReaderSend
{
public:
    RemoteReaderConnectReset();
    int Request(const std::string &sessionId, const std::string &connectCode,
                const std::string &syncKey);
};

class RemoteReaderConnectResetAnswer : public RemoteReaderSend
{
public:
    RemoteReaderConnectResetAnswer();
    // atr is sent only with result 0.
    int Request(const std::string &sessionId, const std::string &connectCode,
                const std::string &syncKey, uint8_t result, std::span<const uint8_t> atr);
};

class RemoteReaderApduSend : public RemoteReaderSend
{
public:
    RemoteReaderApduSend();
    int Request(const std::string &sessionId, const std::string &connectCode,
                const std::string &syncKey, std::span<const uint8_t> apdu);
};

class RemoteReaderApduSendAnswer : public RemoteReaderSend
{
public:
    RemoteReaderApduSendAnswer();
    // response (data and status word) is sent only with result 0.
    int Request(const std::string &sessionId, const std::string &connectCode,
                const std::string &syncKey, uint8_t result, std::span<const uint8_t> response);
};

// The six messages that carry only the session id and the connect code.
class RemoteSessionNoticeSend : public RemoteReaderSend
{
public:
    int Request(const std::string &sessionId, const std::string &connectCode);

protected:
    using RemoteReaderSend::RemoteReaderSend;
};

class RemoteReaderSessionActive : public RemoteSessionNoticeSend
{
public:
    RemoteReaderSessionActive() : RemoteSessionNoticeSend("RRSA") {}
};

class RemoteReaderSessionPop : public RemoteSessionNoticeSend
{
public:
    RemoteReaderSessionPop() : RemoteSessionNoticeSend("RRSPOP") {}
};

class RemoteReaderSessionReaderQuit : public RemoteSessionNoticeSend
{
public:
    RemoteReaderSessionReaderQuit() : RemoteSessionNoticeSend("RRQS") {}
};

class RemoteReaderSessionSenderQuit : public RemoteSessionNoticeSend
{
public:
    RemoteReaderSessionSenderQuit() : RemoteSessionNoticeSend("SUQS") {}
};

class RemoteSenderSessionPop : public RemoteSessionNoticeSend
{
public:
    RemoteSenderSessionPop() : RemoteSessionNoticeSend("SUSPOP") {}
};
