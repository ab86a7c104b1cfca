#pragma once
// Where the remote-reader handlers deliver what they accepted. The handlers (remote_reader_
// handlers.h) read and check a pushed message; the side that acts on it implements one of these
// interfaces and installs it. Nothing installed: the notice has no effect (the datagram is read
// and dropped), which is also what happens before the main frame exists.
//
// Every function runs on the UDP receive thread, one datagram at a time, with the values already
// read and checked: texts are whole (never cut), session ids and connect codes at most 199
// characters, sync keys at most 99, an APDU at most 261 bytes. A function must not wait on the GUI
// thread (post to it instead) and must not block for long: the next datagram waits behind it.
// Return values are the handler's result (0 handled, 2 dropped); the router does not pass them on.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

// The request fields the server hands to a reader owner: the session id it assigned (0x301A),
// the remote user's name it added (0x3013), the connect code (0x3015) and the sync key (0x3019).
struct RemoteOwnerRequest
{
    std::string sessionId;
    std::string userName;
    std::string connectCode;
    std::string syncKey;
};

// The reader owner's side: requests for a local reader that this installation lends.
class RemoteOwnerSink
{
public:
    virtual ~RemoteOwnerSink() = default;
    // "RRCREQT": a remote user asks to connect.
    virtual int OnConnectRequest(const RemoteOwnerRequest &request) = 0;
    // "RRSAN": the remote user received the approval and the session is active. Called under
    // the client's session-active lock.
    virtual int OnSessionActive(const std::string &sessionId, const std::string &connectCode,
                                const std::string &userName) = 0;
    // "RRSAN" with a non-zero server result or a missing element, and "QSN" with a non-zero
    // server result for this owner's session: the owner's session window fails with text
    // ("Session active notify param incorrect").
    virtual void OnSessionActiveFailed(const std::string &text) = 0;
    // "RRCRT": reset the card of the session's reader.
    virtual int OnResetRequest(const RemoteOwnerRequest &request) = 0;
    // "RRAST": run apdu on the session's reader.
    virtual int OnApduRequest(const RemoteOwnerRequest &request,
                              std::span<const uint8_t> apdu) = 0;
    // "SPOPNRR": the remote user's keep-alive. Called under the client's notice lock.
    virtual int OnUserKeepAlive(const std::string &sessionId, const std::string &connectCode) = 0;
    // Whether sessionId and connectCode name the session this owner has recorded: a "QSN" for it
    // goes to OnSessionQuit, any other "QSN" to the remote-user side.
    virtual bool IsOwnerSession(const std::string &sessionId,
                                const std::string &connectCode) const = 0;
    // "QSN" for this owner's session; reason 0: the remote user stopped, other: ended abnormally.
    // Called under the client's notice lock.
    virtual int OnSessionQuit(const std::string &sessionId, const std::string &connectCode,
                              uint8_t reason) = 0;
};

// The remote user's session window, driven by RemoteReaderClient (remote_reader_client.h).
class RemoteClientWindow
{
public:
    virtual ~RemoteClientWindow() = default;
    // A connect succeeded: show readerName and connectId, start the keep-alive and liveness
    // timers, and have the frame place and show the window. Called on the thread that connected;
    // returns once the window has taken the values (it may wait for the GUI thread).
    virtual void SessionOpened(const std::string &readerName, const std::string &connectId) = 0;
    // A request is on its way: 1 a reset, 2 an APDU (the window's request animation). Must not
    // wait for the GUI thread.
    virtual void RequestIndication(int kind) = 0;
    // The session ended ("QSN" for the client's current reader): text is "Remote reader quit
    // session" or "Session exception quit". Called on the UDP receive thread under the client's
    // notice lock; must not wait for the GUI thread.
    virtual void SessionEnded(const std::string &text) = 0;
};

// The installed sinks; nullptr removes one. Thread-safe; a sink stays alive while a handler uses
// it (the handler holds its own reference).
void SetRemoteOwnerSink(std::shared_ptr<RemoteOwnerSink> sink);
std::shared_ptr<RemoteOwnerSink> GetRemoteOwnerSink();
void SetRemoteClientWindow(std::shared_ptr<RemoteClientWindow> window);
std::shared_ptr<RemoteClientWindow> GetRemoteClientWindow();
