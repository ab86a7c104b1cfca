/*
 * Turns each message into one file under m_dir: the text goes to a dot-named temporary file, is
 * flushed and is then renamed to its final name. One mutex covers the folder, the sequence counter
 * and the whole write, so concurrent senders take turns.
 */
#include "tools/server/outbox.h"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void Outbox::SetDir(std::string dir)
{
    std::lock_guard lock(m_mutex);
    m_dir = std::move(dir);
}

bool Outbox::Send(const std::string &to, const std::string &subject, const std::string &text)
{
    std::lock_guard lock(m_mutex);
    if (m_dir.empty())
        return false;
    ::mkdir(m_dir.c_str(), 0700);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    // At 1700000000123 ms with sequence 7 the name is 1700000000123-000007.mail; the sequence
    // separates messages of the same millisecond.
    char name[64];
    std::snprintf(name, sizeof(name), "%013lld-%06llu.mail", static_cast<long long>(ms),
                  static_cast<unsigned long long>(++m_sequence % 1000000));
    const std::string path = m_dir + "/" + name;
    const std::string temporary = m_dir + "/." + name + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const std::string message = "To: " + to + "\nSubject: " + subject + "\n\n" + text + "\n";
    size_t written = 0;
    // A write may take only part of the data, so the loop goes on from the first unwritten byte.
    while (written < message.size()) {
        const ssize_t n = ::write(fd, message.data() + written, message.size() - written);
        if (n <= 0)
            break;
        written += size_t(n);
    }
    // Flushed before the rename, so the final name does not reach the disk ahead of the text.
    const bool ok = written == message.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}
