#pragma once
// CRegistry: a tiny string store over one section of the application profile (app_profile.h),
// "QUOR_SysConfig", through which the server client keeps its stored login. The profile file is
// readable by its owner only. Any thread, one object per thread.

#include <QString>

class CRegistry
{
public:
    static constexpr const char *kSection = "QUOR_SysConfig";

    CRegistry();

    // Writes value under entry in the section; returns 1.
    int WriteString(const QString &entry, const QString &value) const;
    // result := the value of entry, empty when it is missing; returns 1.
    int ReadString(const QString &entry, QString &result) const;

private:
    QString m_strSection;
};
