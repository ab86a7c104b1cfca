// quorvane-server: the replacement for the maker's server, for development and tests.
//
//   quorvane-server [--data DIR] [--host ADDR] [--port N] [--port-file FILE] [--log FILE]
//       serves the general endpoint on ADDR:N (default 127.0.0.1:6083; port 0 picks a free
//       port, written as "GeneralPort=N" to FILE). One line per request, "request CODE result N",
//       goes to FILE (appended) or to standard error. The user endpoint listens on ADDR:M
//       (--user-port M, default 6084; 0 picks a free one, written as "UserPort=M"), and the
//       control socket DIR/ctl.sock (owner only) takes the ctl commands.
//   quorvane-server [--data DIR] ctl logout NAME REASON
//       pushes the line-off notice with REASON to every line of NAME and ends those logins.
//   quorvane-server [--data DIR] keygen [--client-key-file FILE] [--assigned-bits N]
//       makes the server keys and writes the client key file (default DIR/client_keys.ini).
//   quorvane-server [--data DIR] account add NAME EMAIL [--country C] [--phone P]
//       [--company T] [--address A] [--sex N]
//       adds an account; the password is the first line on standard input.
// DIR (default ".") holds accounts.db, the outbox folder the server's mail goes to (one file a
// message) and the optional server.ini ([Release] Major, Minor, FirstNumber, SecondNumber,
// KitDigest, Notes, Date; [SignIn] Texts; [User] Interval, Timeout in ms, default 30000 and 10000;
// [Accounts] CodeLifetime (seconds, 600), CodeTries (5), TemporaryPasswordLifetime (seconds,
// 86400), LimitWindow (seconds, 3600) and the limits per window, 0 for none:
// CheckCodeLimitTarget, CheckCodeLimitIdentity, CheckCodeLimitPeer (5, 20, 60),
// RecoveryLimitTarget, RecoveryLimitIdentity, RecoveryLimitPeer (5, 20, 60),
// LoginFailureLimitTarget, LoginFailureLimitIdentity, LoginFailureLimitPeer (10, 30, 100)).

#include "crypto/sha1.h"
#include "platform/ini/ini_file.h"
#include "tools/server/account_store.h"
#include "tools/server/general_server.h"
#include "tools/server/password_hash.h"
#include "tools/server/request_handler.h"
#include "tools/server/server_keys.h"
#include "tools/server/user_server.h"
#include "util/hex.h"
#include "util/secure.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The command line split in two: options by name without the leading dashes, and the remaining
// words in their order.
struct Arguments
{
    std::map<std::string, std::string> options;
    std::vector<std::string> words;
};

// Every option takes the next argument as its value, even one that itself starts with dashes, and
// a repeated option keeps its last value. "--data d account add n e --sex 1" gives data=d and
// sex=1, with the words account, add, n, e. An option at the very end has no value and makes the
// parse fail.
bool ParseArguments(int argc, char **argv, Arguments &out)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--", 0) == 0) {
            if (i + 1 >= argc)
                return false;
            out.options[a.substr(2)] = argv[++i];
        } else {
            out.words.push_back(a);
        }
    }
    return true;
}

std::string Option(const Arguments &a, const std::string &name, const std::string &def)
{
    const auto it = a.options.find(name);
    return it == a.options.end() ? def : it->second;
}

// Prints to standard error and returns 2, the exit status for a wrong command line, so that
// callers can return its result directly.
int Usage()
{
    std::fprintf(stderr,
                 "usage: quorvane-server [--data DIR] [--host ADDR] [--port N] [--port-file FILE] "
                 "[--log FILE]\n"
                 "       quorvane-server [--data DIR] keygen [--client-key-file FILE]\n"
                 "       quorvane-server [--data DIR] ctl logout NAME REASON\n"
                 "       quorvane-server [--data DIR] account add NAME EMAIL [--country C] "
                 "[--phone P] [--company T] [--address A] [--sex N]\n");
    return 2;
}

// Starts from the defaults in ReleaseInfo and overlays what server.ini holds. It is read once when
// serving starts, so later edits to the file need a restart.
ReleaseInfo ReadRelease(const std::string &dir)
{
    const std::string path = dir + "/server.ini";
    ReleaseInfo r;
    r.major = uint8_t(ini::GetInt(path, "Release", "Major", r.major));
    r.minor = uint8_t(ini::GetInt(path, "Release", "Minor", r.minor));
    r.firstNumber = ini::GetInt(path, "Release", "FirstNumber", 0);
    r.secondNumber = ini::GetInt(path, "Release", "SecondNumber", 0);
    const std::string digest = ini::GetString(path, "Release", "KitDigest", "", 64);
    // Only a text of exactly 40 characters, two for each of 20 bytes, is decoded; any other length
    // leaves the digest at its default.
    if (digest.size() == 40)
        HexToBytes(digest.c_str(), 40, r.kitDigest.data());
    r.notes = ini::GetString(path, "Release", "Notes", "", 1024);
    r.date = ini::GetString(path, "Release", "Date", r.date, 15);
    r.signInTexts = ini::GetString(path, "SignIn", "Texts", "", 1024);
    return r;
}

// Each setting's default is the value AccountSettings already holds, so a default is changed there
// and not here.
AccountSettings ReadAccountSettings(const std::string &dir)
{
    const std::string path = dir + "/server.ini";
    AccountSettings s;
    const auto get = [&](const char *key, int64_t def) {
        return int64_t(ini::GetInt(path, "Accounts", key, int(def)));
    };
    // Builds three keys from one prefix: "RecoveryLimit" reads RecoveryLimitTarget,
    // RecoveryLimitIdentity and RecoveryLimitPeer. A new limit group needs just one more call with
    // its prefix.
    const auto limit = [&](const std::string &prefix, RateLimit &l) {
        l.perTarget = int(get((prefix + "Target").c_str(), l.perTarget));
        l.perIdentity = int(get((prefix + "Identity").c_str(), l.perIdentity));
        l.perPeer = int(get((prefix + "Peer").c_str(), l.perPeer));
    };
    s.codeLifetimeSeconds = get("CodeLifetime", s.codeLifetimeSeconds);
    s.codeTries = int(get("CodeTries", s.codeTries));
    s.temporaryPasswordSeconds = get("TemporaryPasswordLifetime", s.temporaryPasswordSeconds);
    s.limitWindowSeconds = get("LimitWindow", s.limitWindowSeconds);
    limit("CheckCodeLimit", s.checkCodeLimit);
    limit("RecoveryLimit", s.recoveryLimit);
    limit("LoginFailureLimit", s.loginFailureLimit);
    return s;
}

// Writes beside the target and renames over it. The rename replaces the name in one step, so a
// process waiting for the file doesn't catch it half written.
bool WritePortFile(const std::string &path, uint16_t port, uint16_t userPort)
{
    const std::string temporary = path + ".tmp";
    FILE *f = std::fopen(temporary.c_str(), "w");
    if (f == nullptr)
        return false;
    std::fprintf(f, "GeneralPort=%u\nUserPort=%u\n", unsigned(port), unsigned(userPort));
    std::fclose(f);
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

// Shared by the server and the ctl command, which meet at the same socket only when both are given
// the same data directory.
std::string ControlPath(const std::string &dir)
{
    return dir + "/ctl.sock";
}

// Binds the control socket and hands it to out only when it is listening. Any file left at the
// path by an earlier run is unlinked first, because bind fails on an existing name.
bool BindControl(const std::string &path, net::SocketHandle &out)
{
    sockaddr_un address{};
    // The path must leave room for a terminating zero, which the zero-initialised address
    // supplies; too long a path is refused and not cut.
    if (path.size() >= sizeof(address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    std::copy(path.begin(), path.end(), address.sun_path);
    ::unlink(path.c_str());
    net::SocketHandle s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // The mask applies while bind creates the socket file: 0777 without 0177 leaves 0600, so the
    // file is never open to others, not even briefly. The mask belongs to the whole process and is
    // put back straight after.
    const mode_t old = ::umask(0177);
    const bool bound =
        s.IsOpen() && ::bind(s.Get(), reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    ::umask(old);
    if (!bound || ::listen(s.Get(), 8) != 0)
        return false;
    out = std::move(s);
    return true;
}

// One ctl command a connection: "logout\tNAME\tREASON\n", answered "ok N\n". Only a peer of our
// own uid is served.
void ControlLoop(int listenFd, UserServer &users)
{
    // Connections are handled one after another on this thread. The loop ends when accept fails
    // for good, which is how Serve stops it: it shuts the listening socket down.
    for (;;) {
        net::SocketHandle c(::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC));
        if (!c.IsOpen()) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        // The kernel fills in these credentials for the connected peer, so they don't depend on
        // anything the peer sends. Another user's connection is closed without a reply.
        ucred peer{};
        socklen_t n = sizeof(peer);
        if (::getsockopt(c.Get(), SOL_SOCKET, SO_PEERCRED, &peer, &n) != 0 ||
            peer.uid != ::getuid())
            continue;
        std::string text;
        char buffer[1024];
        // One deadline of five seconds covers both reading the command and sending the reply,
        // which limits how long a silent client keeps the next one waiting.
        const auto deadline = net::Clock::now() + std::chrono::seconds(5);
        // A command may arrive in pieces, so reading goes on until a newline, the size limit, the
        // deadline or the end of the stream. The size is tested before each read, so the text can
        // pass 4096 by up to one buffer less a byte.
        while (text.find('\n') == std::string::npos && text.size() < 4096 &&
               net::WaitReadable(c.Get(), deadline) == 1) {
            const ssize_t got = ::recv(c.Get(), buffer, sizeof(buffer), 0);
            if (got <= 0)
                break;
            text.append(buffer, size_t(got));
        }
        // Stays the answer for an incomplete line, missing tabs or an unknown command.
        std::string reply = "error\n";
        const size_t end = text.find('\n');
        if (end != std::string::npos) {
            const std::string command = text.substr(0, end);
            // For "logout\tabc\t3" t1 is 6 and t2 is 10, giving the name "abc" and the reason "3";
            // any further tab stays part of the reason. Without a tab t1 is npos, t1 + 1 wraps to
            // 0, the second search fails too and the test below rejects the line.
            const size_t t1 = command.find('\t'), t2 = command.find('\t', t1 + 1);
            if (t1 != std::string::npos && t2 != std::string::npos &&
                command.substr(0, t1) == "logout")
                reply = "ok " +
                        std::to_string(users.LogOut(command.substr(t1 + 1, t2 - t1 - 1),
                                                    command.substr(t2 + 1))) +
                        "\n";
        }
        net::SendAll(c.Get(), reinterpret_cast<const uint8_t *>(reply.data()), reply.size(),
                     deadline);
    }
}

// The client side of ControlLoop: sends one line, prints the reply and turns it into an exit
// status, 0 for "ok", 1 for a failure and 2 for wrong usage.
int Control(const Arguments &a, const std::string &dir)
{
    // Tab and newline separate the fields and end the command on the wire, so a name or reason
    // containing one would be split wrongly by the server.
    if (a.words.size() != 4 || a.words[1] != "logout" ||
        a.words[2].find_first_of("\t\n") != std::string::npos ||
        a.words[3].find_first_of("\t\n") != std::string::npos)
        return Usage();
    const std::string path = ControlPath(dir);
    sockaddr_un address{};
    if (path.size() >= sizeof(address.sun_path))
        return 1;
    address.sun_family = AF_UNIX;
    std::copy(path.begin(), path.end(), address.sun_path);
    net::SocketHandle s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!s.IsOpen() ||
        ::connect(s.Get(), reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
        std::fprintf(stderr, "quorvane-server: no server at %s\n", path.c_str());
        return 1;
    }
    const std::string command = "logout\t" + a.words[2] + "\t" + a.words[3] + "\n";
    // Longer than the server's five seconds, so a slow command can still get its answer back.
    const auto deadline = net::Clock::now() + std::chrono::seconds(10);
    net::SendAll(s.Get(), reinterpret_cast<const uint8_t *>(command.data()), command.size(),
                 deadline);
    std::string reply;
    char buffer[256];
    // The server closes the connection after its reply, and that end of stream ends this loop; no
    // length or newline is looked for.
    while (net::WaitReadable(s.Get(), deadline) == 1) {
        const ssize_t got = ::recv(s.Get(), buffer, sizeof(buffer), 0);
        if (got <= 0)
            break;
        reply.append(buffer, size_t(got));
    }
    std::fputs(reply.c_str(), stdout);
    // Only the prefix counts, so "ok 0" is a success as well.
    return reply.rfind("ok ", 0) == 0 ? 0 : 1;
}

// Runs the server until SIGINT or SIGTERM. Everything is configured before the first listener
// starts, because request threads may use the handler from then on. The general server is declared
// after the handler, so on an early return its destructor stops the workers while the handler
// still exists.
int Serve(const Arguments &a, AccountStore &store, const std::string &dir)
{
    ServerKeys keys;
    std::string error;
    if (!keys.Load(store, error)) {
        std::fprintf(stderr, "quorvane-server: %s\n", error.c_str());
        return 1;
    }
    RequestHandler handler(store, keys, ReadRelease(dir));
    RequestHandler::LineTiming timing;
    const std::string ini = dir + "/server.ini";
    timing.intervalMs = uint32_t(ini::GetInt(ini, "User", "Interval", int(timing.intervalMs)));
    timing.timeoutMs = uint32_t(ini::GetInt(ini, "User", "Timeout", int(timing.timeoutMs)));
    handler.SetLineTiming(timing);
    handler.Accounts().Configure(ReadAccountSettings(dir), dir + "/outbox");
    UserServer users(handler, store);
    // The user server needs the handler at construction, so the handler reaches back to it through
    // these hooks. They hold a reference to users, which must therefore live as long as requests
    // can arrive.
    handler.SetLoginEndedHook([&users](int64_t id) { users.LoginEnded(id); });
    handler.SetAccountLogOutHook(
        [&users](const std::string &name, int64_t kept, const std::string &reason) {
            // The order differs between the two sides: the hook gets the kept login before the
            // reason, LogOut takes the reason first.
            users.LogOut(name, reason, kept, 2);
        });
    const std::string logPath = Option(a, "log", "");
    FILE *log = logPath.empty() ? stderr : std::fopen(logPath.c_str(), "a");
    if (log == nullptr) {
        std::fprintf(stderr, "quorvane-server: cannot open %s\n", logPath.c_str());
        return 1;
    }
    std::mutex logMutex;
    // Requests run on many workers, so the mutex keeps each line and its flush together. Flushing
    // every line lets the log be followed while the server runs.
    handler.SetLog([log, &logMutex](const std::string &line) {
        std::lock_guard lock(logMutex);
        std::fprintf(log, "%s\n", line.c_str());
        std::fflush(log);
    });
    GeneralServer server(handler);
    // Both signals must be blocked before any thread starts. Otherwise one could be delivered to a
    // worker and end the process by its default action instead of waiting for sigwait below.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr); // the worker threads inherit the mask
    const std::string host = Option(a, "host", "127.0.0.1");
    const uint32_t port = uint32_t(std::strtoul(Option(a, "port", "6083").c_str(), nullptr, 10));
    const uint32_t userPort =
        uint32_t(std::strtoul(Option(a, "user-port", "6084").c_str(), nullptr, 10));
    // The general endpoint starts first; if the user endpoint then fails, leaving this function
    // stops it again through its destructor.
    if (!server.Start(host, port, error) || !users.Start(host, userPort, error)) {
        std::fprintf(stderr, "quorvane-server: %s\n", error.c_str());
        return 1;
    }
    net::SocketHandle control;
    if (!BindControl(ControlPath(dir), control)) {
        std::fprintf(stderr, "quorvane-server: cannot listen on %s\n", ControlPath(dir).c_str());
        return 1;
    }
    std::thread controller([&] { ControlLoop(control.Get(), users); });
    const std::string portFile = Option(a, "port-file", "");
    // Written only once both ports and the control socket are listening, so a script can take the
    // file's appearance as the sign that the server is ready. It holds the ports actually bound,
    // which matters when 0 was asked for.
    if (!portFile.empty() && !WritePortFile(portFile, server.Port(), users.Port())) {
        std::fprintf(stderr, "quorvane-server: cannot write %s\n", portFile.c_str());
        return 1;
    }
    std::fprintf(stderr, "quorvane-server: serving on %s:%u, users on port %u\n", host.c_str(),
                 unsigned(server.Port()), unsigned(users.Port()));
    int received = 0;
    // The main thread sleeps here for the server's whole life. Afterwards the control socket is
    // shut down and not merely closed, since closing it would not wake a thread blocked in accept.
    sigwait(&signals, &received);
    ::shutdown(control.Get(), SHUT_RDWR);
    // The controller may be inside users.LogOut, so it has to finish before the user server is
    // stopped.
    controller.join();
    ::unlink(ControlPath(dir).c_str());
    users.Stop();
    server.Stop();
    // Closed only after both servers have stopped, because their threads can write log lines until
    // then; standard error isn't ours to close.
    if (log != stderr)
        std::fclose(log);
    return 0;
}

// Reads the password from standard input, where it doesn't show in the process list as an argument
// would. Returns 2 for wrong input and 1 when the account can't be stored.
int AddAccount(const Arguments &a, AccountStore &store)
{
    if (a.words.size() != 4)
        return Usage();
    std::string password;
    if (!std::getline(std::cin, password) || password.empty()) {
        std::fprintf(stderr, "quorvane-server: no password on standard input\n");
        return 2;
    }
    // Input with CRLF line ends leaves a carriage return that getline keeps; hashed with the rest,
    // it would give a digest the client never sends.
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    // The client sends the SHA-1 digest of the password; that digest is what is hashed.
    uint8_t digest[20];
    Sha1Digest(reinterpret_cast<const uint8_t *>(password.data()), int(password.size()), digest);
    // The plain password is wiped as soon as its digest exists, and the digest once it has been
    // hashed in turn.
    SecureWipe(password.data(), password.size());
    Account account;
    account.name = a.words[2];
    account.email = a.words[3];
    account.passwordHash = HashPasswordDigest(digest);
    SecureWipe(digest, sizeof(digest));
    account.sex = uint8_t(std::strtoul(Option(a, "sex", "0").c_str(), nullptr, 10));
    account.country = Option(a, "country", "1");
    account.phone = Option(a, "phone", "");
    account.company = Option(a, "company", "none");
    account.address = Option(a, "address", "");
    // Names and e-mail addresses may have up to 99 bytes; 100 is refused. An empty hash means
    // hashing failed. The store is asked last, so it sees only an account that passed the other
    // checks, and the one message covers all these cases.
    if (account.name.empty() || account.name.size() > 99 || account.email.empty() ||
        account.email.size() > 99 || account.passwordHash.empty() || !store.AddAccount(account)) {
        std::fprintf(stderr, "quorvane-server: account not added (name or e-mail taken?)\n");
        return 1;
    }
    return 0;
}

} // namespace

// Opens the store first and then picks the command from the plain words; with none it serves. Even
// ctl, which doesn't use the store, therefore creates or upgrades the database in the data
// directory.
int main(int argc, char **argv)
{
    Arguments a;
    if (!ParseArguments(argc, argv, a))
        return Usage();
    const std::string dir = Option(a, "data", ".");
    ::mkdir(dir.c_str(), 0700);
    std::string error;
    // The result of mkdir is ignored because the directory usually exists already; one that
    // couldn't be made shows up here as a failure to open the database.
    auto store = OpenSqliteAccountStore(dir + "/accounts.db", error);
    if (!store) {
        std::fprintf(stderr, "quorvane-server: %s\n", error.c_str());
        return 1;
    }
    if (a.words.empty())
        return Serve(a, *store, dir);
    if (a.words[0] == "keygen" && a.words.size() == 1) {
        const std::string file = Option(a, "client-key-file", dir + "/client_keys.ini");
        const int bits = std::atoi(Option(a, "assigned-bits", "8192").c_str());
        // The range is tested before any key is made. A value outside 1024 to 8192, or text that
        // atoi reads as 0, leaves error empty, and that selects the option message below.
        if (bits < 1024 || bits > 8192 || !GenerateServerKeys(*store, file, bits, error)) {
            std::fprintf(stderr, "quorvane-server: %s\n",
                         error.empty() ? "bad --assigned-bits" : error.c_str());
            return 1;
        }
        return 0;
    }
    if (a.words[0] == "ctl")
        return Control(a, dir);
    // The size is tested before the second word is read; AddAccount itself checks for exactly four
    // words.
    if (a.words[0] == "account" && a.words.size() >= 2 && a.words[1] == "add")
        return AddAccount(a, *store);
    return Usage();
}
