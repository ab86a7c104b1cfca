/*
 * Accepts TCP connections and serves each on a detached thread that reads a frame, has
 * RequestHandler judge it and pushes the answer back. m_lines holds the open connections, while
 * m_bound maps a login id to the line that last proved it; a line can be open without being bound.
 * m_mutex guards both maps, the stop flag, the thread count and changes to a line's login. Sends
 * and the m_lineDropped hook run outside it, so a slow peer does not hold up other lines.
 */
#include "tools/server/user_server.h"

#include "tools/server/general_server.h"

#include <cerrno>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

UserServer::UserServer(RequestHandler &handler, AccountStore &store)
    : m_handler(handler), m_store(store), m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

UserServer::~UserServer()
{
    // The detached threads use this object, and destroying a joinable std::thread ends the
    // process, so both must be finished first.
    Stop();
}

bool UserServer::Start(const std::string &host, uint32_t port, std::string &error)
{
    if (!ListenTcp(host, port, SOMAXCONN, m_listen, m_port, error))
        return false;
    m_stop = false;
    m_acceptor = std::thread([this] { AcceptLoop(); });
    return true;
}

// Wakes all threads, then waits for them: the shutdown ends blocked reads, the eventfd ends the
// acceptor's poll. Does no harm when called twice or before Start.
void UserServer::Stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        // Only shut down, not closed: the Serve thread may still be using the descriptor.
        for (auto &[raw, line] : m_lines)
            ::shutdown(line->socket.Get(), SHUT_RDWR);
    }
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t w = ::write(m_wake.Get(), &one, sizeof(one));
    if (m_acceptor.joinable())
        m_acceptor.join();
    std::unique_lock lock(m_mutex);
    m_threadsDone.wait(lock, [this] { return m_threads == 0; });
}

size_t UserServer::LineCount() const
{
    std::lock_guard lock(m_mutex);
    return m_lines.size();
}

void UserServer::AcceptLoop()
{
    for (;;) {
        // Built afresh in each round, so after EINTR both revents are 0 and the loop simply polls
        // again.
        pollfd fds[2] = {{m_listen.Get(), POLLIN, 0}, {m_wake.Get(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        if ((fds[1].revents & POLLIN) != 0)
            return;
        if ((fds[0].revents & POLLIN) == 0)
            continue;
        const int fd = ::accept4(m_listen.Get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        auto line = std::make_shared<Line>();
        line->socket.Reset(fd);
        std::lock_guard lock(m_mutex);
        // Checked under the same lock that Stop takes: a new connection is either in m_lines in
        // time to be shut down, or is dropped here.
        if (m_stop)
            return;
        m_lines[line.get()] = line;
        // Counted before the thread starts, so Stop cannot see 0 while one is about to run.
        ++m_threads;
        std::thread([this, line] { Serve(line); }).detach();
    }
}

bool UserServer::Push(Line &line, const std::vector<uint8_t> &frame)
{
    const std::string framed = net::PrefixFrame(frame.data(), frame.size());
    if (framed.empty())
        return false;
    // The line's own thread and callers of PushToLogins or LogOut may send at once; the lock keeps
    // their frames whole. The 5 seconds start once it is held.
    std::lock_guard lock(line.sendMutex);
    return net::SendAll(line.socket.Get(), reinterpret_cast<const uint8_t *>(framed.data()),
                        framed.size(), net::Clock::now() + std::chrono::seconds(5));
}

void UserServer::Serve(std::shared_ptr<Line> line)
{
    const RequestHandler::LineTiming timing = m_handler.GetLineTiming();
    // With the default timing this is 30000 + 10000 + 5000 ms, so 45 seconds.
    const auto silence =
        std::chrono::milliseconds(timing.intervalMs + timing.timeoutMs + kSilenceMarginMs);
    const int fd = line->socket.Get();
    for (;;) {
        // The whole frame must arrive within the silence bound that its first byte opened.
        const auto deadline = net::Clock::now() + silence;
        std::vector<uint8_t> frame;
        if (!net::ReceiveFrame(fd, frame, deadline))
            break;
        // The line's login while it is still bound to this line (a log-off or ctl logout unbinds
        // it; the store is asked again then).
        std::optional<Login> bound;
        {
            std::lock_guard lock(m_mutex);
            if (line->login) {
                const auto it = m_bound.find(line->login->id);
                if (it != m_bound.end() && it->second == line)
                    bound = line->login;
            }
        }
        RequestHandler::LineRequest request =
            m_handler.HandleLine(frame.data(), frame.size(), bound ? &*bound : nullptr);
        if (request.code == "SULO" && request.login) {
            std::shared_ptr<Line> older;
            {
                std::lock_guard lock(m_mutex);
                if (line->login && line->login->id != request.login->id)
                    m_bound.erase(line->login->id);
                auto &slot = m_bound[request.login->id];
                // A repeated line-on on the same connection finds itself in the slot and must not
                // be closed as the older one.
                if (slot && slot != line)
                    older = slot;
                slot = line;
                line->login = request.login;
            }
            // The older line's thread then fails its read, finds the slot no longer its own and
            // leaves without reporting a drop.
            if (older)
                ::shutdown(older->socket.Get(), SHUT_RDWR);
        } else if (request.code == "SUPOP" && request.login) {
            std::lock_guard lock(m_mutex);
            const auto it = m_bound.find(request.login->id);
            // The binding may have gone since the frame came in, or never been made. A valid ping
            // is then still refused, but the connection stays open for a new line-on.
            if (it == m_bound.end() || it->second != line)
                request.answer = m_handler.RefuseLine(request.code, "Line not on");
        }
        if (!Push(*line, request.answer))
            break;
    }
    // Set only if the line was still bound. After LogOut, LoginEnded or a newer line it is not, so
    // the hook is not called from here for those.
    std::optional<int64_t> dropped;
    {
        std::lock_guard lock(m_mutex);
        if (line->login) {
            const auto it = m_bound.find(line->login->id);
            if (it != m_bound.end() && it->second == line) {
                m_bound.erase(it);
                dropped = line->login->id;
            }
        }
        m_lines.erase(line.get());
        line.reset();
    }
    if (dropped && m_lineDropped)
        m_lineDropped(*dropped);
    // The count falls last, after the hook, so Stop waits for that too. Notifying under the lock
    // keeps the condition variable alive until the call is done.
    std::lock_guard lock(m_mutex);
    --m_threads;
    m_threadsDone.notify_all();
}

bool UserServer::IsOnline(int kind, const std::string &name) const
{
    std::lock_guard lock(m_mutex);
    for (const auto &[id, line] : m_bound)
        if (line->login && line->login->kind == kind && line->login->name == name)
            return true;
    return false;
}

// Copies the matching lines and logins under the lock, then builds and sends without it, since
// each send may take 5 seconds. Returns how many sends succeeded.
int UserServer::PushToLogins(int kind, const std::string &name,
                             const std::function<std::vector<uint8_t>(const Login &)> &build)
{
    std::vector<std::pair<std::shared_ptr<Line>, Login>> lines;
    {
        std::lock_guard lock(m_mutex);
        for (const auto &[id, line] : m_bound)
            if (line->login && line->login->kind == kind && line->login->name == name)
                lines.emplace_back(line, *line->login);
    }
    int reached = 0;
    for (const auto &[line, login] : lines)
        reached += Push(*line, build(login)) ? 1 : 0;
    return reached;
}

int UserServer::LogOut(const std::string &name, const std::string &reason, int64_t keptLogin,
                       int kind)
{
    std::vector<std::shared_ptr<Line>> lines;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_bound.begin(); it != m_bound.end();) {
            const std::optional<Login> &login = it->second->login;
            if (login && login->name == name && (kind == 0 || login->kind == kind)) {
                // With logins 7 and 9 bound and keptLogin 7, both leave m_bound, but only 9 gets
                // the notice and is deleted from the store; the result is 1.
                if (it->first != keptLogin)
                    lines.push_back(it->second);
                it = m_bound.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const auto &line : lines) {
        // The push result is ignored: the login ends even if its line cannot be reached, and still
        // counts in the result.
        Push(*line, RequestHandler::LineOffNotice(*line->login, reason));
        m_store.DeleteLogin(line->login->id);
        if (m_lineDropped)
            m_lineDropped(line->login->id);
    }
    return int(lines.size());
}

// Leaves the connection open; its next ping is checked without a bound login. An unknown id
// changes nothing.
void UserServer::LoginEnded(int64_t loginId)
{
    std::lock_guard lock(m_mutex);
    m_bound.erase(loginId);
}
