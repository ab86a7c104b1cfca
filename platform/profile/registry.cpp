/*
 * Both methods open a fresh profile object and address the value as section/entry, and WriteString
 * syncs before it returns so that a later read finds the value.
 */
#include "platform/profile/registry.h"

#include "platform/profile/app_profile.h"

CRegistry::CRegistry() : m_strSection(QString::fromLatin1(kSection))
{
}

int CRegistry::WriteString(const QString &entry, const QString &value) const
{
    auto settings = profile::Open();
    settings->setValue(m_strSection + QLatin1Char('/') + entry, value);
    settings->sync();
    return 1;
}

int CRegistry::ReadString(const QString &entry, QString &result) const
{
    result = profile::Open()->value(m_strSection + QLatin1Char('/') + entry, QString()).toString();
    return 1;
}
