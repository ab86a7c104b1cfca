/*
 * Supplies the local store's AES key, reading it from its file and creating the file when no
 * usable key is there. GetStoreKey holds one mutex over the read and the creation, so two threads
 * cannot each make a different key on first use.
 */
#include "server/session/store_key.h"

#include "platform/profile/app_profile.h"
#include "util/random.h"
#include "util/secure.h"

#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::mutex g_storeKeyMutex;

bool ReadKey(const std::string &path, std::array<uint8_t, 32> &out)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // One byte more than a key, so an overlong file reads as 33 bytes and is refused instead of
    // being cut to 32.
    uint8_t buffer[33];
    const ssize_t n = ::read(fd, buffer, sizeof(buffer));
    ::close(fd);
    const bool ok = n == 32;
    if (ok)
        std::copy(buffer, buffer + 32, out.begin());
    SecureWipe(buffer, sizeof(buffer));
    return ok;
}

bool WriteKey(const std::string &path, const std::array<uint8_t, 32> &key)
{
    // The key is written to a side file, flushed and then renamed over the path, so an interrupted
    // write does not leave a partial key under the real name.
    const std::string temporary = path + ".tmp";
    ::unlink(temporary.c_str());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, key.data(), key.size()) == ssize_t(key.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace

std::string StoreKeyPath()
{
    const auto settings = profile::Open();
    return QFileInfo(settings->fileName()).dir().filePath("store.key").toStdString();
}

bool GetStoreKey(std::array<uint8_t, 32> &out)
{
    std::lock_guard lock(g_storeKeyMutex);
    out = {};
    const std::string path = StoreKeyPath();
    if (ReadKey(path, out))
        return true;
    // Values sealed under an earlier key no longer decipher once a fresh one is written.
    std::array<uint8_t, 32> fresh{};
    GetRandomBytes(int(fresh.size()), fresh.data());
    if (!WriteKey(path, fresh)) {
        SecureWipe(fresh.data(), fresh.size());
        return false;
    }
    out = fresh;
    SecureWipe(fresh.data(), fresh.size());
    return true;
}
