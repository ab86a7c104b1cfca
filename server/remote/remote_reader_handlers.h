#pragma once
// The pushed messages of remote-reader sessions and the router that turns a datagram of the
// reader channel into the handler for its code. Each handler serves one pushed frame: it checks
// the server's result code, reads and checks its elements, verifies the session MAC and then
// hands the values on: the remote user's answers to RemoteReaderClient (remote_reader_client.h),
// the owner's requests to the installed RemoteOwnerSink (remote_session_sinks.h).
//
//   code       class                                  for          elements required
//   "RRAN"     RemoteReaderActiveNotifyProc           owner (TCP)  0x3015
//   "RRCREQT"  RemoteReaderConnectReqTransmitProc     owner        0x301A 0x3013 0x3015 0x3019
//   "RRCREQAS" RemoteReaderConnectReqAnswerProc       remote user  0x3015 0x301A 0x3019 0x301B
//   "RRSAN"    RemoteReaderSessionActiveNotifyProc    owner        0x3013 0x3015 0x301A
//   "RRCRT"    RemoteReaderConnectResetTransmitProc   owner        0x3013 0x301A 0x3015 0x3019
//   "RRCRSTAS" RemoteReaderConnectResetAnswerProc     remote user  0x3015 0x301A 0x3019 0x301C,
//                                                                  0x3018 with result 0
//   "RRAST"    RemoteReaderApduSendTransmitProc       owner        0x3013 0x301A 0x3015 0x3019
//                                                                  0x301D
//   "RRASA"    RemoteReaderApduSendAnswerProc         remote user  0x3015 0x301A 0x3019,
//                                                                  0x301F (1 byte), 0x301E with
//                                                                  result 0
//   "SPOPNS"   RemoteReaderSessionPopNotifySenderProc remote user  0x3015 0x301A
//   "SPOPNRR"  RemoteReaderSessionPopNotifyReaderProc owner        0x3015 0x301A
//   "QSN"      RemoteReaderSessionQuitNotifyProc      either side  0x3015 0x301A 0x3020 (1 byte)
//
// Required: present with at least one byte (exactly one where said) and no wider than its slot
// (texts 199 characters, sync keys 99, APDU 261 bytes, ATR 256, response 258); anything else is
// missing and the reading step gives 2. On the owner's side that is silent; on the remote user's
// side the waiting request of the handler's kind fails at once with the missing element's text
// ("Response Connect Code not exist", "Response Session ID not exist", "Response synchro key not
// exist", "Response Session Request result not exist", "Response Session Reset result not exist",
// "Response ATR not exist", "Response APDU response result not exist", "Apdu execute Response
// data not exist"). A non-zero server result code or a MAC that does not verify fails it with the
// result record's text; a non-zero server result also ends the client's session (the relay holds
// none). Each waiting request is completed at most once per datagram.
//
// "QSN" goes to the side whose session it names: the owner's when the installed owner sink
// recognises the session id and connect code, else the remote user's (matched against the
// client's current reader).

#include "server/remote/remote_session_sinks.h"
#include "server/wire/message_envelope.h"
#include "server/wire/security_variants.h"

#include <cstdint>
#include <string>
#include <vector>

// The reading helpers every remote-reader handler shares.
class RemoteReaderRecv : public AuthentictedRecv
{
protected:
    // A present, non-empty text of at most width bytes.
    bool ReadText(uint32_t tag, size_t width, std::string &out) const;
    // Present, non-empty bytes, at most width.
    bool ReadBytes(uint32_t tag, size_t width, std::vector<uint8_t> &out) const;
    // The first byte of a present element; with exact, the element must hold one byte.
    bool ReadByte(uint32_t tag, bool exact, uint8_t &out) const;
};

// "RRAN" on the user line: the server asks the owner of a connect code to activate its reader;
// when the code is in the local list (enabled or not) "RRA" goes out on the reader channel.
// A notice that fails its checks is logged; it never fails a line-on.
class RemoteReaderActiveNotifyProc : public RemoteReaderRecv
{
protected:
    int CheckResult() override { return 0; }
    int ParseAnswerFields() override;
    int Process() override;
    void OnError(int code) override;

private:
    std::string m_code;
};

// ---- the remote user's answers ----------------------------------------------------------------

class RemoteAnswerProc : public RemoteReaderRecv
{
protected:
    // Where an answer keeps its result byte and, with result 0, its data (none: dataTag 0).
    struct Layout
    {
        uint32_t resultTag;
        bool exactResult; // the result element must hold exactly one byte
        const char *resultMissing;
        uint32_t dataTag;
        size_t dataWidth;
        const char *dataMissing;
    };
    explicit RemoteAnswerProc(const Layout &layout) : m_layout(layout) {}

    // A non-zero server result fails the waiting request with the result text and, unless the
    // answer names another reader, ends the client's session.
    int CheckResult() override;
    // 0x3015, 0x301A and 0x3019 with their texts, then the result and data of the layout; 2
    // after noting the missing one.
    int ParseAnswerFields() override;
    void OnError(int code) override;
    // Completes the waiting request as failed with text (once).
    void FailOnce(const std::string &text);
    virtual void Fail(const std::string &text) = 0;

    std::string m_code, m_sessionId, m_syncKey;
    uint8_t m_result = 0;
    std::vector<uint8_t> m_data;
    std::string m_missingText;
    bool m_completed = false;

private:
    int Missing(const char *text);

    Layout m_layout;
};

class RemoteReaderConnectReqAnswerProc : public RemoteAnswerProc
{
public:
    RemoteReaderConnectReqAnswerProc();

protected:
    int Process() override;
    void Fail(const std::string &text) override;
};

class RemoteReaderConnectResetAnswerProc : public RemoteAnswerProc
{
public:
    RemoteReaderConnectResetAnswerProc();

protected:
    int Process() override;
    void Fail(const std::string &text) override;
};

class RemoteReaderApduSendAnswerProc : public RemoteAnswerProc
{
public:
    RemoteReaderApduSendAnswerProc();

protected:
    int Process() override;
    void Fail(const std::string &text) override;
};

// "SPOPNS": the owner's keep-alive; moves the client's last received when it names the current
// reader.
class RemoteReaderSessionPopNotifySenderProc : public RemoteReaderRecv
{
protected:
    int ParseAnswerFields() override;
    int Process() override;

private:
    std::string m_code, m_sessionId;
};

// ---- the owner's requests ----------------------------------------------------------------------

class RemoteOwnerRequestProc : public RemoteReaderRecv
{
protected:
    int CheckResult() override { return 0; }
    // 0x3013, 0x301A, 0x3015, 0x3019.
    int ParseAnswerFields() override;
    RemoteOwnerRequest m_request;
};

class RemoteReaderConnectReqTransmitProc : public RemoteOwnerRequestProc
{
protected:
    int Process() override;
};

class RemoteReaderConnectResetTransmitProc : public RemoteOwnerRequestProc
{
protected:
    int Process() override;
};

class RemoteReaderApduSendTransmitProc : public RemoteOwnerRequestProc
{
protected:
    int ParseAnswerFields() override;
    int Process() override;

private:
    std::vector<uint8_t> m_apdu;
};

class RemoteReaderSessionActiveNotifyProc : public RemoteReaderRecv
{
protected:
    int CheckResult() override;
    int ParseAnswerFields() override;
    int Process() override;

private:
    std::string m_code, m_sessionId, m_userName;
};

class RemoteReaderSessionPopNotifyReaderProc : public RemoteReaderRecv
{
protected:
    int ParseAnswerFields() override;
    int Process() override;

private:
    std::string m_code, m_sessionId;
};

class RemoteReaderSessionQuitNotifyProc : public RemoteReaderRecv
{
protected:
    int CheckResult() override;
    int ParseAnswerFields() override;
    int Process() override;

private:
    std::string m_code, m_sessionId;
    uint8_t m_reason = 0;
};

// ---- routing -----------------------------------------------------------------------------------

// The reader channel's receive callback: 0 when a handler ran, 1 when the datagram was dropped
// (not a frame, a code that is not one of the ten, or routing not open yet). The handler's own
// result is not passed on.
int RemoteReaderMessageRouter(const uint8_t *datagram, size_t length);

// Routing stays closed until the main frame exists: before that every push (the reader channel's
// and "RRAN") is dropped unanswered and changes nothing. The frame opens it once it can serve
// sessions and closes it as it goes.
void SetRemoteReaderRoutingOpen(bool open);
bool IsRemoteReaderRoutingOpen();

// Installs RemoteReaderMessageRouter as the reader channel's receiver and the "RRAN" route of
// the user line; called before the network starts.
void InstallRemoteReaderRouting();
