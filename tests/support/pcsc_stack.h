#pragma once
// A private PC/SC stack for the end-to-end tests and the PC/SC benchmark: this process's own mount
// and network namespaces (a private /run/pcscd, a loopback of its own), a pcscd whose only reader
// is vsmartcard's vpcd, and child processes (pcscd, quorvane-vicc) with their output in log files.
// Header-only; Linux, root.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <net/if.h>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testing_support {

inline constexpr const char *kVpcdDriver = "/usr/lib/pcsc/drivers/serial/libifdvpcd.so";

inline bool Exists(const char *path)
{
    struct stat st
    {
    };
    return ::stat(path, &st) == 0;
}

inline std::string Errno(const char *what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

// Gives this process a mount namespace with a private /run/pcscd and a network namespace with
// loopback up. Empty on success, else why it could not.
inline std::string EnterPrivateNamespaces()
{
    if (::unshare(CLONE_NEWNS | CLONE_NEWNET) != 0)
        return Errno("unshare(CLONE_NEWNS | CLONE_NEWNET)");
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return Errno("making / private");
    if (Exists("/run/pcscd")) {
        if (::mount("tmpfs", "/run/pcscd", "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0)
            return Errno("mounting a tmpfs on /run/pcscd");
    } else {
        // Mounting over /run (in this namespace only) leaves the machine's /run untouched.
        if (::mount("tmpfs", "/run", "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0)
            return Errno("mounting a tmpfs on /run");
        if (::mkdir("/run/pcscd", 0755) != 0)
            return Errno("creating /run/pcscd");
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return Errno("socket");
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    int rv = ::ioctl(fd, SIOCGIFFLAGS, &request);
    if (rv == 0) {
        request.ifr_flags |= IFF_UP | IFF_RUNNING;
        rv = ::ioctl(fd, SIOCSIFFLAGS, &request);
    }
    ::close(fd);
    return rv == 0 ? std::string() : Errno("bringing up loopback");
}

// A child process with its output in a log file; stopped with SIGTERM, then SIGKILL.
class Child
{
public:
    bool Start(const std::vector<std::string> &args, const std::string &log)
    {
        m_log = log;
        m_pid = ::fork();
        if (m_pid == 0) {
            const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (out >= 0) {
                ::dup2(out, 1);
                ::dup2(out, 2);
            }
            std::vector<char *> argv;
            for (const std::string &a : args)
                argv.push_back(const_cast<char *>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        return m_pid > 0;
    }
    // The exit status after SIGTERM (-1 when it had to be killed or never ran).
    int Stop()
    {
        if (m_pid <= 0)
            return -1;
        ::kill(m_pid, SIGTERM);
        int status = 0;
        for (int i = 0; i < 100; ++i) {
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        return -1;
    }
    std::string Log() const
    {
        std::ifstream in(m_log);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    ~Child() { Stop(); }

private:
    pid_t m_pid = -1;
    std::string m_log;
};

inline std::string PcscdPath()
{
    return Exists("/usr/sbin/pcscd") ? "/usr/sbin/pcscd" : "/sbin/pcscd";
}

// Writes folder/reader.conf.d/vpcd naming one vpcd reader ("Virtual PCD") on port; the folder of
// the configuration, or empty when it could not be written.
inline std::string WriteVpcdReaderConfig(const std::string &folder, int port)
{
    const std::string config = folder + "/reader.conf.d";
    if (::mkdir(config.c_str(), 0700) != 0)
        return {};
    std::ofstream(config + "/vpcd") << "FRIENDLYNAME \"Virtual PCD\"\n"
                                    << "DEVICENAME   /dev/null:" << port << "\n"
                                    << "LIBPATH      " << kVpcdDriver << "\n"
                                    << "CHANNELID    " << port << "\n";
    return config;
}

} // namespace testing_support
