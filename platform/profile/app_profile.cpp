#include "platform/profile/app_profile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

namespace profile {

namespace {

// The profile holds the stored login: its file is created readable and writable by its owner
// only, and a file found with wider rights is narrowed. QSettings rewrites the file keeping the
// rights it has.
void KeepOwnerOnly(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace

std::unique_ptr<QSettings> Open()
{
    std::unique_ptr<QSettings> settings;
    const QByteArray home = qgetenv("QUORVANE_HOME");
    if (!home.isEmpty()) {
        const QString folder = QDir(QString::fromLocal8Bit(home)).filePath("profile");
        settings = std::make_unique<QSettings>(
            QDir(folder).filePath(QStringLiteral("%1.ini").arg(kApplication)),
            QSettings::IniFormat);
    } else {
        settings = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                               kOrganisation, kApplication);
    }
    KeepOwnerOnly(settings->fileName());
    return settings;
}

} // namespace profile
