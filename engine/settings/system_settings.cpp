/*
 * Supplies default card keys and decides how key values appear in traces. Key texts go through the
 * same format check on reading and on writing, so a getter returns either a well-formed stored key
 * or the built-in default. The trace functions choose between hex and asterisks on each call, and
 * the free functions at the end do so through a temporary object on the standard configuration
 * path.
 */
#include "engine/settings/system_settings.h"

#include "platform/ini/ini_file.h"
#include "util/hex.h"
#include "util/text.h"

#include <utility>

namespace {

const char kSection[] = "System";
const char kDesKeyName[] = "DefaultDesKey";
const char kAesKeyName[] = "DefaultAesKey";
const char kShowKeysName[] = "ShowKeysInTrace";
// Longer than any accepted key text, so a value that is too long is seen as such and not cut
// into an acceptable one.
const size_t kKeyReadSize = 130;

bool IsDesKeyText(const std::string &hex)
{
    // IsHexString reports success as 0, hence the comparison. Two digits per byte make 32
    // characters a 16-byte key.
    return hex.size() == 32 && IsHexString(hex) == 0;
}

bool IsAesKeyText(const std::string &hex)
{
    // The three lengths are the AES key sizes of 16, 24 and 32 bytes.
    return (hex.size() == 32 || hex.size() == 48 || hex.size() == 64) && IsHexString(hex) == 0;
}

} // namespace

SystemSettings::SystemSettings() : m_strPath(ini::SysConfigPath())
{
}

SystemSettings::SystemSettings(std::string iniPath) : m_strPath(std::move(iniPath))
{
}

std::string SystemSettings::GetDefaultDesKey() const
{
    std::string hex = ini::GetString(m_strPath, kSection, kDesKeyName, "", kKeyReadSize);
    // A malformed value falls back silently, so the caller cannot tell a stored key from the
    // default.
    return IsDesKeyText(hex) ? hex : std::string(kDefaultDesKey);
}

int SystemSettings::SetDefaultDesKey(const std::string &hex) const
{
    if (!IsDesKeyText(hex))
        return 1;
    return ini::WriteString(m_strPath, kSection, kDesKeyName, hex) ? 0 : 4;
}

std::string SystemSettings::GetDefaultAesKey() const
{
    std::string hex = ini::GetString(m_strPath, kSection, kAesKeyName, "", kKeyReadSize);
    return IsAesKeyText(hex) ? hex : std::string(kDefaultAesKey);
}

int SystemSettings::SetDefaultAesKey(const std::string &hex) const
{
    if (!IsAesKeyText(hex))
        return 1;
    return ini::WriteString(m_strPath, kSection, kAesKeyName, hex) ? 0 : 4;
}

bool SystemSettings::GetShowKeysInTrace() const
{
    return ini::GetInt(m_strPath, kSection, kShowKeysName, 0) == 1;
}

int SystemSettings::SetShowKeysInTrace(bool show) const
{
    return ini::WriteString(m_strPath, kSection, kShowKeysName, show ? "1" : "0") ? 0 : 4;
}

std::string SystemSettings::KeyTraceText(std::span<const uint8_t> key, bool forceShow) const
{
    if (key.empty())
        return std::string();
    // Testing forceShow first spares the file read when the key is shown anyway.
    if (forceShow || GetShowKeysInTrace())
        return ToHex(key);
    // Two asterisks per byte match the hex length: a 16-byte key gives 32, so the mask still
    // reveals the key size.
    return std::string(key.size() * 2, '*');
}

std::string SystemSettings::KeyTraceText(const uint8_t *key, size_t length, bool forceShow) const
{
    // The null check must come before the span is built, since a span over a null pointer with a
    // non-zero length is invalid.
    if (key == nullptr || length == 0)
        return std::string();
    return KeyTraceText(std::span<const uint8_t>(key, length), forceShow);
}

std::string SystemSettings::KeyTraceHexText(std::string_view hex, bool forceShow) const
{
    if (hex.empty())
        return std::string();
    if (forceShow || GetShowKeysInTrace())
        return std::string(hex);
    // The input is already text, so one asterisk per character, not two.
    return std::string(hex.size(), '*');
}

std::string TraceKeyText(std::span<const uint8_t> key, bool forceShow)
{
    return SystemSettings().KeyTraceText(key, forceShow);
}

std::string TraceKeyText(const uint8_t *key, size_t length, bool forceShow)
{
    return SystemSettings().KeyTraceText(key, length, forceShow);
}
