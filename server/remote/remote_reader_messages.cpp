/*
 * Builds and sends the remote-reader session messages. A Request call adds its elements one after
 * another, then hands over to SendOnReaderChannel, which picks the channel and credential and
 * calls Send. The Request methods do not look at what the Add calls return; a field that is too
 * wide is remembered in m_refused, and that flag stops the send at the end. The flag is not
 * cleared again, so a new message needs a new object.
 */
#include "server/remote/remote_reader_messages.h"

#include "server/signin/sign_in_service.h"
#include "server/wire/session_credential.h"

#include <atomic>

namespace {

constexpr const char *kVersion = "0.1";

// Not owned: whoever installs a client must keep it alive until it is replaced and the sends
// already using it have ended. The atomic covers the pointer alone.
std::atomic<UdpPushClient *> g_channel{nullptr};

} // namespace

void SetRemoteReaderChannel(UdpPushClient *channel)
{
    g_channel.store(channel);
}

// Loads the pointer once, so a concurrent reset to nullptr cannot fall between the test and the
// dereference.
UdpPushClient &RemoteReaderChannel()
{
    if (UdpPushClient *channel = g_channel.load())
        return *channel;
    return SignInService::Instance().ReaderChannel();
}

ClientIdentityBlock RemoteReaderIdentity()
{
    return SignInService::Instance().GetIdentity();
}

RemoteReaderSend::RemoteReaderSend(std::string_view code) : AuthentictedSend(code, kVersion)
{
}

// Passes size() bytes, so the terminator is neither sent nor counted: 199 characters fit
// kRemoteTextWidth, 200 do not.
int RemoteReaderSend::AddText(uint32_t tag, const std::string &text, size_t width)
{
    return AddBytes(tag, {reinterpret_cast<const uint8_t *>(text.data()), text.size()}, width);
}

// A refused field is not added, and m_refused makes the later send return 2 even though the caller
// drops this result.
int RemoteReaderSend::AddBytes(uint32_t tag, std::span<const uint8_t> bytes, size_t width)
{
    if (bytes.size() > width) {
        m_refused = true;
        return 2;
    }
    return AddBody(tag, bytes);
}

int RemoteReaderSend::AddByte(uint32_t tag, uint8_t value)
{
    return AddBody(tag, {&value, 1});
}

// The refusal is tested first, so a refused message touches neither channel nor credential. Both
// are looked up at send time, so a change made after the object was constructed still takes
// effect.
int RemoteReaderSend::SendOnReaderChannel()
{
    if (m_refused)
        return 2;
    SetUdpChannel(&RemoteReaderChannel());
    SetCredential(GetGlobalCredential());
    return Send();
}

RemoteReaderActive::RemoteReaderActive() : RemoteReaderSend("RRA")
{
}

int RemoteReaderActive::Request(const ClientIdentityBlock &identity,
                                const std::string &connectCode)
{
    AddByte(0x3016, 0);
    // The identity goes through AddBody directly, so no width limit is applied to it here.
    AddBody(0xB000, identity.GetBytes());
    AddText(0xB015, connectCode, kRemoteTextWidth);
    return SendOnReaderChannel();
}

RemoteReaderConnectReq::RemoteReaderConnectReq() : RemoteReaderSend("RRCREQ")
{
}

int RemoteReaderConnectReq::Request(const ClientIdentityBlock &identity,
                                    const std::string &connectId, const std::string &appletAid,
                                    const std::string &syncKey)
{
    AddByte(0x3016, 0);
    AddBody(0xB000, identity.GetBytes());
    AddText(0x3015, connectId, kRemoteTextWidth);
    AddText(0x3019, syncKey, kRemoteSyncKeyWidth);
    if (!appletAid.empty())
        AddText(0x3029, appletAid, kRemoteTextWidth);
    return SendOnReaderChannel();
}

RemoteReaderConnectReqAnswer::RemoteReaderConnectReqAnswer() : RemoteReaderSend("RRCREQAS")
{
}

int RemoteReaderConnectReqAnswer::Request(const ClientIdentityBlock &identity,
                                          const std::string &sessionId,
                                          const std::string &connectCode,
                                          const std::string &syncKey, uint8_t result)
{
    AddByte(0x3016, 0);
    AddBody(0xB000, identity.GetBytes());
    AddText(0x301A, sessionId, kRemoteTextWidth);
    AddText(0x3015, connectCode, kRemoteTextWidth);
    AddText(0x3019, syncKey, kRemoteSyncKeyWidth);
    AddByte(0x301B, result);
    return SendOnReaderChannel();
}

RemoteReaderConnectReset::RemoteReaderConnectReset() : RemoteReaderSend("RRCR")
{
}

int RemoteReaderConnectReset::Request(const std::string &sessionId,
                                      const std::string &connectCode, const std::string &syncKey)
{
    AddText(0x301A, sessionId, kRemoteTextWidth);
    AddText(0x3015, connectCode, kRemoteTextWidth);
    AddText(0x3019, syncKey, kRemoteSyncKeyWidth);
    return SendOnReaderChannel();
}

RemoteReaderConnectResetAnswer::RemoteReaderConnectResetAnswer() : RemoteReaderSend("RRCRSTAS")
{
}

int RemoteReaderConnectResetAnswer::Request(const std::string &sessionId,
                                            const std::string &connectCode,
                                            const std::string &syncKey, uint8_t result,
                                            std::span<const uint8_t> atr)
{
    AddText(0x301A, sessionId, kRemoteTextWidth);
    AddText(0x3015, connectCode, kRemoteTextWidth);
    AddText(0x3019, syncKey, kRemoteSyncKeyWidth);
    AddByte(0x301C, result);
    // With another result atr is not even measured, so an oversized one cannot block the failure
    // answer.
    if (result == 0)
        AddBytes(0x3018, atr, kRemoteAtrWidth);
    return SendOnReaderChannel();
}

RemoteReaderApduSend::RemoteReaderApduSend() : RemoteReaderSend("RRAS")
{
}

int RemoteReaderApduSend::Request(const std::string &sessionId, const std::string &connectCode,
                                  const std::string &syncKey, std::span<const uint8_t> apdu)
{
    AddText(0x301A, sessionId, kRemoteTextWidth);
    AddText(0x3015, connectCode, kRemoteTextWidth);
    AddText(0x3019, syncKey, kRemoteSyncKeyWidth);
    AddBytes(0x301D, apdu, kRemoteApduWidth);
    return SendOnReaderChannel();
}

RemoteReaderApduSendAnswer::RemoteReaderApduSendAnswer() : RemoteReaderSend("RRASA")
{
}

int RemoteReaderApduSendAnswer::Request(const std::string &sessionId,
                                        const std::string &connectCode,
                                        const std::string &syncKey, uint8_t result,
                                        std::span<const uint8_t> response)
{
    AddText(0x301A, sessionId, kRemoteTextWidth);
    AddText(0x3015, connectCode, kRemoteTextWidth);
    AddText(0x3019, syncKey, kRemoteSyncKeyWidth);
    AddByte(0x301F, result);
    // The limit counts the status word: 256 data bytes plus 2 make 258 and pass, 259 are refused.
    // After a failure the response is ignored, whatever its size.
    if (result == 0)
        AddBytes(0x301E, response, kRemoteResponseWidth);
    return SendOnReaderChannel();
}

// Shared by the notice classes; the code given to the constructor is what tells them apart on the
// wire.
int RemoteSessionNoticeSend::Request(const std::string &sessionId, const std::string &connectCode)
{
    AddText(0x301A, sessionId, kRemoteTextWidth);
    AddText(0x3015, connectCode, kRemoteTextWidth);
    return SendOnReaderChannel();
}
