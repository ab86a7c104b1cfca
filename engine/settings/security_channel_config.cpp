/*
 * Reads and writes three small numbers in one INI section, using the same pair of helpers for
 * each. The setters check the value before touching the file, while the getters do no range check,
 * so callers must cope with values edited by hand. Results are 0 for success, 1 for a refused
 * value and 2 for a failed write.
 */
#include "engine/settings/security_channel_config.h"

#include "engine/settings/secure_channel_protocols.h"
#include "engine/settings/settings_util.h"
#include "platform/ini/ini_file.h"

#include <utility>

namespace {

const char kSection[] = "SecurityChannel";
const char kLevelKey[] = "SecurityLevel";
const char kLevelScp03Key[] = "SecurityLevel_SCP03";
const char kProtocolKey[] = "SecurityChannelProtocl";
// Three-byte read buffers: two characters of each value count.
const size_t kNumberReadSize = 3;

// Level 2 is refused: the channels know only none, C-MAC, and C-MAC with C-ENC.
bool IsLevel(int level)
{
    return level == 0 || level == 1 || level == 3;
}

int ReadNumber(const std::string &path, const char *key, const char *def)
{
    return settings_detail::AtoiLike(ini::GetString(path, kSection, key, def, kNumberReadSize));
}

int WriteNumber(const std::string &path, const char *key, int value)
{
    return ini::WriteString(path, kSection, key, std::to_string(value)) ? 0 : 2;
}

} // namespace

SecurityChannelConfig::SecurityChannelConfig() : m_strPath(ini::SysConfigPath())
{
}

SecurityChannelConfig::SecurityChannelConfig(std::string iniPath) : m_strPath(std::move(iniPath))
{
}

int SecurityChannelConfig::GetSecurityLevel() const
{
    return ReadNumber(m_strPath, kLevelKey, "00");
}

int SecurityChannelConfig::GetSecurityLevelSCP03() const
{
    return ReadNumber(m_strPath, kLevelScp03Key, "00");
}

int SecurityChannelConfig::SetSecurityLevel(int level) const
{
    return IsLevel(level) ? WriteNumber(m_strPath, kLevelKey, level) : 1;
}

int SecurityChannelConfig::SetSecurityLevelSCP03(int level) const
{
    return IsLevel(level) ? WriteNumber(m_strPath, kLevelScp03Key, level) : 1;
}

int SecurityChannelConfig::GetProtocol() const
{
    // An empty default parses to 0, the unset choice, which has its own table entry.
    return ReadNumber(m_strPath, kProtocolKey, "");
}

int SecurityChannelConfig::SetProtocol(int protocol) const
{
    // The table decides what is accepted, so a protocol added there can be stored here without a
    // change, as long as its number fits the two characters read back.
    return FindSecureChannelProtocol(protocol) ? WriteNumber(m_strPath, kProtocolKey, protocol) : 1;
}
