/*
 * Reads a whole file into memory and swaps a file's content in one step. The reader collects
 * blocks in a local string and hands them over only at the end of the file. The writer fills a
 * temporary file, flushes and closes it, then renames it over the target. Both keep the first
 * errno met as the result.
 */
#include "util/whole_file.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace {

// Closes the descriptor when it goes out of scope.
struct FileDescriptor
{
    // A negative value means nothing is open, so a failed open is not closed.
    int fd = -1;
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

int ReadWholeFile(const std::string &path, size_t maxBytes, std::string &out)
{
    FileDescriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0)
        return errno;
    std::string data;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(file.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            break;
        data.append(buffer, static_cast<size_t>(n));
        // Checked after each block: a file of exactly maxBytes passes, and memory stays within
        // maxBytes plus one 8192-byte block.
        if (data.size() > maxBytes)
            return EFBIG;
    }
    out = std::move(data);
    return 0;
}

int ReplaceFileAtomically(const std::string &path, std::string_view data)
{
    const std::filesystem::path target(path);
    if (target.has_parent_path()) {
        std::error_code ec;
        // An error here is not reported itself; mkstemp then fails in the absent folder and gives
        // the errno.
        std::filesystem::create_directories(target.parent_path(), ec);
    }
    // The temporary file lies in the target's folder, because rename cannot cross file systems.
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data()); // created with mode 0600
    if (fd < 0)
        return errno;
    int error = 0;
    size_t done = 0;
    while (error == 0 && done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            error = errno;
        else if (n == 0)
            error = ENOSPC;
        else
            done += static_cast<size_t>(n);
    }
    // The data must reach the disk before the rename, or a crash could leave the new name on
    // incomplete content.
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temp.c_str(), path.c_str()) != 0)
        error = errno;
    if (error != 0)
        ::unlink(temp.c_str());
    return error;
}
