/*
 * Holds AES key sets (ENC, MAC and DEK as text and bytes, with one shared key length) and converts
 * them from and to the fields of a stored list record. The key setters and the loading of stored
 * keys both go through SetKey, which updates text, bytes and length together; the setters demand
 * hex digits, loading checks the text length alone. ParseFields fills a record from split fields,
 * AppendRest writes what follows name and version, and IsStorable tells whether a record fits that
 * form. The list handling comes from the KeySetListStore template, instantiated at the end.
 */
#include "engine/keysets/aes_keyset_store.h"

#include "engine/keysets/keyset_list_impl.h"
#include "engine/settings/settings_util.h"
#include "util/hex.h"
#include "util/secure.h"
#include "util/text.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

using settings_detail::Wipe;

namespace {

bool IsAesKeyLength(size_t digits)
{
    // Counted in hex digits, two per byte: keys of 16, 24 or 32 bytes.
    return digits == 32 || digits == 48 || digits == 64;
}

// strtol base 16 of the leading hex digits, kept to 0..0x7FFFFFFF.
long long HexNumber(const std::string &text)
{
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

int AESKeySetRecord::GetVersionValue(const std::string &version)
{
    // Read as hex: "1F" gives 31, and text without a leading hex number gives 0.
    return static_cast<int>(HexNumber(version));
}

namespace {

int SetKey(const std::string &hex, std::string &text, std::array<uint8_t, 64> &bytes,
           uint32_t &length, bool requireHex = true)
{
    // Refused before anything is written, so the old key and length stay in place.
    if (!IsAesKeyLength(hex.size()) || (requireHex && IsHexString(hex) != 0))
        return 1;
    // Wiped first because the assignment may move to a new buffer and free the old one with key
    // text still in it.
    Wipe(text);
    text = hex;
    HexToBytes(hex.data(), static_cast<int>(hex.size()), bytes.data());
    // The three keys share this length, so the last one accepted decides it; IsStorable turns down
    // texts of differing lengths.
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

void AESKeySetRecord::LoadKeyTexts(const std::string &enc, const std::string &mac,
                                   const std::string &dek)
{
    SetKey(enc, m_strEncHex, m_Enc, m_nKeyLength, false);
    SetKey(mac, m_strMacHex, m_Mac, m_nKeyLength, false);
    SetKey(dek, m_strDekHex, m_Dek, m_nKeyLength, false);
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
    const uint32_t length = other.m_nKeyLength;
    SetEncHex(other.m_strEncHex);
    SetMacHex(other.m_strMacHex);
    SetDekHex(other.m_strDekHex);
    // Comes last because each key accepted above rewrites the length.
    SetKeyLength(length);
    return 0;
}

bool AESKeySetRecord::IsStorable() const
{
    using settings_detail::HasListSeparator;
    if (!NameAndVersionStorable())
        return false;
    if (m_nKeyLength != 16 && m_nKeyLength != 24 && m_nKeyLength != 32)
        return false;
    const size_t digits = 2 * m_nKeyLength;
    for (const std::string *key : {&m_strEncHex, &m_strMacHex, &m_strDekHex}) {
        // A separator inside a key text would split the record in the wrong place on the next
        // read.
        if (key->size() != digits || HasListSeparator(*key))
            return false;
    }
    return true;
}

// ---- AESKeySetStore --------------------------------------------------------------------------

struct AESKeySetFormat
{
    static constexpr char kSection[] = "AESKeySet";
    static constexpr char kListLabel[] = "AES KeySetInfo";

    static int ParseFields(const std::vector<std::string> &fields, AESKeySetRecord &record)
    {
        const long long length = HexNumber(fields[2]);
        const std::string &keys = fields[3];
        // Three keys at two digits per byte make 6 characters per byte: "10" means 16 bytes, so 96
        // characters, cut below into parts of 32. A mismatch leaves the record untouched.
        if (length < 0 || static_cast<long long>(keys.size()) != 6 * length)
            return 6;
        const size_t part = static_cast<size_t>(2 * length);
        record.SetName(fields[0]);
        record.SetVersion(fields[1]);
        settings_detail::WipedText enc{keys.substr(0, part)};
        settings_detail::WipedText mac{keys.substr(part, part)};
        settings_detail::WipedText dek{keys.substr(2 * part, part)};
        record.LoadKeyTexts(enc.text, mac.text, dek.text);
        record.SetKeyLength(static_cast<uint32_t>(length));
        return 0;
    }

    // LL-ENCMACDEK, LL the key length as two upper-case hex digits.
    static void AppendRest(const AESKeySetRecord &record, std::string &text)
    {
        char length[16];
        // Has to be hex because ParseFields reads it that way: 24 is written as "18" and calls for
        // 144 key characters.
        std::snprintf(length, sizeof length, "%02X", record.GetKeyLength());
        text += length;
        text += '-';
        settings_detail::AppendKeyTriple(record, text);
    }
};

// Must stay below AESKeySetFormat, which has to be complete when the template is instantiated.
template class KeySetListStore<AESKeySetRecord, AESKeySetFormat>;
