#include "platform/profile/app_profile.h"

#include <QDir>

namespace profile {

std::unique_ptr<QSettings> Open()
{
    const QByteArray home = qgetenv("QUORVANE_HOME");
    if (!home.isEmpty()) {
        const QString folder = QDir(QString::fromLocal8Bit(home)).filePath("profile");
        QDir().mkpath(folder);
        return std::make_unique<QSettings>(
            QDir(folder).filePath(QStringLiteral("%1.ini").arg(kApplication)),
            QSettings::IniFormat);
    }
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, kOrganisation,
                                       kApplication);
}

} // namespace profile
