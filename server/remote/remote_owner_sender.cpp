/*
 * Turns each of the owner's replies into one message object, sends it and hands the send's code
 * back to the caller. The message objects live only for the call, and the sender keeps no session
 * state: session ID, connect code and key come in with each call.
 */
#include "server/remote/remote_owner_sender.h"

#include "server/remote/remote_reader_messages.h"
#include "util/log.h"

namespace {

// Returns rc unchanged, so a send can be wrapped directly in a return statement.
int Traced(const char *code, int rc)
{
    if (rc != 0)
        OutputLog("%s send failed, code %d\r\n", code, rc);
    return rc;
}

} // namespace

// The key comes from the request block itself here, while the reset and APDU answers are given
// theirs as a separate argument.
int UdpRemoteOwnerSender::SendConnectAnswer(const RemoteRequestBlock &request, uint8_t result)
{
    RemoteReaderConnectReqAnswer answer;
    return Traced("RRCREQAS", answer.Request(RemoteReaderIdentity(), request.sessionId,
                                             request.connectCode, request.syncKey, result));
}

int UdpRemoteOwnerSender::SendResetAnswer(const RemoteRequestBlock &session, const std::string &key,
                                          uint8_t result, std::span<const uint8_t> atr)
{
    RemoteReaderConnectResetAnswer answer;
    return Traced("RRCRSTAS",
                  answer.Request(session.sessionId, session.connectCode, key, result, atr));
}

int UdpRemoteOwnerSender::SendApduAnswer(const RemoteRequestBlock &session, const std::string &key,
                                         uint8_t result, std::span<const uint8_t> response)
{
    RemoteReaderApduSendAnswer answer;
    return Traced("RRASA",
                  answer.Request(session.sessionId, session.connectCode, key, result, response));
}

int UdpRemoteOwnerSender::SendKeepAlive(const std::string &sessionId,
                                        const std::string &connectCode)
{
    RemoteReaderSessionPop pop;
    return Traced("RRSPOP", pop.Request(sessionId, connectCode));
}

int UdpRemoteOwnerSender::SendStop(const std::string &sessionId, const std::string &connectCode)
{
    RemoteReaderSessionReaderQuit quit;
    return Traced("RRQS", quit.Request(sessionId, connectCode));
}
