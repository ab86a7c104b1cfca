#pragma once
// The store of a key-set list in SysConfig.ini, shared by the DES and AES key-set stores
// (engine/keysets/keyset_store.h, engine/keysets/aes_keyset_store.h). A section holds:
//   KeySetInfo         the list of sets, one record per set, each "name-version-...|" (what follows
//                      the version is the record kind's own).
//   DefaultKeySetName  the name of the default set (at most 99 characters), empty when none.
//
// The store keeps only the records and count of its last load; every lookup reads the file again,
// so several stores on one file see each other's writes at once. Results are small codes (0
// success); nothing here throws and nothing is logged except a list longer than the store holds.
//
// Format, a type of the store's own source file, gives the section, the list's name in the log
// line and the record kind's fields; the members are compiled there, once per store.

#include <array>
#include <cstddef>
#include <span>
#include <string>

// What the records of both stores have: a name, a 2-character version and the key texts of ENC,
// MAC and DEK (set by each record kind under its own rules).
class KeySetRecordBase
{
public:
    // Setters return 0, or 1 when the value is refused (the record is then unchanged).
    // Getters of texts copy into the caller's string and return 0.
    int SetName(const std::string &name) // any text; the store refuses "-" and "|" on write
    {
        m_strName = name;
        return 0;
    }
    int GetName(std::string &name) const
    {
        name = m_strName;
        return 0;
    }
    const std::string &Name() const { return m_strName; }
    int SetVersion(const std::string &version) // exactly 2 characters
    {
        if (version.size() != 2)
            return 1;
        m_strVersion = version;
        return 0;
    }
    int GetVersion(std::string &version) const
    {
        version = m_strVersion;
        return 0;
    }
    const std::string &Version() const { return m_strVersion; }

    int GetEncHex(std::string &hex) const
    {
        hex = m_strEncHex;
        return 0;
    }
    int GetMacHex(std::string &hex) const
    {
        hex = m_strMacHex;
        return 0;
    }
    int GetDekHex(std::string &hex) const
    {
        hex = m_strDekHex;
        return 0;
    }

protected:
    // true when name and version read back as written: neither holds "-" or "|", and the version
    // has 2 characters.
    bool NameAndVersionStorable() const
    {
        return m_strName.find_first_of("-|") == std::string::npos &&
               m_strVersion.find_first_of("-|") == std::string::npos && m_strVersion.size() == 2;
    }

    std::string m_strName;
    std::string m_strVersion;
    std::string m_strEncHex;
    std::string m_strMacHex;
    std::string m_strDekHex;
};

// The limits and result codes of both key-set stores.
struct KeySetListLimits
{
    static constexpr int kMaxKeySets = 100;
    // KeySetInfo is read with this many characters at most; a longer list is never written.
    static constexpr size_t kMaxListLength = 10239;
    static constexpr size_t kMaxDefaultNameLength = 99;

    // Result codes of Add, Modify and Delete.
    static constexpr int kOk = 0;
    static constexpr int kUnreadable = 1;  // the stored list cannot be read (whole)
    static constexpr int kNotStorable = 4; // the new list cannot be serialised (bad record)
    static constexpr int kNameExists = 5;  // Add: a set of that name is stored
    static constexpr int kNameAbsent = 5;  // Modify: no set of that name
    static constexpr int kStoreFull = 6;   // Add: 100 sets are stored already
    static constexpr int kListTooLong = 7; // the new list would exceed kMaxListLength
    static constexpr int kWriteFailed = 8; // the file could not be written (it is unchanged)
};

template <typename Record, typename Format> class KeySetListStore : public KeySetListLimits
{
public:
    using RecordArray = std::array<Record, kMaxKeySets>;

    // Works on the given INI file; the default is ini::SysConfigPath(). Reads nothing.
    KeySetListStore();
    explicit KeySetListStore(std::string iniPath);

    const std::string &GetPath() const { return m_strPath; }

    // Reads KeySetInfo and parses it into the store's records and count; the parse code.
    int Load();
    // The same into the caller's records and count.
    int LoadInto(RecordArray &records, int &count) const;
    // Loads; the first record when the parse code is 0, else nullptr. Pointers into the store stay
    // valid while it lives; the record they show changes with the next load.
    const Record *GetFirst();
    // Loads; the first record whose name equals name exactly, else nullptr.
    const Record *FindByName(const std::string &name);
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
    int Add(const Record &record);
    // kNameAbsent when no set has the name (also for an empty list); the first set of the name is
    // overwritten through Assign, in place.
    int Modify(const Record &record);
    // Removes the first set of the name, the others keep their order; 0 also when no set has that
    // name (nothing is written then).
    int Delete(const std::string &name);

    // Appends the stored form of records[0..count-1] (count is kept to records.size()); 0, or 1
    // when a record is not storable (the records before it stay appended). count < 1: nothing, 0.
    static int Serialize(std::span<const Record> records, int count, std::string &out);
    // Parses a KeySetInfo value: 0 with count set; 1 no record (empty, or the last record not ended
    // by "|"), 2 fewer than 4 fields, 3 version not 2 characters, else the record kind's own codes
    // (see its store). On a failure the records before the failing one are already overwritten
    // and count keeps its value. A list of more than 100 records is read up to 100 with one log
    // line.
    static int Parse(const std::string &text, RecordArray &records, int &count);

    // DefaultKeySetName: empty when absent; returns 0.
    int GetDefaultKeySetName(std::string &name) const;
    // 0, or 1 when the name has more than 99 characters or the file cannot be written.
    int SetDefaultKeySetName(const std::string &name) const;

private:
    static int ParseRecords(const std::string &text, RecordArray &records, int &count,
                            bool *truncated);
    std::string ReadList(bool &tooLong) const;
    // Reads the list for a change: empty value gives an empty list; 0 or kUnreadable (also when the
    // list was read only in part, so it is never written back cut).
    int LoadForChange(RecordArray &records, int &count) const;
    int Store(const RecordArray &records, int count) const;

    std::string m_strPath;
    RecordArray m_Records;
    int m_nCount = 0;
};
