#pragma once
// The user endpoint on TCP: long-lived lines. A line starts with a line-on ("SULO") and is kept
// alive by pings ("SUPOP"); each is checked like any authenticated request (token, MAC, replay)
// and must carry the login's authorisation code. A good line-on binds the line to its login; a
// newer line of the same login replaces (closes) the older one. Answers are pushed back as one
// whole frame per write (TCP_NODELAY). A line silent for longer than interval + time-out + margin
// is closed. LogOut pushes the line-off notice ("SULOFN") to the lines of a name and ends those
// logins. One thread per line; Stop closes every line and waits for the threads.

#include "platform/net/net_io.h"
#include "tools/server/request_handler.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class UserServer
{
public:
    static constexpr uint32_t kSilenceMarginMs = 5000;

    UserServer(RequestHandler &handler, AccountStore &store);
    ~UserServer();
    bool Start(const std::string &host, uint32_t port, std::string &error);
    uint16_t Port() const { return m_port; }
    void Stop();
    // Pushes "SULOFN" with reason to every line bound to a login of name (of that kind, when kind
    // is not 0) and ends those logins; the number of lines told. The line of keptLogin (when not
    // 0) is unbound without a notice.
    int LogOut(const std::string &name, const std::string &reason, int64_t keptLogin = 0,
               int kind = 0);
    // A log-off elsewhere ended this login: its line no longer counts as bound.
    void LoginEnded(int64_t loginId);
    size_t LineCount() const;

private:
    struct Line
    {
        net::SocketHandle socket;
        std::mutex sendMutex;
        std::optional<Login> login;
    };
    void AcceptLoop();
    void Serve(std::shared_ptr<Line> line);
    static bool Push(Line &line, const std::vector<uint8_t> &frame);

    RequestHandler &m_handler;
    AccountStore &m_store;
    net::SocketHandle m_listen;
    net::SocketHandle m_wake;
    uint16_t m_port = 0;
    mutable std::mutex m_mutex;
    std::condition_variable m_threadsDone;
    bool m_stop = false;
    int m_threads = 0;
    std::map<Line *, std::shared_ptr<Line>> m_lines;
    std::map<int64_t, std::shared_ptr<Line>> m_bound; // login id -> its line
    std::thread m_acceptor;
};
