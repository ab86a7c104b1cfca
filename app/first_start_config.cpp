/*
 * Creates the settings file from a text built into the program: it checks the place, makes the
 * folder, opens the file exclusively and writes until all bytes are out. A failed write removes
 * the new file, because O_EXCL would otherwise make a later start keep the broken one.
 */
#include "app/first_start_config.h"

#include "first_start_ini.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace first_start {

QByteArray DefaultSysConfig()
{
    // sizeof also counts the terminating zero of a string literal, which must not get into the
    // file.
    return QByteArray(kFirstStartIni, static_cast<qsizetype>(sizeof kFirstStartIni - 1));
}

bool CreateSysConfig(const ini::ConfigLocation &where)
{
    if (where.place != ini::ConfigPlace::UserConfig)
        return false;
    const QByteArray text = DefaultSysConfig();
    if (text.isEmpty())
        return false;
    namespace fs = std::filesystem;
    const fs::path folder(where.folder);
    std::error_code ec;
    if (!fs::exists(folder, ec)) {
        fs::create_directories(folder, ec);
        if (ec)
            return false;
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
    }
    const std::string path = (folder / "SysConfig.ini").string();
    // O_EXCL: a file that appeared meanwhile (another start) is kept as it is.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const char *data = text.constData();
    size_t left = static_cast<size_t>(text.size());
    // write may take fewer bytes than offered: with 1000 left and 600 written, data moves on by
    // 600 and the next round offers 400. An interrupted call is repeated unchanged.
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            ::unlink(path.c_str()); // no half file: the next start tries again
            return false;
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    return ::close(fd) == 0;
}

} // namespace first_start
