/*
 * Reads, edits and writes back a key-set list held as one text value in an INI section. A lookup
 * goes from ReadList through ParseRecords into an array of records; a change runs LoadForChange,
 * finds the name with IndexOfName, edits a private array and hands it to Store, which serialises
 * and checks the whole list before the single write. Format supplies the section and the handling
 * of what follows the version, so its ParseFields and AppendRest must agree on one layout. Changes
 * leave the store's own records and count alone; Load, GetFirst and FindByName refresh them.
 */
#pragma once
// The members of KeySetListStore (engine/keysets/keyset_list.h). Included only by the source file
// of a store, which defines its Format and instantiates the store there:
//   struct Format {
//       static constexpr char kSection[] = ...;   // the INI section
//       static constexpr char kListLabel[] = ...; // the list's name in the log line
//       // The fields of one record (at least 4, version of 2 characters) into record: 0 or the
//       // parse code of the record kind.
//       static int ParseFields(const std::vector<std::string> &fields, Record &record);
//       // Appends what follows "name-version-" in the stored record (without the "|").
//       static void AppendRest(const Record &record, std::string &text);
//   };
// Internal to the keystore unit: not for use elsewhere.

#include "engine/keysets/keyset_list.h"
#include "engine/settings/settings_util.h"
#include "platform/ini/ini_file.h"
#include "util/log.h"
#include "util/text.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace settings_detail {

inline constexpr char kListKey[] = "KeySetInfo";
inline constexpr char kDefaultKey[] = "DefaultKeySetName";

// The index of the first of records[0..count-1] named name (exact comparison), or -1.
template <typename Record, size_t N>
int IndexOfName(const std::array<Record, N> &records, int count, const std::string &name)
{
    // Slots from count on may still hold sets of an earlier, longer load, so the search must stop
    // at count.
    for (int i = 0; i < count; ++i) {
        if (records[static_cast<size_t>(i)].Name() == name)
            return i;
    }
    return -1;
}

// Appends the record's ENC, MAC and DEK keys as hex, one after the other; the copy of each is
// wiped.
template <typename Record> void AppendKeyTriple(const Record &record, std::string &text)
{
    WipedText key;
    record.GetEncHex(key.text);
    text += key.text;
    record.GetMacHex(key.text);
    text += key.text;
    record.GetDekHex(key.text);
    text += key.text;
}

} // namespace settings_detail

template <typename Record, typename Format>
KeySetListStore<Record, Format>::KeySetListStore() : m_strPath(ini::SysConfigPath())
{
}

template <typename Record, typename Format>
KeySetListStore<Record, Format>::KeySetListStore(std::string iniPath)
    : m_strPath(std::move(iniPath))
{
}

template <typename Record, typename Format> int KeySetListStore<Record, Format>::Load()
{
    return LoadInto(m_Records, m_nCount);
}

template <typename Record, typename Format>
int KeySetListStore<Record, Format>::LoadInto(RecordArray &records, int &count) const
{
    bool tooLong = false;
    settings_detail::WipedText list{ReadList(tooLong)};
    // With nullptr a list of more than 100 records still loads, as its first 100; LoadForChange
    // passes a flag instead and refuses such a list.
    return ParseRecords(list.text, records, count, nullptr);
}

template <typename Record, typename Format>
const Record *KeySetListStore<Record, Format>::GetFirst()
{
    // Code 0 implies at least one record, since ParseRecords returns 1 for an empty list, so slot
    // 0 holds a set.
    return Load() == 0 ? &m_Records[0] : nullptr;
}

template <typename Record, typename Format>
const Record *KeySetListStore<Record, Format>::FindByName(const std::string &name)
{
    // After a failed load m_nCount is still that of an earlier load while the leading records may
    // be new, so the array must not be searched.
    if (Load() != 0)
        return nullptr;
    const int i = settings_detail::IndexOfName(m_Records, m_nCount, name);
    return i < 0 ? nullptr : &m_Records[static_cast<size_t>(i)];
}

template <typename Record, typename Format>
int KeySetListStore<Record, Format>::Add(const Record &record)
{
    // The change is made in a separate heap array, so records already handed out by GetFirst or
    // FindByName keep their contents until the next load.
    auto records = std::make_unique<RecordArray>();
    int count = 0;
    if (LoadForChange(*records, count) != kOk)
        return kUnreadable;
    if (settings_detail::IndexOfName(*records, count, record.Name()) >= 0)
        return kNameExists;
    if (count >= kMaxKeySets)
        return kStoreFull;
    // This slot is still default-constructed. A refused version ends here; a key text that
    // Assign's setters refuse stays empty in the slot and is caught by IsStorable during Store.
    if ((*records)[static_cast<size_t>(count)].Assign(record) != 0)
        return kNotStorable;
    return Store(*records, count + 1);
}

template <typename Record, typename Format>
int KeySetListStore<Record, Format>::Modify(const Record &record)
{
    auto records = std::make_unique<RecordArray>();
    int count = 0;
    if (LoadForChange(*records, count) != kOk)
        return kUnreadable;
    const int i = settings_detail::IndexOfName(*records, count, record.Name());
    if (i < 0)
        return kNameAbsent;
    if ((*records)[static_cast<size_t>(i)].Assign(record) != 0)
        return kNotStorable;
    return Store(*records, count);
}

template <typename Record, typename Format>
int KeySetListStore<Record, Format>::Delete(const std::string &name)
{
    auto records = std::make_unique<RecordArray>();
    int count = 0;
    if (LoadForChange(*records, count) != kOk)
        return kUnreadable;
    const int i = settings_detail::IndexOfName(*records, count, name);
    if (i < 0)
        return kOk;
    // Closes the gap by moving later sets down one: with 4 sets and i = 1, set 2 goes to slot 1
    // and set 3 to slot 2. The copy uses operator= rather than Assign, so loaded key texts that
    // the setters would refuse move along unchanged.
    for (int j = i; j + 1 < count; ++j)
        (*records)[static_cast<size_t>(j)] = (*records)[static_cast<size_t>(j + 1)];
    // The last slot is now a duplicate and is left out by the smaller count. Deleting the only set
    // writes an empty value, which LoadForChange accepts as an empty list.
    return Store(*records, count - 1);
}

template <typename Record, typename Format>
int KeySetListStore<Record, Format>::Serialize(std::span<const Record> records, int count,
                                               std::string &out)
{
    // The test for count < 1 comes before the cast, as a negative count would turn into a huge
    // size_t and select all records.
    const size_t n = count < 1 ? 0 : std::min(records.size(), static_cast<size_t>(count));
    for (size_t i = 0; i < n; ++i) {
        const Record &record = records[i];
        if (!record.IsStorable())
            return 1;
        // Each record is built in its own wiped buffer, because the text holds keys in the clear.
        settings_detail::WipedText text;
        record.GetName(text.text);
        text.text += '-';
        text.text += record.Version();
        text.text += '-';
        Format::AppendRest(record, text.text);
        text.text += '|';
        out += text.text;
    }
    return 0;
}

template <typename Record, typename Format>
int KeySetListStore<Record, Format>::Parse(const std::string &text, RecordArray &records,
                                           int &count)
{
    return ParseRecords(text, records, count, nullptr);
}

template <typename Record, typename Format>
int KeySetListStore<Record, Format>::ParseRecords(const std::string &text, RecordArray &records,
                                                  int &count, bool *truncated)
{
    settings_detail::WipedPieces pieces;
    const int total = SplitToIndexMap(text, "|", pieces.map);
    if (total < 1)
        return 1;
    int used = total;
    if (used > kMaxKeySets) {
        used = kMaxKeySets;
        OutputLog("%s holds %d key sets, only the first %d are read\r\n", Format::kListLabel, total,
                  used);
    }
    // Set only once a record was found, so the caller initialises the flag. For 103 records used
    // is 100 and the flag becomes true.
    if (truncated != nullptr)
        *truncated = total > used;

    for (int i = 0; i < used; ++i) {
        settings_detail::WipedFields piece;
        SplitString(pieces.map[i], "-", piece.list);
        const std::vector<std::string> &fields = piece.list;
        // These two checks let ParseFields index fields 0 to 3 and pass the version to SetVersion
        // without testing again; a record kind that needs a fifth field has to check for it.
        if (fields.size() < 4)
            return 2;
        if (fields[1].size() != 2)
            return 3;
        const int code = Format::ParseFields(fields, records[static_cast<size_t>(i)]);
        if (code != 0)
            return code;
    }
    count = used;
    return 0;
}

template <typename Record, typename Format>
int KeySetListStore<Record, Format>::GetDefaultKeySetName(std::string &name) const
{
    // The size argument counts one more than the characters wanted, so 100 reads names of up to
    // 99.
    name = ini::GetString(m_strPath, Format::kSection, settings_detail::kDefaultKey, "",
                          kMaxDefaultNameLength + 1);
    return 0;
}

template <typename Record, typename Format>
int KeySetListStore<Record, Format>::SetDefaultKeySetName(const std::string &name) const
{
    if (name.size() > kMaxDefaultNameLength)
        return 1;
    return ini::WriteString(m_strPath, Format::kSection, settings_detail::kDefaultKey, name) ? 0
                                                                                             : 1;
}

// Reads KeySetInfo with one character more than the list may hold, so a value that the read limit
// would cut is recognised.
template <typename Record, typename Format>
std::string KeySetListStore<Record, Format>::ReadList(bool &tooLong) const
{
    // The limit 10241 lets 10240 characters through, one above the 10239 allowed; a result of that
    // size shows that the stored value is too long.
    std::string text = ini::GetString(m_strPath, Format::kSection, settings_detail::kListKey, "",
                                      kMaxListLength + 2);
    tooLong = text.size() > kMaxListLength;
    if (tooLong)
        text.resize(kMaxListLength);
    return text;
}

template <typename Record, typename Format>
int KeySetListStore<Record, Format>::LoadForChange(RecordArray &records, int &count) const
{
    bool tooLong = false;
    settings_detail::WipedText list{ReadList(tooLong)};
    // ParseRecords leaves count alone on failure, and the empty-list return below relies on this
    // zero.
    count = 0;
    if (tooLong)
        return kUnreadable;
    // Must come before parsing, which reports an empty text as code 1; otherwise the first set
    // could never be added to an empty section.
    if (list.text.empty())
        return kOk;
    bool truncated = false;
    const int code = ParseRecords(list.text, records, count, &truncated);
    return (code != 0 || truncated) ? kUnreadable : kOk;
}

template <typename Record, typename Format>
int KeySetListStore<Record, Format>::Store(const RecordArray &records, int count) const
{
    settings_detail::WipedText list;
    if (Serialize(records, count, list.text) != 0)
        return kNotStorable;
    // This limit can be met before 100 sets: a DES record with three given keys and an 8-character
    // name takes 111 characters, so 92 of them (10212) fit and a 93rd (10323) does not.
    if (list.text.size() > kMaxListLength)
        return kListTooLong;
    if (!ini::WriteString(m_strPath, Format::kSection, settings_detail::kListKey, list.text))
        return kWriteFailed;
    return kOk;
}
