#pragma once
// Section [CardManager] of SysConfig.ini: how the security domain is selected, the known security
// domains (a name and an AID each) and the default one.
//
//   AidSelectMode  decimal number; only its first character is read (a stored 12 reads as 1).
//   DefaultSDName  the default security domain's name, at most 99 characters; empty when absent.
//   SDInfo         name-AID| per domain, in ascending byte-wise order of the names, at most 10239
//                  characters, e.g. ISD-A000000003000000|SSD1-A0000000031010|
//
// Nothing is cached: every call reads or writes the file. Nothing is logged.

#include <map>
#include <string>

class CardManagerConfig
{
public:
    static constexpr size_t kMaxListLength = 10239;
    static constexpr size_t kMaxNameLength = 99;

    // Result codes of AddSDInfo, ModifySDInfo and DeleteSDInfo.
    static constexpr int kOk = 0;
    static constexpr int kNamePresent = 1; // AddSDInfo: the name is stored already
    static constexpr int kNameAbsent = 1;  // ModifySDInfo: no domain of that name
    static constexpr int kAidPresent = 2;  // AddSDInfo: the AID is stored under another name
    static constexpr int kBadEntry = 3;    // the name holds "-" or "|", or the AID holds "|"
    static constexpr int kUnreadable = 4;  // the stored list cannot be read whole; not touched
    static constexpr int kListTooLong = 5; // the new list would exceed kMaxListLength
    static constexpr int kWriteFailed = 6; // the file could not be written (it is unchanged)

    // Works on the given INI file; the default is ini::SysConfigPath().
    CardManagerConfig();
    explicit CardManagerConfig(std::string iniPath);

    const std::string &GetPath() const { return m_strPath; }

    // AidSelectMode as a number, atoi-style over its first character; 0 when absent.
    int GetAidSelectMode() const;
    // Writes the number with "%d"; 0, or kWriteFailed.
    int SetAidSelectMode(int mode) const;

    // DefaultSDName (empty when absent); returns 0.
    int GetDefaultSDName(std::string &name) const;
    // 0; 1 when the name has more than 99 characters (nothing written) or the file cannot be
    // written.
    int SetDefaultSDName(const std::string &name) const;

    // Adds the records of SDInfo to map (map[name] := AID, a later record of a name wins; the map
    // is not cleared first). Returns the number of records, or 0 when the list holds no record
    // (empty, or its last record not ended by "|": the map is untouched) or a record holds no
    // hyphen (the records before it are in the map).
    int LoadSDInfo(std::map<std::string, std::string> &map) const;

    int AddSDInfo(const std::string &name, const std::string &aid) const;
    // Replaces the AID of a stored name (not checked against the other entries).
    int ModifySDInfo(const std::string &name, const std::string &aid) const;
    // Removes the name if present and writes the list back; 0 also when it was absent.
    int DeleteSDInfo(const std::string &name) const;

private:
    // The whole stored list for a change: 0, or kUnreadable when it is longer than the read limit,
    // its last record is not ended by "|" or a record holds no hyphen.
    int LoadForChange(std::map<std::string, std::string> &map) const;
    int StoreList(const std::map<std::string, std::string> &map) const;

    std::string m_strPath;
};
