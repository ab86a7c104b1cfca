/*
 * Answers integer and text lookups from one QSettings object, opened in the constructor and held
 * for the reader's life. Both lookups form a "section/key" path and return the caller's default
 * when nothing is stored under it.
 */
#include "scripting/editor/profile_reader_qt.h"

#include "platform/profile/app_profile.h"

#include <QStringList>

namespace {

QString ProfileKey(std::string_view section, std::string_view key)
{
    return QString::fromUtf8(section.data(), static_cast<qsizetype>(section.size())) + '/' +
           QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

} // namespace

AppProfileReader::AppProfileReader() : m_settings(profile::Open())
{
}

AppProfileReader::~AppProfileReader() = default;

int AppProfileReader::GetProfileInt(std::string_view section, std::string_view key,
                                    int defaultValue) const
{
    const QVariant value = m_settings->value(ProfileKey(section, key));
    if (!value.isValid())
        return defaultValue;
    bool ok = false;
    const int result = value.toInt(&ok);
    // Stored text that is not a number, such as "12x", gives the default, not 0.
    return ok ? result : defaultValue;
}

std::string AppProfileReader::GetProfileString(std::string_view section, std::string_view key,
                                               std::string_view defaultValue) const
{
    const QVariant value = m_settings->value(ProfileKey(section, key));
    if (!value.isValid())
        return std::string(defaultValue);
    // toString() gives an empty text for a list of several parts, so "a,b" has to be joined here.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(',').toStdString();
    return value.toString().toStdString();
}
