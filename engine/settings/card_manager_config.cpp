/*
 * Keeps a name-to-AID list and two single settings in one INI section, reading or writing the file
 * on every call. The list is stored as one text value, so each change is a read-modify-write:
 * LoadForChange parses the whole list into a map, the caller edits the map, and StoreList joins it
 * and replaces the value. Loading for a change is stricter than LoadSDInfo, because whatever
 * failed to parse would be lost on writing back. No lock spans the two steps here, so callers must
 * not let changes to the same file overlap.
 */
#include "engine/settings/card_manager_config.h"

#include "engine/settings/settings_util.h"
#include "platform/ini/ini_file.h"
#include "util/text.h"

#include <utility>

namespace {

const char kSection[] = "CardManager";
const char kSelectModeKey[] = "AidSelectMode";
const char kDefaultNameKey[] = "DefaultSDName";
const char kListKey[] = "SDInfo";

// Adds the records of text to map; the number of records, or 0 as LoadSDInfo describes.
// complete is false when the text holds a rest without "|" or a record without a hyphen.
int ParseSDInfo(const std::string &text, std::map<std::string, std::string> &map, bool &complete)
{
    std::map<int, std::string> pieces;
    const int total = SplitToIndexMap(text, "|", pieces);
    complete = false;
    if (total < 1)
        return 0;
    // The split is at the first hyphen, so "SSD1-A0000000031010" gives name SSD1 and the rest as
    // its AID. Leaving early keeps the records already added and complete at false.
    for (int i = 0; i < total; ++i) {
        std::string name;
        std::string aid;
        if (SplitAtFirst(pieces[i], "-", name, aid) != 0)
            return 0;
        map[name] = aid;
    }
    complete = true;
    return total;
}

} // namespace

CardManagerConfig::CardManagerConfig() : m_strPath(ini::SysConfigPath())
{
}

CardManagerConfig::CardManagerConfig(std::string iniPath) : m_strPath(std::move(iniPath))
{
}

int CardManagerConfig::GetAidSelectMode() const
{
    return settings_detail::AtoiLike(ini::GetString(m_strPath, kSection, kSelectModeKey, "0", 2));
}

int CardManagerConfig::SetAidSelectMode(int mode) const
{
    return ini::WriteString(m_strPath, kSection, kSelectModeKey, std::to_string(mode))
               ? kOk
               : kWriteFailed;
}

int CardManagerConfig::GetDefaultSDName(std::string &name) const
{
    name = ini::GetString(m_strPath, kSection, kDefaultNameKey, "", kMaxNameLength + 1);
    return 0;
}

int CardManagerConfig::SetDefaultSDName(const std::string &name) const
{
    if (name.size() > kMaxNameLength)
        return 1;
    return ini::WriteString(m_strPath, kSection, kDefaultNameKey, name) ? 0 : 1;
}

int CardManagerConfig::LoadSDInfo(std::map<std::string, std::string> &map) const
{
    const std::string text = ini::GetString(m_strPath, kSection, kListKey, "", kMaxListLength + 1);
    bool complete = false;
    return ParseSDInfo(text, map, complete);
}

int CardManagerConfig::LoadForChange(std::map<std::string, std::string> &map) const
{
    // The read size includes the terminator: 10241 lets 10240 characters through, one above the
    // limit, so an overlong list shows up as such instead of being cut to an acceptable length.
    const std::string text = ini::GetString(m_strPath, kSection, kListKey, "", kMaxListLength + 2);
    if (text.size() > kMaxListLength)
        return kUnreadable;
    // An absent or empty list is a valid start for the first entry; the parser would report it as
    // incomplete.
    if (text.empty())
        return kOk;
    bool complete = false;
    ParseSDInfo(text, map, complete);
    return complete ? kOk : kUnreadable;
}

int CardManagerConfig::StoreList(const std::map<std::string, std::string> &map) const
{
    std::string text;
    JoinMap(map, "-", "|", text);
    if (text.size() > kMaxListLength)
        return kListTooLong;
    return ini::WriteString(m_strPath, kSection, kListKey, text) ? kOk : kWriteFailed;
}

int CardManagerConfig::AddSDInfo(const std::string &name, const std::string &aid) const
{
    // A hyphen in the name would move the split: "A-B" with AID "C" would read back as name A, AID
    // "B-C". A hyphen in the AID survives.
    if (settings_detail::HasListSeparator(name) || aid.find('|') != std::string::npos)
        return kBadEntry;
    std::map<std::string, std::string> map;
    if (LoadForChange(map) != kOk)
        return kUnreadable;
    if (map.count(name) != 0)
        return kNamePresent;
    // The map is keyed by name, so finding a duplicate AID takes a scan. The comparison is exact,
    // including letter case.
    for (const auto &entry : map) {
        if (entry.second == aid)
            return kAidPresent;
    }
    map[name] = aid;
    return StoreList(map);
}

int CardManagerConfig::ModifySDInfo(const std::string &name, const std::string &aid) const
{
    if (aid.find('|') != std::string::npos)
        return kBadEntry;
    std::map<std::string, std::string> map;
    if (LoadForChange(map) != kOk)
        return kUnreadable;
    auto it = map.find(name);
    if (it == map.end())
        return kNameAbsent;
    it->second = aid;
    return StoreList(map);
}

int CardManagerConfig::DeleteSDInfo(const std::string &name) const
{
    std::map<std::string, std::string> map;
    if (LoadForChange(map) != kOk)
        return kUnreadable;
    map.erase(name);
    return StoreList(map);
}
