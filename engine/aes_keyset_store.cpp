/*
 * Keeps named sets of three AES keys as one text value in an ini file. Reading splits that value
 * into records held by the store; Add, Modify and Delete instead read the file afresh into a
 * private array, change it there and write the whole list back, so the store's own records show a
 * change only after the next load. Serialize and ParseRecords are the two directions of the same
 * format and must change together. A record wipes its keys on destruction.
 */
#include "engine/aes_keyset_store.h"

#include "engine/keystore_util.h"
#include "platform/ini/ini_file.h"
#include "util/hex.h"
#include "util/log.h"
#include "util/secure.h"
#include "util/text.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

using keystore_detail::Wipe;

namespace {

const char kSection[] = "AESKeySet";
const char kListKey[] = "KeySetInfo";
const char kDefaultKey[] = "DefaultKeySetName";

bool IsAesKeyLength(size_t digits)
{
    return digits == 32 || digits == 48 || digits == 64;
}

// Reads KeySetInfo with one character more than the list may hold, so a value that the read limit
// would cut is recognised.
std::string ReadList(const std::string &path, bool &tooLong)
{
    std::string text =
        ini::GetString(path, kSection, kListKey, "", AESKeySetStore::kMaxListLength + 2);
    tooLong = text.size() > AESKeySetStore::kMaxListLength;
    if (tooLong)
        text.resize(AESKeySetStore::kMaxListLength);
    return text;
}

// strtol base 16 of the leading hex digits, kept to 0..0x7FFFFFFF.
long long HexNumber(const std::string &text)
{
    // strtoll stops at the first character that is no hex digit, so "1G" gives 1 and "ZZ" gives 0
    // without an error.
    const long long value = std::strtoll(text.c_str(), nullptr, 16);
    return std::clamp<long long>(value, -0x7FFFFFFFLL, 0x7FFFFFFFLL);
}

} // namespace

// ---- AESKeySetRecord -------------------------------------------------------------------------

AESKeySetRecord::~AESKeySetRecord()
{
    Wipe(m_strEncHex);
    Wipe(m_strMacHex);
    Wipe(m_strDekHex);
    SecureWipe(m_Enc.data(), m_Enc.size());
    SecureWipe(m_Mac.data(), m_Mac.size());
    SecureWipe(m_Dek.data(), m_Dek.size());
}

int AESKeySetRecord::SetName(const std::string &name)
{
    m_strName = name;
    return 0;
}

int AESKeySetRecord::GetName(std::string &name) const
{
    name = m_strName;
    return 0;
}

int AESKeySetRecord::SetVersion(const std::string &version)
{
    if (version.size() != 2)
        return 1;
    m_strVersion = version;
    return 0;
}

int AESKeySetRecord::GetVersion(std::string &version) const
{
    version = m_strVersion;
    return 0;
}

int AESKeySetRecord::GetVersionValue(const std::string &version)
{
    return static_cast<int>(HexNumber(version));
}

namespace {

// Checks before it changes anything, so a refused key leaves the old one in place. All three keys
// of a record share one length, and the last key set decides it. hex must not be the same string
// as text, which is wiped before the copy.
int SetKey(const std::string &hex, std::string &text, std::array<uint8_t, 64> &bytes,
           uint32_t &length, bool requireHex = true)
{
    if (!IsAesKeyLength(hex.size()) || (requireHex && IsHexString(hex) != 0))
        return 1;
    Wipe(text);
    text = hex;
    HexToBytes(hex.data(), static_cast<int>(hex.size()), bytes.data());
    length = static_cast<uint32_t>(hex.size() / 2);
    return 0;
}

} // namespace

int AESKeySetRecord::SetEncHex(const std::string &hex)
{
    return SetKey(hex, m_strEncHex, m_Enc, m_nKeyLength);
}

int AESKeySetRecord::SetMacHex(const std::string &hex)
{
    return SetKey(hex, m_strMacHex, m_Mac, m_nKeyLength);
}

int AESKeySetRecord::SetDekHex(const std::string &hex)
{
    return SetKey(hex, m_strDekHex, m_Dek, m_nKeyLength);
}

// Skips the hex-digit test of the setters, so an entry with other characters in its keys can still
// be loaded, and is written back unchanged when another entry is changed.
void AESKeySetRecord::LoadKeyTexts(const std::string &enc, const std::string &mac,
                                   const std::string &dek)
{
    SetKey(enc, m_strEncHex, m_Enc, m_nKeyLength, false);
    SetKey(mac, m_strMacHex, m_Mac, m_nKeyLength, false);
    SetKey(dek, m_strDekHex, m_Dek, m_nKeyLength, false);
}

int AESKeySetRecord::GetEncHex(std::string &hex) const
{
    hex = m_strEncHex;
    return 0;
}

int AESKeySetRecord::GetMacHex(std::string &hex) const
{
    hex = m_strMacHex;
    return 0;
}

int AESKeySetRecord::GetDekHex(std::string &hex) const
{
    hex = m_strDekHex;
    return 0;
}

int AESKeySetRecord::SetKeyLength(uint32_t length)
{
    m_nKeyLength = length;
    return 0;
}

int AESKeySetRecord::Assign(const AESKeySetRecord &other)
{
    if (SetName(other.m_strName) != 0 || SetVersion(other.m_strVersion) != 0)
        return 1;
    // Each key setter overwrites m_nKeyLength, so the length is saved first and put back last.
    const uint32_t length = other.m_nKeyLength;
    SetEncHex(other.m_strEncHex);
    SetMacHex(other.m_strMacHex);
    SetDekHex(other.m_strDekHex);
    SetKeyLength(length);
    return 0;
}

// A separator inside a field would make the entry split differently on reading, and the three keys
// are cut apart by position alone, so each must have exactly two digits per byte, 32 for a length
// of 16.
bool AESKeySetRecord::IsStorable() const
{
    using keystore_detail::HasListSeparator;
    if (HasListSeparator(m_strName) || HasListSeparator(m_strVersion) || m_strVersion.size() != 2)
        return false;
    if (m_nKeyLength != 16 && m_nKeyLength != 24 && m_nKeyLength != 32)
        return false;
    const size_t digits = 2 * m_nKeyLength;
    for (const std::string *key : {&m_strEncHex, &m_strMacHex, &m_strDekHex}) {
        if (key->size() != digits || HasListSeparator(*key))
            return false;
    }
    return true;
}

// ---- AESKeySetStore --------------------------------------------------------------------------

AESKeySetStore::AESKeySetStore() : m_strPath(ini::SysConfigPath())
{
}

AESKeySetStore::AESKeySetStore(std::string iniPath) : m_strPath(std::move(iniPath))
{
}

int AESKeySetStore::Load()
{
    return LoadInto(m_Records, m_nCount);
}

// Goes on with the shortened text when the list is too long, unlike LoadForChange, whose records
// are written back.
int AESKeySetStore::LoadInto(RecordArray &records, int &count) const
{
    bool tooLong = false;
    keystore_detail::WipedText list{ReadList(m_strPath, tooLong)};
    return ParseRecords(list.text, records, count, nullptr);
}

// The pointer leads into m_Records, so the next load, including one made by FindByName, overwrites
// what it shows.
const AESKeySetRecord *AESKeySetStore::GetFirst()
{
    return Load() == 0 ? &m_Records[0] : nullptr;
}

const AESKeySetRecord *AESKeySetStore::FindByName(const std::string &name)
{
    if (Load() != 0)
        return nullptr;
    for (int i = 0; i < m_nCount; ++i) {
        if (m_Records[static_cast<size_t>(i)].Name() == name)
            return &m_Records[static_cast<size_t>(i)];
    }
    return nullptr;
}

int AESKeySetStore::LoadForChange(RecordArray &records, int &count) const
{
    bool tooLong = false;
    keystore_detail::WipedText list{ReadList(m_strPath, tooLong)};
    count = 0;
    // Store rewrites the whole list, so changing a list that was only partly read would delete the
    // sets left out.
    if (tooLong)
        return kUnreadable;
    // An empty list is a valid start with zero records, so Add can create the first one.
    if (list.text.empty())
        return kOk;
    bool truncated = false;
    const int code = ParseRecords(list.text, records, count, &truncated);
    return (code != 0 || truncated) ? kUnreadable : kOk;
}

int AESKeySetStore::Store(const RecordArray &records, int count) const
{
    keystore_detail::WipedText list;
    if (Serialize(records, count, list.text) != 0)
        return kNotStorable;
    // Longer text would be cut by the next ReadList and then refused for every change.
    if (list.text.size() > kMaxListLength)
        return kListTooLong;
    if (!ini::WriteString(m_strPath, kSection, kListKey, list.text))
        return kWriteFailed;
    return kOk;
}

int AESKeySetStore::Add(const AESKeySetRecord &record)
{
    // Works on its own array, so record may refer into m_Records, for instance to a result of
    // FindByName.
    auto records = std::make_unique<RecordArray>();
    int count = 0;
    if (LoadForChange(*records, count) != kOk)
        return kUnreadable;
    for (int i = 0; i < count; ++i) {
        if ((*records)[static_cast<size_t>(i)].Name() == record.Name())
            return kNameExists;
    }
    if (count >= kMaxKeySets)
        return kStoreFull;
    if ((*records)[static_cast<size_t>(count)].Assign(record) != 0)
        return kNotStorable;
    return Store(*records, count + 1);
}

int AESKeySetStore::Modify(const AESKeySetRecord &record)
{
    auto records = std::make_unique<RecordArray>();
    int count = 0;
    if (LoadForChange(*records, count) != kOk)
        return kUnreadable;
    for (int i = 0; i < count; ++i) {
        AESKeySetRecord &stored = (*records)[static_cast<size_t>(i)];
        if (stored.Name() != record.Name())
            continue;
        if (stored.Assign(record) != 0)
            return kNotStorable;
        return Store(*records, count);
    }
    return kNameAbsent;
}

int AESKeySetStore::Delete(const std::string &name)
{
    auto records = std::make_unique<RecordArray>();
    int count = 0;
    if (LoadForChange(*records, count) != kOk)
        return kUnreadable;
    for (int i = 0; i < count; ++i) {
        if ((*records)[static_cast<size_t>(i)].Name() != name)
            continue;
        // Closes the gap by moving later records down one place, which keeps their order; Store
        // then leaves out the duplicate at the end.
        for (int j = i; j + 1 < count; ++j)
            (*records)[static_cast<size_t>(j)] = (*records)[static_cast<size_t>(j + 1)];
        return Store(*records, count - 1);
    }
    // An absent name counts as deleted, without writing the file.
    return kOk;
}

// Appends to out. A 16-byte set named A with version 01 becomes "A-01-10-", 96 key digits and "|";
// the length is a hex byte count, so 24 gives 18 and 32 gives 20. When a record cannot be stored,
// entries already appended stay in out.
int AESKeySetStore::Serialize(std::span<const AESKeySetRecord> records, int count, std::string &out)
{
    const size_t n = count < 1 ? 0 : std::min(records.size(), static_cast<size_t>(count));
    for (size_t i = 0; i < n; ++i) {
        const AESKeySetRecord &record = records[i];
        if (!record.IsStorable())
            return 1;
        char length[16];
        std::snprintf(length, sizeof length, "%02X", record.GetKeyLength());
        keystore_detail::WipedText text;
        keystore_detail::WipedText key;
        record.GetName(text.text);
        text.text += '-';
        text.text += record.Version();
        text.text += '-';
        text.text += length;
        text.text += '-';
        record.GetEncHex(key.text);
        text.text += key.text;
        record.GetMacHex(key.text);
        text.text += key.text;
        record.GetDekHex(key.text);
        text.text += key.text;
        text.text += '|';
        out += text.text;
    }
    return 0;
}

// Fills records as it goes but sets count only on success, so after a failure earlier slots may
// already be overwritten and the caller must go by the return code.
int AESKeySetStore::ParseRecords(const std::string &text, RecordArray &records, int &count,
                                 bool *truncated)
{
    keystore_detail::WipedPieces pieces;
    const int total = SplitToIndexMap(text, "|", pieces.map);
    if (total < 1)
        return 1;
    int used = total;
    if (used > kMaxKeySets) {
        used = kMaxKeySets;
        OutputLog("AES KeySetInfo holds %d key sets, only the first %d are read\r\n", total, used);
    }
    if (truncated != nullptr)
        *truncated = total > used;

    for (int i = 0; i < used; ++i) {
        keystore_detail::WipedFields piece;
        SplitString(pieces.map[i], "-", piece.list);
        const std::vector<std::string> &fields = piece.list;
        if (fields.size() < 4)
            return 2;
        if (fields[1].size() != 2)
            return 3;
        const long long length = HexNumber(fields[2]);
        const std::string &keys = fields[3];
        // Three keys at two digits per byte: "10" means 16 bytes and needs 96 characters. The test
        // makes the cuts below fall inside keys, at 0, 32 and 64 in this case.
        if (length < 0 || static_cast<long long>(keys.size()) != 6 * length)
            return 6;
        const size_t part = static_cast<size_t>(2 * length);
        AESKeySetRecord &record = records[static_cast<size_t>(i)];
        record.SetName(fields[0]);
        record.SetVersion(fields[1]);
        keystore_detail::WipedText enc{keys.substr(0, part)};
        keystore_detail::WipedText mac{keys.substr(part, part)};
        keystore_detail::WipedText dek{keys.substr(2 * part, part)};
        record.LoadKeyTexts(enc.text, mac.text, dek.text);
        // Comes after LoadKeyTexts, which sets a length of its own; the one in the entry has the
        // last word.
        record.SetKeyLength(static_cast<uint32_t>(length));
    }
    count = used;
    return 0;
}

int AESKeySetStore::Parse(const std::string &text, RecordArray &records, int &count)
{
    return ParseRecords(text, records, count, nullptr);
}

int AESKeySetStore::GetDefaultKeySetName(std::string &name) const
{
    name = ini::GetString(m_strPath, kSection, kDefaultKey, "", kMaxDefaultNameLength + 1);
    return 0;
}

int AESKeySetStore::SetDefaultKeySetName(const std::string &name) const
{
    // Keeps a stored name within what GetDefaultKeySetName reads back. The name is not looked up
    // in the list.
    if (name.size() > kMaxDefaultNameLength)
        return 1;
    return ini::WriteString(m_strPath, kSection, kDefaultKey, name) ? 0 : 1;
}
