/*
 * Turns pushed remote-reader frames into calls on the remote user's client or the owner's sink.
 * The router parses a datagram and picks a handler type by its code; a fresh handler then gets the
 * credential and the packet and is run through its result check, element reading and processing
 * steps. The reading step fills the handler's members, so code in the result check has to read the
 * packet itself. Processing takes one of the client's locks where a waiting request or a session
 * notice is touched. One open/closed gate stands before both entry routes, the reader channel's
 * and that of the active notice.
 */
#include "server/remote/remote_reader_handlers.h"

#include "server/remote/local_reader_connect_list.h"
#include "server/remote/remote_reader_client.h"
#include "server/remote/remote_reader_messages.h"
#include "server/signin/sign_in_service.h"
#include "server/signin/user_session.h"
#include "server/wire/session_credential.h"
#include "util/log.h"

#include <atomic>
#include <mutex>

namespace {

// Atomic because the gate is read where datagrams arrive while another thread may open or close
// it. It starts closed.
std::atomic<bool> g_routingOpen{false};

constexpr const char *kSessionActiveIncorrect = "Session active notify param incorrect";

} // namespace

// ---- reading -----------------------------------------------------------------------------------

bool RemoteReaderRecv::ReadText(uint32_t tag, size_t width, std::string &out) const
{
    // The width is inclusive: with a width of 199, 199 bytes pass and 200 count as missing. On
    // failure out keeps its former value.
    const TlvElement *e = FindField(tag);
    if (e == nullptr || e->value.empty() || e->value.size() > width)
        return false;
    out.assign(e->value.begin(), e->value.end());
    return true;
}

bool RemoteReaderRecv::ReadBytes(uint32_t tag, size_t width, std::vector<uint8_t> &out) const
{
    const TlvElement *e = FindField(tag);
    if (e == nullptr || e->value.empty() || e->value.size() > width)
        return false;
    out = e->value;
    return true;
}

bool RemoteReaderRecv::ReadByte(uint32_t tag, bool exact, uint8_t &out) const
{
    // Without exact, extra bytes are ignored: an element holding 00 01 reads as 0. With exact the
    // same element is refused.
    const TlvElement *e = FindField(tag);
    if (e == nullptr || e->value.empty() || (exact && e->value.size() != 1))
        return false;
    out = e->value[0];
    return true;
}

// ---- "RRAN" ------------------------------------------------------------------------------------

int RemoteReaderActiveNotifyProc::ParseAnswerFields()
{
    return ReadText(0x3015, kRemoteTextWidth, m_code) ? 0 : 2;
}

int RemoteReaderActiveNotifyProc::Process()
{
    // Held through the lookup and the request, so reader notices that take this lock are handled
    // one after another.
    std::lock_guard lock(UserSessionManager::Instance().GetReaderNoticeLock());
    // Only the presence of the code matters; the entry that is found is not looked at.
    if (!GetLocalReaderConnectList().FindById(m_code))
        return 2;
    RemoteReaderActive rra;
    return rra.Request(RemoteReaderIdentity(), m_code);
}

void RemoteReaderActiveNotifyProc::OnError(int code)
{
    // The notice has nothing to do with a line-on that may be waiting: it is only traced.
    const std::string text = GetResultText();
    OutputLog("Remote reader active notice refused (%d)%s%s\r\n", code, text.empty() ? "" : ": ",
              text.c_str());
}

// ---- the remote user's answers -----------------------------------------------------------------

int RemoteAnswerProc::Missing(const char *text)
{
    // Gives back the reading step's failure code, so a caller can note the text and leave in one
    // statement. OnError picks the text up later.
    m_missingText = text;
    return 2;
}

int RemoteAnswerProc::ParseAnswerFields()
{
    // The order decides which text is reported when several elements are missing: without 0x301A
    // and 0x3019 the session ID text wins, as reading stops at the first gap.
    if (!ReadText(0x3015, kRemoteTextWidth, m_code))
        return Missing("Response Connect Code not exist");
    if (!ReadText(0x301A, kRemoteTextWidth, m_sessionId))
        return Missing("Response Session ID not exist");
    if (!ReadText(0x3019, kRemoteSyncKeyWidth, m_syncKey))
        return Missing("Response synchro key not exist");
    if (!ReadByte(m_layout.resultTag, m_layout.exactResult, m_result))
        return Missing(m_layout.resultMissing);
    // Data is demanded only of a successful answer. With result 1 and no data element the step
    // still gives 0 and m_data stays empty, so the client learns of the failed result and not of a
    // missing element.
    if (m_layout.dataTag != 0 && m_result == 0 &&
        !ReadBytes(m_layout.dataTag, m_layout.dataWidth, m_data))
        return Missing(m_layout.dataMissing);
    return 0;
}

void RemoteAnswerProc::FailOnce(const std::string &text)
{
    // More than one step can report the same failure, for example CheckResult and then OnError.
    // The first text stands and later ones are dropped.
    if (m_completed)
        return;
    m_completed = true;
    Fail(text);
}

int RemoteAnswerProc::CheckResult()
{
    if (m_packet->GetResult().GetCode() == 0)
        return 0;
    RemoteReaderClient &client = RemoteReaderClient::Instance();
    // m_code is not filled yet at this step, so the connect code is read from the packet. An
    // answer whose code can't be read also ends the session; only one that clearly names another
    // reader leaves it alone.
    std::string code;
    if (!ReadText(0x3015, kRemoteTextWidth, code) || client.IsCurrentReader(code))
        client.SetEnded();
    // Comes after SetEnded, so the request thread finds the session already ended when it wakes.
    FailOnce(GetResultText());
    return 6;
}

void RemoteAnswerProc::OnError(int /*code*/)
{
    // A noted text means that reading stopped at a missing element; without one the failure came
    // from another check and the result record's text is used.
    FailOnce(m_missingText.empty() ? GetResultText() : m_missingText);
}

// Data tag 0 makes the reading step skip the data, so the null text is not reached.
RemoteReaderConnectReqAnswerProc::RemoteReaderConnectReqAnswerProc()
    : RemoteAnswerProc({0x301B, false, "Response Session Request result not exist", 0, 0, nullptr})
{
}

int RemoteReaderConnectReqAnswerProc::Process()
{
    RemoteReaderClient &client = RemoteReaderClient::Instance();
    std::lock_guard lock(client.ConnectAnswerLock());
    // Set before the call because AcceptConnectAnswer itself fails the request on another connect
    // code and gives 2; an OnError after that must not complete it again with a different text.
    m_completed = true; // the client completes the request itself from here on
    return client.AcceptConnectAnswer(m_code, m_syncKey, m_sessionId, m_result);
}

void RemoteReaderConnectReqAnswerProc::Fail(const std::string &text)
{
    RemoteReaderClient &client = RemoteReaderClient::Instance();
    // Fail takes the same lock as Process, and a std::mutex is not recursive, so FailOnce must not
    // be called while Process holds it.
    std::lock_guard lock(client.ConnectAnswerLock());
    // The non-zero result makes the client take text as its last message; the session ID is empty
    // and the answer also counts as refused.
    client.OnConnectAnswer(1, text, std::string(), 1);
}

RemoteReaderConnectResetAnswerProc::RemoteReaderConnectResetAnswerProc()
    : RemoteAnswerProc({0x301C, false, "Response Session Reset result not exist", 0x3018,
                        kRemoteAtrWidth, "Response ATR not exist"})
{
}

int RemoteReaderConnectResetAnswerProc::Process()
{
    RemoteReaderClient &client = RemoteReaderClient::Instance();
    std::lock_guard lock(client.ResetAnswerLock());
    m_completed = true;
    return client.AcceptResetAnswer(m_code, m_syncKey, m_result, m_data);
}

void RemoteReaderConnectResetAnswerProc::Fail(const std::string &text)
{
    RemoteReaderClient &client = RemoteReaderClient::Instance();
    std::lock_guard lock(client.ResetAnswerLock());
    client.OnResetAnswer(1, text, {});
}

// Unlike the connect and reset answers, the result element must be exactly one byte here; a
// two-byte 0x301F is reported as missing.
RemoteReaderApduSendAnswerProc::RemoteReaderApduSendAnswerProc()
    : RemoteAnswerProc({0x301F, true, "Response APDU response result not exist", 0x301E,
                        kRemoteResponseWidth, "Apdu execute Response data not exist"})
{
}

int RemoteReaderApduSendAnswerProc::Process()
{
    RemoteReaderClient &client = RemoteReaderClient::Instance();
    std::lock_guard lock(client.ApduAnswerLock());
    m_completed = true;
    return client.AcceptApduAnswer(m_code, m_syncKey, m_result, m_data);
}

void RemoteReaderApduSendAnswerProc::Fail(const std::string &text)
{
    RemoteReaderClient &client = RemoteReaderClient::Instance();
    std::lock_guard lock(client.ApduAnswerLock());
    client.OnApduAnswer(1, text, {});
}

int RemoteReaderSessionPopNotifySenderProc::ParseAnswerFields()
{
    // The session ID must be present for the notice to count, but only the connect code is passed
    // on to the client.
    return ReadText(0x3015, kRemoteTextWidth, m_code) &&
                   ReadText(0x301A, kRemoteTextWidth, m_sessionId)
               ? 0
               : 2;
}

int RemoteReaderSessionPopNotifySenderProc::Process()
{
    RemoteReaderClient &client = RemoteReaderClient::Instance();
    std::lock_guard lock(client.NoticeLock());
    return client.OwnerKeepAlive(m_code);
}

// ---- the owner's requests ----------------------------------------------------------------------

int RemoteOwnerRequestProc::ParseAnswerFields()
{
    // Reading stops at the first missing element, so after a 2 m_request may be partly filled and
    // must not be used.
    return ReadText(0x3013, kRemoteTextWidth, m_request.userName) &&
                   ReadText(0x301A, kRemoteTextWidth, m_request.sessionId) &&
                   ReadText(0x3015, kRemoteTextWidth, m_request.connectCode) &&
                   ReadText(0x3019, kRemoteSyncKeyWidth, m_request.syncKey)
               ? 0
               : 2;
}

int RemoteReaderConnectReqTransmitProc::Process()
{
    // Fetched once, so the null test and the call use the same sink. With no sink installed the
    // request ends with 2.
    const auto sink = GetRemoteOwnerSink();
    return sink ? sink->OnConnectRequest(m_request) : 2;
}

int RemoteReaderConnectResetTransmitProc::Process()
{
    const auto sink = GetRemoteOwnerSink();
    return sink ? sink->OnResetRequest(m_request) : 2;
}

int RemoteReaderApduSendTransmitProc::ParseAnswerFields()
{
    // The common elements come first; their failure code is passed on and the APDU is then not
    // read.
    if (const int rc = RemoteOwnerRequestProc::ParseAnswerFields(); rc != 0)
        return rc;
    return ReadBytes(0x301D, kRemoteApduWidth, m_apdu) ? 0 : 2;
}

int RemoteReaderApduSendTransmitProc::Process()
{
    const auto sink = GetRemoteOwnerSink();
    return sink ? sink->OnApduRequest(m_request, m_apdu) : 2;
}

int RemoteReaderSessionActiveNotifyProc::CheckResult()
{
    if (m_packet->GetResult().GetCode() == 0)
        return 0;
    // The owner is told here as well as in the reading step, with the same text, so a refused
    // notice and an incomplete one look alike to it.
    if (const auto sink = GetRemoteOwnerSink())
        sink->OnSessionActiveFailed(kSessionActiveIncorrect);
    return 6;
}

int RemoteReaderSessionActiveNotifyProc::ParseAnswerFields()
{
    if (ReadText(0x3013, kRemoteTextWidth, m_userName) &&
        ReadText(0x3015, kRemoteTextWidth, m_code) &&
        ReadText(0x301A, kRemoteTextWidth, m_sessionId))
        return 0;
    if (const auto sink = GetRemoteOwnerSink())
        sink->OnSessionActiveFailed(kSessionActiveIncorrect);
    return 2;
}

int RemoteReaderSessionActiveNotifyProc::Process()
{
    const auto sink = GetRemoteOwnerSink();
    if (!sink)
        return 2;
    // Held during the sink's call, so OnSessionActive must not take this lock again on the same
    // thread.
    std::lock_guard lock(RemoteReaderClient::Instance().SessionActiveLock());
    return sink->OnSessionActive(m_sessionId, m_code, m_userName);
}

int RemoteReaderSessionPopNotifyReaderProc::ParseAnswerFields()
{
    return ReadText(0x3015, kRemoteTextWidth, m_code) &&
                   ReadText(0x301A, kRemoteTextWidth, m_sessionId)
               ? 0
               : 2;
}

int RemoteReaderSessionPopNotifyReaderProc::Process()
{
    const auto sink = GetRemoteOwnerSink();
    if (!sink)
        return 2;
    // The lock shared with the remote user's keep-alive and the quit notice, so a keep-alive and a
    // quit are not handled at the same time.
    std::lock_guard lock(RemoteReaderClient::Instance().NoticeLock());
    return sink->OnUserKeepAlive(m_sessionId, m_code);
}

int RemoteReaderSessionQuitNotifyProc::CheckResult()
{
    if (m_packet->GetResult().GetCode() == 0)
        return 0;
    // The failure text is the owner's window's only when the notice names the owner's session.
    std::string code, sessionId;
    const auto sink = GetRemoteOwnerSink();
    if (sink && ReadText(0x3015, kRemoteTextWidth, code) &&
        ReadText(0x301A, kRemoteTextWidth, sessionId) && sink->IsOwnerSession(sessionId, code))
        sink->OnSessionActiveFailed(kSessionActiveIncorrect);
    return 6;
}

int RemoteReaderSessionQuitNotifyProc::ParseAnswerFields()
{
    return ReadText(0x3015, kRemoteTextWidth, m_code) &&
                   ReadText(0x301A, kRemoteTextWidth, m_sessionId) &&
                   ReadByte(0x3020, true, m_reason)
               ? 0
               : 2;
}

int RemoteReaderSessionQuitNotifyProc::Process()
{
    RemoteReaderClient &client = RemoteReaderClient::Instance();
    std::lock_guard lock(client.NoticeLock());
    // The owner's side is asked first, under the lock, so another notice cannot change the session
    // between the test and the call. With no sink, or a session it does not know, the notice falls
    // to the client.
    if (const auto sink = GetRemoteOwnerSink(); sink && sink->IsOwnerSession(m_sessionId, m_code))
        return sink->OnSessionQuit(m_sessionId, m_code, m_reason);
    return client.SessionQuitNotice(m_code, m_reason);
}

// ---- routing -----------------------------------------------------------------------------------

namespace {

template <typename Handler> int RunHandler(ResponseFrame &packet)
{
    // A copy made for this run and declared before the handler, which receives its address; it
    // therefore outlives the handler, and a later change of the global credential does not affect
    // the run.
    const SessionCredential credential = GetGlobalCredential();
    // A new handler for each frame, so flags such as m_completed and texts left by an earlier
    // datagram cannot carry over.
    Handler handler;
    handler.SetCredential(&credential);
    handler.SetPacket(&packet);
    handler.Run();
    return 0;
}

} // namespace

int RemoteReaderMessageRouter(const uint8_t *datagram, size_t length)
{
    // Tested before parsing, so a closed gate costs no work on the datagram.
    if (!IsRemoteReaderRoutingOpen())
        return 1;
    ResponseFrame packet;
    if (packet.Parse(datagram, length) != 0)
        return 1;
    // Refers into packet, which stays alive until the chosen handler has returned.
    const std::string &code = packet.GetHeader().GetCode();
    if (code == "RRCREQAS")
        return RunHandler<RemoteReaderConnectReqAnswerProc>(packet);
    if (code == "RRCREQT")
        return RunHandler<RemoteReaderConnectReqTransmitProc>(packet);
    if (code == "RRSAN")
        return RunHandler<RemoteReaderSessionActiveNotifyProc>(packet);
    if (code == "RRCRSTAS")
        return RunHandler<RemoteReaderConnectResetAnswerProc>(packet);
    if (code == "RRCRT")
        return RunHandler<RemoteReaderConnectResetTransmitProc>(packet);
    if (code == "RRASA")
        return RunHandler<RemoteReaderApduSendAnswerProc>(packet);
    if (code == "RRAST")
        return RunHandler<RemoteReaderApduSendTransmitProc>(packet);
    if (code == "SPOPNS")
        return RunHandler<RemoteReaderSessionPopNotifySenderProc>(packet);
    if (code == "SPOPNRR")
        return RunHandler<RemoteReaderSessionPopNotifyReaderProc>(packet);
    if (code == "QSN")
        return RunHandler<RemoteReaderSessionQuitNotifyProc>(packet);
    // An active notice arriving on this channel also ends here, as its code is served only by the
    // user line's route.
    return 1;
}

void SetRemoteReaderRoutingOpen(bool open)
{
    // Closing stops later frames only; a handler already past the test runs to its end.
    g_routingOpen.store(open);
}

bool IsRemoteReaderRoutingOpen()
{
    return g_routingOpen.load();
}

void InstallRemoteReaderRouting()
{
    SignInService::Instance().SetReaderReceiver(
        [](const uint8_t *datagram, size_t length) { RemoteReaderMessageRouter(datagram, length); });
    SetReaderActiveNotifyRoute([](ResponseFrame &packet) {
        // This route does not pass through RemoteReaderMessageRouter, so it has to test the gate
        // itself.
        if (!IsRemoteReaderRoutingOpen())
            return 1;
        return RunHandler<RemoteReaderActiveNotifyProc>(packet);
    });
}
