#pragma once
// The syntax engine's profile reads on the application profile (platform/profile): section and
// key name a QSettings group and key. A value a hand-edited INI file holds as a comma list is
// read back as one text, its parts joined by commas. Use on the GUI thread, one per call site.

#include "scripting/editor/profile_reader.h"

#include <memory>

class QSettings;

class AppProfileReader final : public ProfileReader
{
public:
    AppProfileReader();
    ~AppProfileReader() override;

    int GetProfileInt(std::string_view section, std::string_view key,
                      int defaultValue) const override;
    std::string GetProfileString(std::string_view section, std::string_view key,
                                 std::string_view defaultValue) const override;

private:
    std::unique_ptr<QSettings> m_settings;
};
