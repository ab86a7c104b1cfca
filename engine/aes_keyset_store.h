#pragma once
// AES key sets for the SCP03 secure channel and their store in SysConfig.ini.
//
// Section [AESKeySet]:
//   KeySetInfo         one record per set: name-version-LL-<ENC><MAC><DEK>| where LL is the key
//                      length in bytes as two upper-case hex digits (10, 18 or 20) and the keys
//                      are 2 x length hex digits each.
//   DefaultKeySetName  the name of the default set (at most 99 characters), empty when none.
//
// The store works as the DES key-set store (engine/keyset_store.h): same operations, codes,
// limits and reloading on every lookup.

#include "engine/keyset_store.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

class AESKeySetRecord
{
public:
    static constexpr size_t kMaxKeyLength = 64; // room per key; 16, 24 or 32 bytes are used

    AESKeySetRecord() = default;
    AESKeySetRecord(const AESKeySetRecord &) = default;
    AESKeySetRecord &operator=(const AESKeySetRecord &) = default;
    // Wipes the key texts and bytes.
    ~AESKeySetRecord();

    // Setters return 0, or 1 when the value is refused (the record is then unchanged).
    int SetName(const std::string &name); // any text; the store refuses "-" and "|" on write
    int GetName(std::string &name) const;
    const std::string &Name() const { return m_strName; }
    int SetVersion(const std::string &version); // exactly 2 characters
    int GetVersion(std::string &version) const;
    const std::string &Version() const { return m_strVersion; }
    // The version read as a base-16 number in the manner of strtol (leading hex digits, 0 when
    // none). The static form reads any version text, such as a DES record's.
    int GetVersionValue() const { return GetVersionValue(m_strVersion); }
    static int GetVersionValue(const std::string &version);

    // Key texts: refused unless 32, 48 or 64 hex digits; otherwise the text is kept, its bytes
    // converted and the key length set to half the text length (so the key length is that of the
    // key set last).
    int SetEncHex(const std::string &hex);
    int SetMacHex(const std::string &hex);
    int SetDekHex(const std::string &hex);
    int GetEncHex(std::string &hex) const;
    int GetMacHex(std::string &hex) const;
    int GetDekHex(std::string &hex) const;
    // The key bytes; the first GetKeyLength() bytes hold the key.
    const uint8_t *GetEncKey() const { return m_Enc.data(); }
    const uint8_t *GetMacKey() const { return m_Mac.data(); }
    const uint8_t *GetDekKey() const { return m_Dek.data(); }

    int SetKeyLength(uint32_t length); // not checked; returns 0
    uint32_t GetKeyLength() const { return m_nKeyLength; }

    // Name, then version through the setters (1 when either is refused, what was set so far stays
    // set); then the three key texts (results not looked at) and the key length of other; 0.
    int Assign(const AESKeySetRecord &other);

    // true when the record can be written and reads back the same: name and version free of "-"
    // and "|", a 2-character version, a key length of 16, 24 or 32 and three key texts of twice
    // that many characters.
    bool IsStorable() const;

private:
    friend class AESKeySetStore;
    // The store's reading of a stored record: as the key setters, but only the length is checked
    // (the Windows program's dialogs checked lengths only; such texts read as they did there).
    // New texts come in only through the setters, which refuse texts that are not hex.
    void LoadKeyTexts(const std::string &enc, const std::string &mac, const std::string &dek);

    std::string m_strName;
    std::string m_strVersion;
    std::string m_strEncHex;
    std::string m_strMacHex;
    std::string m_strDekHex;
    std::array<uint8_t, kMaxKeyLength> m_Enc{};
    std::array<uint8_t, kMaxKeyLength> m_Mac{};
    std::array<uint8_t, kMaxKeyLength> m_Dek{};
    uint32_t m_nKeyLength = 0;
};

class AESKeySetStore
{
public:
    static constexpr int kMaxKeySets = KeySetStore::kMaxKeySets;
    static constexpr size_t kMaxListLength = KeySetStore::kMaxListLength;
    static constexpr size_t kMaxDefaultNameLength = KeySetStore::kMaxDefaultNameLength;
    using RecordArray = std::array<AESKeySetRecord, kMaxKeySets>;

    // Result codes of Add, Modify and Delete: those of KeySetStore.
    static constexpr int kOk = KeySetStore::kOk;
    static constexpr int kUnreadable = KeySetStore::kUnreadable;
    static constexpr int kNotStorable = KeySetStore::kNotStorable;
    static constexpr int kNameExists = KeySetStore::kNameExists;
    static constexpr int kNameAbsent = KeySetStore::kNameAbsent;
    static constexpr int kStoreFull = KeySetStore::kStoreFull;
    static constexpr int kListTooLong = KeySetStore::kListTooLong;
    static constexpr int kWriteFailed = KeySetStore::kWriteFailed;

    // Works on the given INI file; the default is ini::SysConfigPath(). Reads nothing.
    AESKeySetStore();
    explicit AESKeySetStore(std::string iniPath);

    const std::string &GetPath() const { return m_strPath; }

    // As KeySetStore: Load and LoadInto return the parse code; GetFirst and FindByName load and
    // give a record of the store (the first / the first of that name, exact comparison) or
    // nullptr; GetCount is the count of the last load.
    int Load();
    int LoadInto(RecordArray &records, int &count) const;
    const AESKeySetRecord *GetFirst();
    const AESKeySetRecord *FindByName(const std::string &name);
    int GetCount() const { return m_nCount; }
    const RecordArray &Records() const { return m_Records; }

    // The changes read the whole stored list (an empty value is an empty list), change it and
    // write it back whole; nothing is written unless the result is 0. Every change:
    // kUnreadable when the stored list cannot be parsed, holds more than 100 records or is longer
    // than a read; kNotStorable when a record would not read back (a name or version holding "-"
    // or "|", a version that is not 2 characters, missing key texts); kListTooLong; kWriteFailed.
    // Add: kNameExists when a set of the name is stored (exact comparison), kStoreFull at 100 sets;
    // the set is appended.
    int Add(const AESKeySetRecord &record);
    // kNameAbsent when no set has the name (also for an empty list); the first set of the name is
    // overwritten through Assign, in place.
    int Modify(const AESKeySetRecord &record);
    // Removes the first set of the name, the others keep their order; 0 also when no set has that
    // name (nothing is written then).
    int Delete(const std::string &name);

    // Appends the stored form of records[0..count-1]; 0, or 1 when a record is not storable (the
    // records before it stay appended). count < 1: nothing, 0.
    static int Serialize(std::span<const AESKeySetRecord> records, int count, std::string &out);
    // Parses a KeySetInfo value: 0 with count set; 1 no record, 2 fewer than 4 fields, 3 version
    // not 2 characters, 6 the keys not 6 x length characters. A length other than 16, 24 or 32 is
    // read without complaint: the key texts are not taken, the record keeps the keys it held and
    // its key length becomes the stored one. A list of more than 100 records is read up to 100
    // with one log line.
    static int Parse(const std::string &text, RecordArray &records, int &count);

    // DefaultKeySetName of [AESKeySet]: empty when absent; returns 0.
    int GetDefaultKeySetName(std::string &name) const;
    // 0, or 1 when the name has more than 99 characters or the file cannot be written.
    int SetDefaultKeySetName(const std::string &name) const;

private:
    static int ParseRecords(const std::string &text, RecordArray &records, int &count,
                            bool *truncated);
    // The stored list of [AESKeySet] (engine/keyset_list.h).
    keystore_detail::KeySetListFile<AESKeySetRecord, kMaxKeySets> List() const;

    std::string m_strPath;
    RecordArray m_Records;
    int m_nCount = 0;
};
