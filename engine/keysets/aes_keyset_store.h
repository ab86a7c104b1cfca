#pragma once
// AES key sets for the SCP03 secure channel and their store in SysConfig.ini.
//
// Section [AESKeySet]:
//   KeySetInfo         one record per set: name-version-LL-<ENC><MAC><DEK>| where LL is the key
//                      length in bytes as two upper-case hex digits (10, 18 or 20) and the keys
//                      are 2 x length hex digits each.
//   DefaultKeySetName  the name of the default set (at most 99 characters), empty when none.
//
// The store works as the DES key-set store (engine/keysets/keyset_list.h): same operations, codes,
// limits and reloading on every lookup.

#include "engine/keysets/keyset_store.h"

#include <array>
#include <cstdint>
#include <string>

class AESKeySetRecord : public KeySetRecordBase
{
public:
    static constexpr size_t kMaxKeyLength = 64; // room per key; 16, 24 or 32 bytes are used

    AESKeySetRecord() = default;
    AESKeySetRecord(const AESKeySetRecord &) = default;
    AESKeySetRecord &operator=(const AESKeySetRecord &) = default;
    // Wipes the key texts and bytes.
    ~AESKeySetRecord();

    // Name, version and the ENC, MAC and DEK texts: KeySetRecordBase. Setters return 0, or 1 when
    // the value is refused (the record is then unchanged).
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
    friend struct AESKeySetFormat;
    // The store's reading of a stored record: as the key setters, but only the length is checked
    // (the Windows program's dialogs checked lengths only; such texts read as they did there).
    // New texts come in only through the setters, which refuse texts that are not hex.
    void LoadKeyTexts(const std::string &enc, const std::string &mac, const std::string &dek);

    std::array<uint8_t, kMaxKeyLength> m_Enc{};
    std::array<uint8_t, kMaxKeyLength> m_Mac{};
    std::array<uint8_t, kMaxKeyLength> m_Dek{};
    uint32_t m_nKeyLength = 0;
};

// The key-set fields of an AES record (engine/keysets/aes_keyset_store.cpp).
struct AESKeySetFormat;
// Compiled once, in the store's source file.
extern template class KeySetListStore<AESKeySetRecord, AESKeySetFormat>;

// The AES key sets of section [AESKeySet] (engine/keysets/keyset_list.h). Parse codes beyond the
// shared ones: 6 the keys not 6 x length characters. A length other than 16, 24 or 32 is read
// without complaint: the key texts are not taken, the record keeps the keys it held and its key
// length becomes the stored one.
class AESKeySetStore : public KeySetListStore<AESKeySetRecord, AESKeySetFormat>
{
public:
    using KeySetListStore::KeySetListStore;
};
