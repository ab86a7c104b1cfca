#pragma once
// DES key sets for the SCP02 secure channel and their store in SysConfig.ini.
//
// Section [KeySet]:
//   KeySetInfo         the list of sets, one record per set, each ended by "|":
//                        rule 0: name-version-0-<main key, 32 hex>-<disperse mode>|
//                        rule 1: name-version-1-<ENC><MAC><DEK, 96 hex>|
//   DefaultKeySetName  the name of the default set (at most 99 characters), empty when none.
//
// The store keeps only the records and count of its last load; every lookup reads the file again,
// so several stores on one file see each other's writes at once. Results are small codes (0
// success); nothing here throws and nothing is logged except a list longer than the store holds.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace keystore_detail {
template <typename Record, size_t N> class KeySetListFile;
}

class KeySetRecord
{
public:
    static constexpr uint32_t kDisperseRule = 0; // main key, diversified by the disperse mode
    static constexpr uint32_t kSpecifyRule = 1;  // ENC, MAC and DEK given
    static constexpr uint32_t kNotDisperse = 0;  // the main key serves as ENC, MAC and DEK
    static constexpr uint32_t kCPG202 = 1;
    static constexpr uint32_t kCPG212 = 2;
    static constexpr size_t kKeyLength = 16;
    static constexpr size_t kKeyTextLength = 32;

    // A new record has empty texts, rule and mode 0 and zero key bytes.
    KeySetRecord() = default;
    KeySetRecord(const KeySetRecord &) = default;
    KeySetRecord &operator=(const KeySetRecord &) = default;
    // Wipes the key texts and bytes.
    ~KeySetRecord();

    // Setters return 0, or 1 when the value is refused (the record is then unchanged).
    // Getters of texts copy into the caller's string and return 0.
    int SetName(const std::string &name); // any text; the store refuses "-" and "|" on write
    int GetName(std::string &name) const;
    const std::string &Name() const { return m_strName; }
    int SetVersion(const std::string &version); // exactly 2 characters
    int GetVersion(std::string &version) const;
    const std::string &Version() const { return m_strVersion; }

    int SetRule(uint32_t rule); // 0 or 1
    uint32_t GetRule() const { return m_nRule; }
    int SetRuleText(const std::string &text); // atoi-style: "abc" is 0
    // "Disperse Rule" or "Specify Rule"; 1 for another rule (name untouched).
    int GetRuleName(std::string &name) const;

    int SetDisperseMode(uint32_t mode); // 0, 1 or 2
    uint32_t GetDisperseMode() const { return m_nDisperseMode; }
    int SetDisperseModeText(const std::string &text); // atoi-style
    // "Not Disperse", "CPG202" or "CPG212"; 1 for another mode.
    int GetDisperseModeName(std::string &name) const;

    // Key texts: refused unless exactly 32 hex digits; the text is kept as given and its 16 bytes
    // converted.
    int SetMainKeyHex(const std::string &hex);
    int GetMainKeyHex(std::string &hex) const;
    const uint8_t *GetMainKey() const { return m_MainKey.data(); }
    int SetEncHex(const std::string &hex);
    int SetMacHex(const std::string &hex);
    int SetDekHex(const std::string &hex);
    int GetEncHex(std::string &hex) const;
    int GetMacHex(std::string &hex) const;
    int GetDekHex(std::string &hex) const;
    const uint8_t *GetEncKey() const { return m_Enc.data(); }
    const uint8_t *GetMacKey() const { return m_Mac.data(); }
    const uint8_t *GetDekKey() const { return m_Dek.data(); }

    // Copies other through the setters: rule, name, version; then for rule 1 ENC, MAC and DEK,
    // for rule 0 the disperse mode and the main key. 1 when the rule, name or version is refused
    // (what was set so far stays set), else 0; the key setters' results are not looked at.
    int Assign(const KeySetRecord &other);

    // true when the record can be written and reads back the same: name and version free of "-"
    // and "|", a 2-character version, and the key texts of its rule 32 characters each (and a
    // valid mode for rule 0).
    bool IsStorable() const;

private:
    friend class KeySetStore;
    // The store's reading of a stored record: as the key setters, but only the length is checked.
    // The Windows program's dialogs checked key lengths only, so its files may hold key texts that
    // are not hex; they read as they did there (the hex digit rule of HexToBytes). New texts come
    // in only through the setters, which refuse them.
    void LoadMainKeyHex(const std::string &hex);
    void LoadSpecifiedKeys(const std::string &keys); // ENC, MAC, DEK: 96 characters

    std::string m_strName;
    std::string m_strVersion;
    uint32_t m_nRule = 0;
    std::string m_strMainKeyHex;
    uint32_t m_nDisperseMode = 0;
    std::array<uint8_t, kKeyLength> m_MainKey{};
    std::string m_strEncHex;
    std::string m_strMacHex;
    std::string m_strDekHex;
    std::array<uint8_t, kKeyLength> m_Enc{};
    std::array<uint8_t, kKeyLength> m_Mac{};
    std::array<uint8_t, kKeyLength> m_Dek{};
};

class KeySetStore
{
public:
    static constexpr int kMaxKeySets = 100;
    // KeySetInfo is read with this many characters at most; a longer list is never written.
    static constexpr size_t kMaxListLength = 10239;
    static constexpr size_t kMaxDefaultNameLength = 99;
    using RecordArray = std::array<KeySetRecord, kMaxKeySets>;

    // Result codes of Add, Modify and Delete.
    static constexpr int kOk = 0;
    static constexpr int kUnreadable = 1;  // the stored list cannot be read (whole)
    static constexpr int kNotStorable = 4; // the new list cannot be serialised (bad record)
    static constexpr int kNameExists = 5;  // Add: a set of that name is stored
    static constexpr int kNameAbsent = 5;  // Modify: no set of that name
    static constexpr int kStoreFull = 6;   // Add: 100 sets are stored already
    static constexpr int kListTooLong = 7; // the new list would exceed kMaxListLength
    static constexpr int kWriteFailed = 8; // the file could not be written (it is unchanged)

    // Works on the given INI file; the default is ini::SysConfigPath(). Reads nothing.
    KeySetStore();
    explicit KeySetStore(std::string iniPath);

    const std::string &GetPath() const { return m_strPath; }

    // Reads KeySetInfo and parses it into the store's records and count; the parse code.
    int Load();
    // The same into the caller's records and count.
    int LoadInto(RecordArray &records, int &count) const;
    // Loads; the first record when the parse code is 0, else nullptr. Pointers into the store stay
    // valid while it lives; the record they show changes with the next load.
    const KeySetRecord *GetFirst();
    // Loads; the first record whose name equals name exactly, else nullptr.
    const KeySetRecord *FindByName(const std::string &name);
    // The count of the last load.
    int GetCount() const { return m_nCount; }
    // The store's records of the last load (the first GetCount() hold sets).
    const RecordArray &Records() const { return m_Records; }

    // The changes read the whole stored list (an empty value is an empty list), change it and
    // write it back whole; nothing is written unless the result is 0. Every change:
    // kUnreadable when the stored list cannot be parsed, holds more than 100 records or is longer
    // than a read; kNotStorable when a record would not read back (a name or version holding "-"
    // or "|", a version that is not 2 characters, missing key texts); kListTooLong; kWriteFailed.
    // Add: kNameExists when a set of the name is stored (exact comparison), kStoreFull at 100 sets;
    // the set is appended.
    int Add(const KeySetRecord &record);
    // kNameAbsent when no set has the name (also for an empty list); the first set of the name is
    // overwritten through Assign, in place.
    int Modify(const KeySetRecord &record);
    // Removes the first set of the name, the others keep their order; 0 also when no set has that
    // name (nothing is written then).
    int Delete(const std::string &name);

    // Appends the stored form of records[0..count-1] (count is kept to records.size()); 0, or 1
    // when a record is not storable (the records before it stay appended). count < 1: nothing, 0.
    static int Serialize(std::span<const KeySetRecord> records, int count, std::string &out);
    // Parses a KeySetInfo value: 0 with count set; 1 no record (empty, or the last record not ended
    // by "|"), 2 fewer than 4 fields, 3 version not 2 characters, 4 main key not 32 characters, 5
    // missing or bad disperse mode, 6 rule-1 keys not 96 characters, 7 rule neither 0 nor 1. On a
    // failure the records before the failing one are already overwritten and count keeps its value.
    // A list of more than 100 records is read up to 100 with one log line.
    static int Parse(const std::string &text, RecordArray &records, int &count);

    // DefaultKeySetName: empty when absent; returns 0.
    int GetDefaultKeySetName(std::string &name) const;
    // 0, or 1 when the name has more than 99 characters or the file cannot be written.
    int SetDefaultKeySetName(const std::string &name) const;

private:
    static int ParseRecords(const std::string &text, RecordArray &records, int &count,
                            bool *truncated);
    // The stored list of [KeySet] (engine/keyset_list.h), read and changed with this store's parse
    // and serialisation.
    keystore_detail::KeySetListFile<KeySetRecord, kMaxKeySets> List() const;

    std::string m_strPath;
    RecordArray m_Records;
    int m_nCount = 0;
};
