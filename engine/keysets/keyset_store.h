#pragma once
// DES key sets for the SCP02 secure channel and their store in SysConfig.ini.
//
// Section [KeySet] (the store itself: engine/keysets/keyset_list.h):
//   KeySetInfo         the list of sets, one record per set, each ended by "|":
//                        rule 0: name-version-0-<main key, 32 hex>-<disperse mode>|
//                        rule 1: name-version-1-<ENC><MAC><DEK, 96 hex>|
//   DefaultKeySetName  the name of the default set (at most 99 characters), empty when none.

#include "engine/keysets/keyset_list.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

class KeySetRecord : public KeySetRecordBase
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

    // Name, version and the ENC, MAC and DEK texts: KeySetRecordBase. Setters return 0, or 1 when
    // the value is refused (the record is then unchanged); getters of texts copy into the
    // caller's string and return 0.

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
    friend struct KeySetFormat;
    // The store's reading of a stored record: as the key setters, but only the length is checked.
    // The Windows program's dialogs checked key lengths only, so its files may hold key texts that
    // are not hex; they read as they did there (the hex digit rule of HexToBytes). New texts come
    // in only through the setters, which refuse them.
    void LoadMainKeyHex(const std::string &hex);
    void LoadSpecifiedKeys(const std::string &keys); // ENC, MAC, DEK: 96 characters

    uint32_t m_nRule = 0;
    std::string m_strMainKeyHex;
    uint32_t m_nDisperseMode = 0;
    std::array<uint8_t, kKeyLength> m_MainKey{};
    std::array<uint8_t, kKeyLength> m_Enc{};
    std::array<uint8_t, kKeyLength> m_Mac{};
    std::array<uint8_t, kKeyLength> m_Dek{};
};

// The key-set fields of a DES record (engine/keysets/keyset_store.cpp).
struct KeySetFormat;
// Compiled once, in the store's source file.
extern template class KeySetListStore<KeySetRecord, KeySetFormat>;

// The DES key sets of section [KeySet] (engine/keysets/keyset_list.h). Parse codes beyond the
// shared ones: 4 main key not 32 characters, 5 missing or bad disperse mode, 6 rule-1 keys not 96
// characters, 7 rule neither 0 nor 1.
class KeySetStore : public KeySetListStore<KeySetRecord, KeySetFormat>
{
public:
    using KeySetListStore::KeySetListStore;
};
