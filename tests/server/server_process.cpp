/*
 * Runs the real server program as a child process in a fresh data folder and gives tests its
 * ports, its log and its command line. The first start asks for port 0 three times; the child
 * writes the ports it got to a file, which is polled here. A restart reuses the folder and passes
 * the same ports again. A zero m_pid means that no child is held, and m_port stays zero until the
 * port file has been read. ResetClient points the client code inside the test process at this
 * server.
 */
#include "server_process.h"
#include "test_folder.h"

#include "server/messages/sign_in_state.h"
#include "server/wire/message_bases.h"
#include "server/wire/security_context.h"
#include "server/wire/session_credential.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace fs = std::filesystem;

ServerProcess::ServerProcess(const std::string &extraIni, const std::string &host) : m_host(host)
{
    m_dir = FreshTestFolder("server-data");
    fs::permissions(m_dir, fs::perms::owner_all);
    fs::copy_file(QUORVANE_SERVER_KEYS "/accounts.db", m_dir + "/accounts.db");
    fs::copy_file(QUORVANE_SERVER_KEYS "/client_keys.ini", m_dir + "/client_keys.ini");
    // The temporary stream is closed at the end of the statement, so the settings are complete on
    // disk before the server starts.
    if (!extraIni.empty())
        std::ofstream(m_dir + "/server.ini") << extraIni;
    Spawn(0, 0, 0);
}

void ServerProcess::Spawn(uint16_t port, uint16_t userPort, uint16_t readerPort)
{
    const std::string portFile = m_dir + "/port";
    // A port file left by the previous run would be read at once and pass for the new server's, so
    // it goes before the spawn.
    fs::remove(portFile);
    m_port = 0;
    std::vector<std::string> args = {QUORVANE_SERVER_PROGRAM,  "--host", m_host, "--data",
                                     m_dir,                    "--port",
                                     std::to_string(port),     "--port-file",
                                     portFile,                 "--log",
                                     m_dir + "/server.log",    "--user-port",
                                     std::to_string(userPort), "--reader-port",
                                     std::to_string(readerPort)};
    // The pointers lead into the strings of args, which must stay unchanged until posix_spawn has
    // returned. The list has to end with a null pointer.
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        // After a failed spawn the process id is not reliable. Zero keeps the destructor from
        // signalling some other process.
        m_pid = 0;
        return;
    }
    // Tries up to 1000 times with 10 ms between tries, about ten seconds. If the ports do not
    // appear, m_port stays 0 while m_pid still holds the child, so the destructor can end it.
    for (int i = 0; i < 1000 && m_port == 0; ++i) {
        std::ifstream in(portFile);
        std::string general, user, reader;
        if (std::getline(in, general) && general.rfind("GeneralPort=", 0) == 0 &&
            std::getline(in, user) && user.rfind("UserPort=", 0) == 0 &&
            std::getline(in, reader) && reader.rfind("ReaderPort=", 0) == 0) {
            // The numbers skipped are the lengths of the prefixes: UserPort= has 9 characters,
            // ReaderPort= 11 and GeneralPort= 12. Nothing is taken before all three lines are
            // there, and setting m_port ends the loop.
            m_userPort = uint16_t(std::atoi(user.c_str() + 9));
            m_readerPort = uint16_t(std::atoi(reader.c_str() + 11));
            m_port = uint16_t(std::atoi(general.c_str() + 12));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
}

bool ServerProcess::Restart()
{
    // Copied first, because Spawn clears m_port and overwrites the other two.
    const uint16_t port = m_port, userPort = m_userPort, readerPort = m_readerPort;
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        // Waiting for the old process to end makes sure that it has let go of the ports and the
        // database before the new one wants them.
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = 0;
    }
    Spawn(port, userPort, readerPort);
    return m_port == port && m_userPort == userPort && m_readerPort == readerPort;
}

// Ends the server with no chance to tidy up, unlike Restart and the destructor, which ask it to
// stop. The wait collects the child, and the zero keeps the destructor from signalling it again.
void ServerProcess::Kill()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = 0;
    }
}

ServerProcess::~ServerProcess()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
}

std::vector<std::string> ServerProcess::LogLines() const
{
    std::vector<std::string> lines;
    std::ifstream in(m_dir + "/server.log");
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Cuts the log to nothing while the server runs, so that a test counts only what is logged
// afterwards.
void ServerProcess::ClearLog() const
{
    std::ofstream(m_dir + "/server.log", std::ios::trunc).flush();
}

// The arguments go to the shell as they are, so a caller can pass several words and must quote
// them itself where needed. Standard output is returned; the exit status is not.
std::string ServerProcess::Ctl(const std::string &arguments) const
{
    const std::string command =
        std::string("'") + QUORVANE_SERVER_PROGRAM + "' --data '" + m_dir + "' ctl " + arguments;
    FILE *p = ::popen(command.c_str(), "r");
    if (p == nullptr)
        return {};
    std::string out;
    char buffer[256];
    // A line longer than 255 characters arrives in several pieces, which are joined again here.
    while (std::fgets(buffer, sizeof(buffer), p) != nullptr)
        out += buffer;
    ::pclose(p);
    return out;
}

// The name and the email are put in single quotes, so they may hold spaces but no single quote.
// The extra options are passed unquoted and can be several words.
bool ServerProcess::AddAccount(const std::string &name, const std::string &email,
                               const std::string &password, const std::string &extra) const
{
    const std::string command = std::string("'") + QUORVANE_SERVER_PROGRAM + "' --data '" + m_dir +
                                "' account add '" + name + "' '" + email + "' " + extra;
    FILE *p = ::popen(command.c_str(), "w");
    if (p == nullptr)
        return false;
    // The password goes through standard input and so does not appear among the program's
    // arguments.
    std::fprintf(p, "%s\n", password.c_str());
    return ::pclose(p) == 0;
}

// The client's keys, server address, credential and login state are global to the test process, so
// a test would otherwise start with what the one before it left. Call it once the server is up,
// since it needs the general port.
void ServerProcess::ResetClient() const
{
    SecurityContext context;
    EXPECT_EQ(LoadKeyFile(ClientKeyFile(), context), 0);
    InstallSecurityContext(context);
    SetGeneralServer("127.0.0.1", m_port);
    UpdateGlobalCredential([](SessionCredential &c) { c = SessionCredential(); });
    SetLoginState(0);
    SetAuthCode("");
}
