/*
 * Starts a program with posix_spawn in a private home and lets a test talk to it in lines of text.
 * Say writes a line to the child, and WaitFor polls the child's output, cuts it into lines and
 * returns the next one with a given prefix. Lines and Dump show what has been read so far. Stop
 * closes the input and waits for the child to end, falling back on Kill, and the destructor calls
 * it. Output is read only inside WaitFor, so a child that writes a lot between calls can block on
 * a full pipe. Nothing is locked.
 */
#pragma once
// A child installation for the two-process tests and the relay benchmark.

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

// One remote_process_peer (program) with a home of its own (sysConfig copied in first), its
// standard input and output on pipes; stopped when the object goes (standard input closed, killed
// when it has not ended 20 s later).
class PeerProcess
{
public:
    PeerProcess(const std::string &program, const std::string &sysConfig, const std::string &home,
                std::vector<std::string> args)
        : m_home(home)
    {
        std::filesystem::create_directories(home + "/run");
        std::filesystem::permissions(home + "/run", std::filesystem::perms::owner_all);
        // A file already there is kept, so a home can be used again by a later process.
        if (!std::filesystem::exists(home + "/SysConfig.ini"))
            std::filesystem::copy_file(sysConfig, home + "/SysConfig.ini");
        int in[2], out[2];
        // Close-on-exec keeps the parent's pipe ends out of its children. An inherited write end
        // would hold a child's input open after Stop closed it here. The copies made on 0 and 1
        // below do not carry the flag.
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<std::string> env = {"QUORVANE_HOME=" + home, "HOME=" + home,
                                        "XDG_CONFIG_HOME=" + home + "/config",
                                        "XDG_DATA_HOME=" + home + "/data",
                                        "XDG_RUNTIME_DIR=" + home + "/run"};
        // The rest of the environment is passed on, without the names set above and without other
        // XDG_ names that could lead out of the private home.
        for (char **e = environ; *e != nullptr; ++e) {
            const std::string v = *e;
            if (v.rfind("QUORVANE_HOME=", 0) != 0 && v.rfind("HOME=", 0) != 0 &&
                v.rfind("XDG_", 0) != 0)
                env.push_back(v);
        }
        args.insert(args.begin(), program);
        // These point into the strings of args and env, so they are collected only once both
        // vectors have stopped growing.
        std::vector<char *> argv, envp;
        for (auto &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto &e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            m_pid = 0;
        // The child has its own copies by now. If the parent kept out[1] open, reading would never
        // reach the end of the output.
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        m_in = in[1];
        m_out = out[0];
    }
    ~PeerProcess()
    {
        // Stops the child before its output is closed, as it may still write while it ends.
        Stop();
        if (m_out >= 0)
            ::close(m_out);
    }
    // A copy would close the same descriptors and wait for the same child a second time.
    PeerProcess(const PeerProcess &) = delete;
    PeerProcess &operator=(const PeerProcess &) = delete;

    // The next line that starts with prefix (earlier lines are kept in Lines()), waiting up to
    // timeout; empty when none came.
    std::string WaitFor(const std::string &prefix,
                        std::chrono::milliseconds timeout = std::chrono::seconds(30))
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            // The search goes on behind the last match. With lines A, B, C, waiting for B and then
            // for A does not find the earlier A. A wait that times out leaves m_next alone, so its
            // lines stay available for another prefix.
            for (size_t i = m_next; i < m_lines.size(); ++i)
                if (m_lines[i].rfind(prefix, 0) == 0) {
                    m_next = i + 1;
                    return m_lines[i];
                }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || m_out < 0)
                return {};
            pollfd p{m_out, POLLIN, 0};
            // Both a timeout and an interrupted poll go back to the top, where the deadline
            // decides.
            if (::poll(&p, 1, int(left.count())) <= 0)
                continue;
            char buffer[4096];
            const ssize_t got = ::read(m_out, buffer, sizeof buffer);
            if (got <= 0) {
                ::close(m_out);
                // Marks the end of the output; the loop checks the lines once more and then
                // returns empty. Text without a closing newline never becomes a line.
                m_out = -1;
                continue;
            }
            m_partial.append(buffer, size_t(got));
            for (size_t end; (end = m_partial.find('\n')) != std::string::npos;) {
                m_lines.push_back(m_partial.substr(0, end));
                m_partial.erase(0, end + 1);
            }
        }
    }
    const std::vector<std::string> &Lines() const { return m_lines; }
    void Say(const std::string &line)
    {
        const std::string l = line + "\n";
        if (m_in >= 0)
            [[maybe_unused]] ssize_t w = ::write(m_in, l.data(), l.size());
    }
    // Gone at once, mid-session or not.
    void Kill()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
            // Once the child is reaped its number may be given to another process, so it must not
            // be signalled again.
            m_pid = 0;
        }
    }
    // Standard input closed; the exit status (or -1 when it had to be killed after 20 s).
    int Stop()
    {
        if (m_in >= 0) {
            ::close(m_in);
            m_in = -1;
        }
        // Also the answer to a second Stop, or to one after Kill: the exit status is handed out
        // once.
        if (m_pid <= 0)
            return -1;
        // 200 rounds of 100 ms make the 20 s.
        for (int i = 0; i < 200; ++i) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = 0;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        Kill();
        return -1;
    }
    std::string Dump() const
    {
        std::string all;
        for (const auto &l : m_lines)
            all += l + "\n";
        return all;
    }

private:
    std::string m_home;
    pid_t m_pid = 0;
    int m_in = -1, m_out = -1;
    std::vector<std::string> m_lines;
    size_t m_next = 0;
    std::string m_partial;
};
