#pragma once
// A quorvane-server process of the test's own on 127.0.0.1: a copy of the build-time keys in a
// fresh data folder, a free port read back from the port file, stopped (SIGTERM, then waited for)
// when the object goes. Also the client side's setup: the client key file loaded into the
// security context and the general server pointed at the process.

#include <string>
#include <sys/types.h>
#include <vector>

class ServerProcess
{
public:
    // Starts the server; extraIni is written to the data folder's server.ini first. host is
    // where it listens (a test in a network namespace of its own may choose 0.0.0.0).
    explicit ServerProcess(const std::string &extraIni = std::string(),
                           const std::string &host = "127.0.0.1");
    ~ServerProcess();
    ServerProcess(const ServerProcess &) = delete;
    ServerProcess &operator=(const ServerProcess &) = delete;

    bool Running() const { return m_port != 0; }
    uint16_t Port() const { return m_port; }
    uint16_t UserPort() const { return m_userPort; }
    uint16_t ReaderPort() const { return m_readerPort; }
    pid_t Pid() const { return m_pid; }
    // `ctl ARGUMENTS` (quoted by the caller); its standard output.
    std::string Ctl(const std::string &arguments) const;
    const std::string &DataDir() const { return m_dir; }
    std::string ClientKeyFile() const { return m_dir + "/client_keys.ini"; }
    // `account add NAME EMAIL` with the password on standard input; true when it exits 0.
    bool AddAccount(const std::string &name, const std::string &email, const std::string &password,
                    const std::string &extra = std::string()) const;
    // Stops the server (SIGTERM, waited for) and starts it again on the same data and ports;
    // true when it serves on them again.
    bool Restart();
    // SIGKILL, then waited for: the server is gone at once, mid-request or not.
    void Kill();
    // The server's request log ("request CODE result N" a line), and emptying it.
    std::vector<std::string> LogLines() const;
    void ClearLog() const;
    // Resets the client's process-wide state: a fresh security context with the key file loaded,
    // the general server at this process, nobody signed in.
    void ResetClient() const;

private:
    void Spawn(uint16_t port, uint16_t userPort, uint16_t readerPort);
    std::string m_dir;
    std::string m_host;
    pid_t m_pid = 0;
    uint16_t m_port = 0;
    uint16_t m_userPort = 0;
    uint16_t m_readerPort = 0;
};
