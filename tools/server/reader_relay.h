#pragma once
// The reader endpoint on UDP: the relay between a remote user and a reader's owner. One socket;
// every answer leaves from the local address the client's datagram came to. Each datagram holds
// one frame behind its 2-byte length and must prove a live login (token, session MAC, no replay);
// anything else is dropped without an answer. A login's endpoint is the source of its latest
// authenticated datagram.
//
// A connect request ("RRCREQ") is checked (the code exists, is enabled, its owner has a line, no
// session is open on it), given a session id and announced to the owner on its line ("RRAN"); the
// owner's "RRA" for that code tells where the owner is, and the request reaches it as "RRCREQT".
// Every later message is checked against the session (user-side codes only from its user,
// owner-side ones only from the owner's login that activated it) and pushed to the other side
// under the recipient's own MAC key, renamed:
//   user  "RRCREQ" "RRSA" "RRCR" "RRAS" "SUSPOP" "SUQS"  -> owner "RRCREQT" "RRSAN" "RRCRT"
//         "RRAST" "SPOPNRR" "QSN"
//   owner "RRCREQAS" "RRCRSTAS" "RRASA" "RRSPOP" "RRQS"  -> user  "RRCREQAS" "RRCRSTAS" "RRASA"
//         "SPOPNS" "QSN"
// Pushes to the owner carry the user's name (0x3013); the identity block (0xB000) never travels
// on. Session id, connect code and sync key pass unchanged. A re-sent reset or APDU request whose
// answer the relay holds (same session and key, and for APDUs the same command) is answered from
// it. A connect that fails (checks, no "RRA" within the activation wait, the owner's line gone) is
// answered at once with "RRCREQAS" and a result other than 0. A party silent past the silence
// limit, or whose line dropped, ends the session with "QSN" reason 1 to the other; "SUQS" and
// "RRQS" end it with reason 0. Keep-alives, resets and APDUs naming a session the relay does not
// know are answered with "QSN" reason 1, the requests then also with a failed answer, so a
// session lost with a restart of the server ends on both sides at once. Datagrams are kept below 1,200 bytes.
//
// One receive thread does all the work; the user endpoint's hooks come in on its threads. Sends
// (datagrams and line pushes) are made after the relay's lock is released.

#include "platform/net/net_io.h"
#include "tools/server/account_store.h"
#include "tools/server/request_handler.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class ReaderRelay
{
public:
    static constexpr size_t kMaxDatagram = 1199;

    struct Timing
    {
        uint32_t activateWaitMs = 5000;  // connect request to the owner's "RRA"
        uint32_t approvalWaitMs = 35000; // "RRCREQT" to the owner's answer (the user waits 30 s)
        uint32_t silenceMs = 15000;      // an open session's party without a message
    };

    // What the relay needs of the user endpoint.
    struct Lines
    {
        std::function<bool(int kind, const std::string &name)> isOnline;
        // Pushes build(login) on the lines of that owner; the number reached.
        std::function<int(int kind, const std::string &name,
                          const std::function<std::vector<uint8_t>(const Login &)> &build)>
            push;
    };

    // Where a datagram came from and the local address it came to.
    struct Endpoint
    {
        sockaddr_in peer{};
        in_addr local{};
    };

    ReaderRelay(RequestHandler &handler, AccountStore &store, Lines lines, Timing timing);
    ~ReaderRelay();
    ReaderRelay(const ReaderRelay &) = delete;
    ReaderRelay &operator=(const ReaderRelay &) = delete;

    bool Start(const std::string &host, uint32_t port, std::string &error);
    uint16_t Port() const { return m_port; }
    void Stop();

    // One received datagram (length prefix included), as the receive thread hands it on.
    void HandleDatagram(const uint8_t *data, size_t length, const Endpoint &from);
    // The deadlines: activation, approval and silence.
    void Tick();
    // A login's line dropped or the login ended: its sessions end.
    void LoginGone(int64_t loginId);

    // Message fields by identifier, in the order they go out.
    using Fields = std::vector<std::pair<uint32_t, std::vector<uint8_t>>>;
    // One renaming (in the source file).
    struct Route;

private:
    struct Held
    {
        bool set = false;
        std::string key;
        std::vector<uint8_t> command; // the APDU the answer belongs to
        Fields answer;
    };
    enum class Phase { kActivating, kApproving, kActive };
    struct Session
    {
        std::string id;
        ConnectCode code;
        Login user;
        std::optional<Login> owner;
        Phase phase = Phase::kActivating;
        std::string connectKey;
        std::vector<uint8_t> appletAid;
        net::Clock::time_point deadline; // activation or approval
        net::Clock::time_point userSeen, ownerSeen;
        std::map<std::string, std::vector<uint8_t>> apduByKey; // forwarded APDUs by sync key
        Held reset, apdu;
    };
    // A send made once the lock is released.
    struct Outgoing
    {
        Endpoint to;                 // a datagram to this endpoint
        std::string datagram;        // length prefix and frame
        std::function<void()> other; // or a push on a line
    };
    using Outbox = std::vector<Outgoing>;

    using Message = RequestHandler::AuthenticatedMessage;

    void ReceiveLoop();
    // Each returns the result for the log: 0 acted on, else why the message was dropped.
    int Dispatch(Message &m, Outbox &out);
    int ConnectRequest(Message &m, Outbox &out);
    int Activate(Message &m, Outbox &out);
    int FromUser(Message &m, const Route &route, Session &s, Outbox &out);
    int FromOwner(Message &m, const Route &route, Session &s, Outbox &out);
    int UnknownSession(Message &m, Outbox &out);
    // A push of code to login; false when the login has no endpoint yet or the datagram would not
    // stay below the bound.
    bool Push(const std::string &code, const Fields &fields, const Login &to, Outbox &out,
              uint16_t result = 0, const std::string &text = std::string());
    void FailConnect(const Login &user, const Fields &request, const std::string &text,
                     Outbox &out);
    void AnnounceFailed(const std::string &sessionId);
    // Ends the session, telling the user and/or the owner with "QSN" and reason.
    void EndSession(const std::string &id, bool toUser, bool toOwner, uint8_t reason, Outbox &out);
    void Forget(Session &s);
    void Send(Outbox &out);
    void Log(const std::string &code, int result) const;

    RequestHandler &m_handler;
    AccountStore &m_store;
    Lines m_lines;
    Timing m_timing;
    net::SocketHandle m_socket;
    net::SocketHandle m_wake;
    uint16_t m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::map<int64_t, Endpoint> m_endpoints;       // login id -> latest source
    std::map<uint64_t, Login> m_known;             // source address and port -> its login
    std::map<std::string, Session> m_sessions;     // by session id
    std::map<std::string, std::string> m_byCode;   // connect code -> session id
};
