#pragma once
// The stored key-set list shared by the DES and AES key-set stores: the KeySetInfo value of a
// section ("name-version-...|" records), its parse and serialisation loops, the changes that
// rewrite the whole list and the section's DefaultKeySetName. What differs between the stores (the
// fields after name and version) comes in as callables and function pointers.
// Internal to the keystore unit: not for use elsewhere.

#include "engine/keyset_store.h"
#include "engine/keystore_util.h"
#include "platform/ini/ini_file.h"
#include "util/log.h"
#include "util/text.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace keystore_detail {

inline constexpr char kListKey[] = "KeySetInfo";
inline constexpr char kDefaultKey[] = "DefaultKeySetName";

// The index of the first of records[0..count-1] named name (exact comparison), or -1.
template <typename Record, size_t N>
int IndexOfName(const std::array<Record, N> &records, int count, const std::string &name)
{
    for (int i = 0; i < count; ++i) {
        if (records[static_cast<size_t>(i)].Name() == name)
            return i;
    }
    return -1;
}

// Parses a KeySetInfo value into records: 1 no record, 2 fewer than 4 fields, 3 version not 2
// characters, else what parseFields(fields, record) returns for the first record it refuses (it
// sees the fields of each record, at least 4, with a 2-character version). A list of more than
// N records is read up to N with one log line naming the list as label; *truncated (when given)
// tells whether that happened. count is set only on success.
template <typename Record, size_t N, typename ParseFields>
int ParseKeySetList(const std::string &text, std::array<Record, N> &records, int &count,
                    bool *truncated, const char *label, ParseFields parseFields)
{
    WipedPieces pieces;
    const int total = SplitToIndexMap(text, "|", pieces.map);
    if (total < 1)
        return 1;
    int used = total;
    if (used > static_cast<int>(N)) {
        used = static_cast<int>(N);
        OutputLog("%s holds %d key sets, only the first %d are read\r\n", label, total, used);
    }
    if (truncated != nullptr)
        *truncated = total > used;

    for (int i = 0; i < used; ++i) {
        WipedFields piece;
        SplitString(pieces.map[i], "-", piece.list);
        const std::vector<std::string> &fields = piece.list;
        if (fields.size() < 4)
            return 2;
        if (fields[1].size() != 2)
            return 3;
        const int code = parseFields(fields, records[static_cast<size_t>(i)]);
        if (code != 0)
            return code;
    }
    count = used;
    return 0;
}

// Appends "name-version-<rest>|" for records[0..count-1] (count kept to records.size()), the rest
// appended by appendRest(record, text); 0, or 1 when a record is not storable (the records before
// it stay appended). count < 1: nothing, 0. The texts on the way are wiped.
template <typename Record, typename AppendRest>
int SerializeKeySetList(std::span<const Record> records, int count, std::string &out,
                        AppendRest appendRest)
{
    const size_t n = count < 1 ? 0 : std::min(records.size(), static_cast<size_t>(count));
    for (size_t i = 0; i < n; ++i) {
        const Record &record = records[i];
        if (!record.IsStorable())
            return 1;
        WipedText text;
        record.GetName(text.text);
        text.text += '-';
        text.text += record.Version();
        text.text += '-';
        appendRest(record, text.text);
        text.text += '|';
        out += text.text;
    }
    return 0;
}

// The list of one section of an INI file, read and changed whole with the store's own parse and
// serialisation. Result codes are those of KeySetStore. Holds references only: it lives for one
// call of a store.
template <typename Record, size_t N> class KeySetListFile
{
public:
    using Records = std::array<Record, N>;
    using ParseFn = int (*)(const std::string &, Records &, int &, bool *);
    using SerializeFn = int (*)(std::span<const Record>, int, std::string &);

    KeySetListFile(const std::string &path, const char *section, ParseFn parse,
                   SerializeFn serialize)
        : m_path(path), m_section(section), m_parse(parse), m_serialize(serialize)
    {
    }

    // Reads the list and parses it into records and count; the parse code.
    int LoadInto(Records &records, int &count) const
    {
        bool tooLong = false;
        WipedText list{ReadList(tooLong)};
        return m_parse(list.text, records, count, nullptr);
    }

    // Appends the set; kNameExists, kStoreFull, kNotStorable or a LoadForChange / Store code.
    int Add(const Record &record) const
    {
        auto records = std::make_unique<Records>();
        int count = 0;
        if (LoadForChange(*records, count) != KeySetStore::kOk)
            return KeySetStore::kUnreadable;
        if (IndexOfName(*records, count, record.Name()) >= 0)
            return KeySetStore::kNameExists;
        if (count >= static_cast<int>(N))
            return KeySetStore::kStoreFull;
        if ((*records)[static_cast<size_t>(count)].Assign(record) != 0)
            return KeySetStore::kNotStorable;
        return Store(*records, count + 1);
    }

    // Overwrites the first set of the record's name through Assign; kNameAbsent when none.
    int Modify(const Record &record) const
    {
        auto records = std::make_unique<Records>();
        int count = 0;
        if (LoadForChange(*records, count) != KeySetStore::kOk)
            return KeySetStore::kUnreadable;
        const int i = IndexOfName(*records, count, record.Name());
        if (i < 0)
            return KeySetStore::kNameAbsent;
        if ((*records)[static_cast<size_t>(i)].Assign(record) != 0)
            return KeySetStore::kNotStorable;
        return Store(*records, count);
    }

    // Removes the first set of the name (the others keep their order); kOk, writing nothing, when
    // no set has it.
    int Delete(const std::string &name) const
    {
        auto records = std::make_unique<Records>();
        int count = 0;
        if (LoadForChange(*records, count) != KeySetStore::kOk)
            return KeySetStore::kUnreadable;
        const int i = IndexOfName(*records, count, name);
        if (i < 0)
            return KeySetStore::kOk;
        for (int j = i; j + 1 < count; ++j)
            (*records)[static_cast<size_t>(j)] = (*records)[static_cast<size_t>(j + 1)];
        return Store(*records, count - 1);
    }

    // DefaultKeySetName of the section: empty when absent; returns 0.
    int GetDefaultName(std::string &name) const
    {
        name = ini::GetString(m_path, m_section, kDefaultKey, "",
                              KeySetStore::kMaxDefaultNameLength + 1);
        return 0;
    }

    // 0, or 1 when the name is too long or the file cannot be written.
    int SetDefaultName(const std::string &name) const
    {
        if (name.size() > KeySetStore::kMaxDefaultNameLength)
            return 1;
        return ini::WriteString(m_path, m_section, kDefaultKey, name) ? 0 : 1;
    }

private:
    // Reads KeySetInfo with one character more than the list may hold, so a value that the read
    // limit would cut is recognised.
    std::string ReadList(bool &tooLong) const
    {
        std::string text =
            ini::GetString(m_path, m_section, kListKey, "", KeySetStore::kMaxListLength + 2);
        tooLong = text.size() > KeySetStore::kMaxListLength;
        if (tooLong)
            text.resize(KeySetStore::kMaxListLength);
        return text;
    }

    // Reads the list for a change: an empty value gives an empty list; kOk or kUnreadable (also
    // when the list was read only in part, so it is never written back cut).
    int LoadForChange(Records &records, int &count) const
    {
        bool tooLong = false;
        WipedText list{ReadList(tooLong)};
        count = 0;
        if (tooLong)
            return KeySetStore::kUnreadable;
        if (list.text.empty())
            return KeySetStore::kOk;
        bool truncated = false;
        const int code = m_parse(list.text, records, count, &truncated);
        return (code != 0 || truncated) ? KeySetStore::kUnreadable : KeySetStore::kOk;
    }

    int Store(const Records &records, int count) const
    {
        WipedText list;
        if (m_serialize(records, count, list.text) != 0)
            return KeySetStore::kNotStorable;
        if (list.text.size() > KeySetStore::kMaxListLength)
            return KeySetStore::kListTooLong;
        if (!ini::WriteString(m_path, m_section, kListKey, list.text))
            return KeySetStore::kWriteFailed;
        return KeySetStore::kOk;
    }

    const std::string &m_path;
    const char *m_section;
    ParseFn m_parse;
    SerializeFn m_serialize;
};

} // namespace keystore_detail
