#pragma once
// What the card reports about itself: the GET STATUS lists of executable load files (with their
// modules) and of applications and security domains, the key information template (GET DATA E0)
// with the secure-channel protocols of the card recognition data, and the issuer security
// domain's status.
//
// Every length read from a card answer is checked before it is used. A record that breaks a bound
// makes the parse return its malformed result (1); the records completed before it stay. The
// tables keep at most 100 records (a load file at most 100 modules, the key list 100 keys and 100
// protocol entries): what follows once a table is full is not kept and the parse still returns 0.
// Parse failures are written with OutputLog. Plain objects, used by one thread at a time.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// GET STATUS answer formats (P2 of the command): the tag-coded one; any other value is the older,
// entry-by-entry one.
inline constexpr uint32_t kGetStatusTagFormat = 2;

struct ElfModuleEntry
{
    uint32_t aidLength = 0; // at most 100
    std::array<uint8_t, 100> aid{};
};

struct ElfStatusRecord
{
    std::array<uint8_t, 20> aid{};
    uint32_t aidLength = 0; // 5 to 16
    uint32_t lifeCycleState = 0;
    std::array<uint8_t, 20> sdAid{};
    uint32_t sdAidLength = 0;            // 0 when unknown
    std::vector<ElfModuleEntry> modules; // at most 100, in the card's order
    uint32_t GetModuleCount() const { return static_cast<uint32_t>(modules.size()); }
};

class ElfStatusTable
{
public:
    static constexpr int kCapacity = 100;
    static constexpr int kMaxModules = 100;
    // P1 of the GET STATUS whose answer is parsed.
    static constexpr uint8_t kLoadFilesAndModules = 0x10;
    static constexpr uint8_t kLoadFilesOnly = 0x20;

    // Appends the records of one answer (status word removed): 0, or 1 when malformed. format 2 is
    // the tag-coded answer (E3 templates with 4F, CC, 9F70 and 84 module AIDs); any other value is
    // the older format, whose records are: AID length, AID, life cycle, privileges, then, for an
    // answer to P1 10 only, a module count and each module as AID length and AID. p1 says which
    // GET STATUS was answered (10 load files with their modules, 20 load files only); it matters
    // for the older format alone.
    int Parse(uint32_t format, const uint8_t *data, uint32_t length,
              uint8_t p1 = kLoadFilesAndModules);

    int GetCount() const { return static_cast<int>(m_records.size()); }
    // The record, or null when index is negative or not below the count.
    const ElfStatusRecord *GetRecord(int index) const;
    void Clear() { m_records.clear(); }

private:
    int ParseOldFormat(const uint8_t *data, uint32_t length, uint8_t p1);
    int ParseTagFormat(const uint8_t *data, uint32_t length);

    std::vector<ElfStatusRecord> m_records;
};

struct AppStatusRecord
{
    std::array<uint8_t, 20> aid{};
    uint32_t aidLength = 0; // 5 to 16
    uint32_t lifeCycleState = 0;
    std::array<uint8_t, 3> privileges{};
    uint32_t privilegesLength = 0; // 1 to 3
    uint32_t isSecurityDomain = 0; // 1 when bit 80 of the first privileges byte is set
    std::array<uint8_t, 20> elfAid{};
    uint32_t elfAidLength = 0; // 0 when unknown
    std::array<uint8_t, 20> sdAid{};
    uint32_t sdAidLength = 0; // 0 when unknown
};

class AppStatusTable
{
public:
    static constexpr int kCapacity = 100;

    // Appends the records of one answer (status word removed): 0, or 1 when malformed. format 2 is
    // the tag-coded answer (E3 templates with 4F, 9F70, C4, C5 and CC); any other value is the
    // older format: AID length, AID, life cycle, one privileges byte.
    int Parse(uint32_t format, const uint8_t *data, uint32_t length);

    int GetCount() const { return static_cast<int>(m_records.size()); }
    const AppStatusRecord *GetRecord(int index) const;
    void Clear() { m_records.clear(); }

private:
    int ParseOldFormat(const uint8_t *data, uint32_t length);
    int ParseTagFormat(const uint8_t *data, uint32_t length);

    std::vector<AppStatusRecord> m_records;
};

// Three bytes: key identifier, key version number, key type. The secure-channel entries of
// KeyInfoList use the same shape for SCP identifier, i parameter and default key version.
class KeyInfoRecord
{
public:
    uint8_t keyId = 0;
    uint8_t keyVersion = 0;
    uint8_t keyType = 0;

    void SetKeyId(uint8_t value) { keyId = value; }
    void SetKeyVersion(uint8_t value) { keyVersion = value; }
    void SetKeyType(uint8_t value) { keyType = value; }
};

class KeyInfoList
{
public:
    static constexpr uint32_t kMaxCardData = 100;
    static constexpr int kMaxKeys = 100;
    static constexpr int kMaxScpEntries = 100;
    static constexpr size_t kMaxVersionText = 99;

    // Appends a record for each C0 entry (at least 3 value bytes) inside each E0 template: key id
    // byte 0, version byte 1, type byte 2, or byte 3 when byte 2 is FF (extended format; fewer than
    // 4 bytes then add nothing). 0, or 1 when the data or a template are not BER-TLV.
    int ParseKeyInfo(const uint8_t *data, uint32_t length);
    // Appends {value[length-2], value[length-1], 0} for a secure-channel protocol OID value;
    // 1 (nothing added) when the value is shorter than 9 bytes.
    int ParseScpInfo(const uint8_t *value, uint32_t length);

    // Keeps the card data (the security domain's AID): 0, or 1 and nothing kept when length is
    // above 100 or bytes is null with a non-zero length.
    int SetCardData(const uint8_t *bytes, uint32_t length);
    const uint8_t *GetCardData() const { return m_cardData.data(); }
    uint32_t GetCardDataLength() const { return m_cardDataLength; }

    // The GlobalPlatform version text (such as 2.1.1), cut to 99 characters.
    void SetVersionText(std::string_view text);
    const char *GetVersionText() const { return m_versionText.c_str(); }

    // The record or entry, or null when index is negative or not below the count.
    const KeyInfoRecord *GetKeyEntry(int index) const;
    int GetKeyCount() const { return static_cast<int>(m_keys.size()); }
    KeyInfoRecord *GetScpEntry(int index);
    const KeyInfoRecord *GetScpEntry(int index) const;
    int GetScpCount() const { return static_cast<int>(m_scpEntries.size()); }

private:
    std::array<uint8_t, kMaxCardData> m_cardData{};
    uint32_t m_cardDataLength = 0;
    std::string m_versionText;
    std::vector<KeyInfoRecord> m_keys;
    std::vector<KeyInfoRecord> m_scpEntries;
};

// The issuer security domain's life cycle and privileges (GET STATUS P1 80).
class IsdStatusRecord
{
public:
    // Privilege count and bytes to 0 (the life cycle stays).
    void Clear();
    // Keeps min(count, 3) bytes.
    void SetPrivileges(const uint8_t *bytes, uint32_t count);
    void SetLifeCycle(uint32_t state) { m_lifeCycleState = state; }

    uint32_t GetLifeCycle() const { return m_lifeCycleState; }
    const uint8_t *GetPrivileges() const { return m_privileges.data(); }
    uint32_t GetPrivilegeCount() const { return m_privilegeCount; }

private:
    uint32_t m_lifeCycleState = 0;
    std::array<uint8_t, 3> m_privileges{};
    uint32_t m_privilegeCount = 0;
};
