/*
 * Holds the DES key-set record and the rules that turn it into stored text and back. Both public
 * key setters and the loading path end in SetKey, which keeps a key's text and its bytes in step;
 * only the public path insists on hex digits. KeySetFormat plugs the record into the shared list
 * store: ParseFields checks a split record and fills a KeySetRecord, AppendRest writes the same
 * layout. The rule decides which keys count, in Assign, IsStorable and both format functions
 * alike, so a new rule has to be added to all of them.
 */
#include "engine/keysets/keyset_store.h"

#include "engine/keysets/keyset_list_impl.h"
#include "engine/settings/settings_util.h"
#include "util/hex.h"
#include "util/secure.h"
#include "util/text.h"

#include <string>
#include <utility>
#include <vector>

using settings_detail::AtoiLike;
using settings_detail::Wipe;

namespace {

// A key text as a stored record holds it: 32 characters, none of them a list separator.
bool IsStoredKeyText(const std::string &hex)
{
    // Hex digits are not required here, so a loaded key text that is not hex can be written back
    // when another set changes.
    return hex.size() == KeySetRecord::kKeyTextLength && !settings_detail::HasListSeparator(hex);
}

} // namespace

// ---- KeySetRecord ----------------------------------------------------------------------------

KeySetRecord::~KeySetRecord()
{
    // The base class does not wipe its ENC, MAC and DEK texts, so they are wiped here while they
    // still exist. A new key member has to be added to this list.
    Wipe(m_strMainKeyHex);
    Wipe(m_strEncHex);
    Wipe(m_strMacHex);
    Wipe(m_strDekHex);
    SecureWipe(m_MainKey.data(), m_MainKey.size());
    SecureWipe(m_Enc.data(), m_Enc.size());
    SecureWipe(m_Mac.data(), m_Mac.size());
    SecureWipe(m_Dek.data(), m_Dek.size());
}

int KeySetRecord::SetRule(uint32_t rule)
{
    if (rule != kDisperseRule && rule != kSpecifyRule)
        return 1;
    m_nRule = rule;
    return 0;
}

int KeySetRecord::SetRuleText(const std::string &text)
{
    const int rule = AtoiLike(text);
    // A negative number is refused before the cast to unsigned; atoi-style reading means that text
    // without leading digits selects rule 0.
    return rule < 0 ? 1 : SetRule(static_cast<uint32_t>(rule));
}

int KeySetRecord::GetRuleName(std::string &name) const
{
    switch (m_nRule) {
    case kDisperseRule:
        name = "Disperse Rule";
        return 0;
    case kSpecifyRule:
        name = "Specify Rule";
        return 0;
    default:
        return 1;
    }
}

int KeySetRecord::SetDisperseMode(uint32_t mode)
{
    // The value is unsigned, so the upper bound alone limits it to 0, 1 or 2.
    if (mode > kCPG212)
        return 1;
    m_nDisperseMode = mode;
    return 0;
}

int KeySetRecord::SetDisperseModeText(const std::string &text)
{
    const int mode = AtoiLike(text);
    return mode < 0 ? 1 : SetDisperseMode(static_cast<uint32_t>(mode));
}

int KeySetRecord::GetDisperseModeName(std::string &name) const
{
    switch (m_nDisperseMode) {
    case kNotDisperse:
        name = "Not Disperse";
        return 0;
    case kCPG202:
        name = "CPG202";
        return 0;
    case kCPG212:
        name = "CPG212";
        return 0;
    default:
        return 1;
    }
}

namespace {

int SetKey(const std::string &hex, std::string &text, std::array<uint8_t, 16> &bytes,
           bool requireHex = true)
{
    // All checks come before the first write, so a refused key leaves both text and bytes as they
    // were.
    if (hex.size() != KeySetRecord::kKeyTextLength || (requireHex && IsHexString(hex) != 0))
        return 1;
    // The old key is wiped before the assignment, which might otherwise release its buffer with
    // the key still in it. For this reason hex must not be the same string as text.
    Wipe(text);
    text = hex;
    HexToBytes(hex.data(), static_cast<int>(KeySetRecord::kKeyTextLength), bytes.data());
    return 0;
}

} // namespace

int KeySetRecord::SetMainKeyHex(const std::string &hex)
{
    return SetKey(hex, m_strMainKeyHex, m_MainKey);
}

void KeySetRecord::LoadMainKeyHex(const std::string &hex)
{
    SetKey(hex, m_strMainKeyHex, m_MainKey, false);
}

void KeySetRecord::LoadSpecifiedKeys(const std::string &keys)
{
    const size_t n = kKeyTextLength;
    // The caller must have checked for 96 characters: ENC is taken from 0 to 31, MAC from 32 to 63
    // and DEK from 64 to 95, and substr throws when its start lies beyond the end.
    settings_detail::WipedText key{keys.substr(0, n)};
    SetKey(key.text, m_strEncHex, m_Enc, false);
    Wipe(key.text);
    key.text = keys.substr(n, n);
    SetKey(key.text, m_strMacHex, m_Mac, false);
    Wipe(key.text);
    key.text = keys.substr(2 * n, n);
    SetKey(key.text, m_strDekHex, m_Dek, false);
}

int KeySetRecord::GetMainKeyHex(std::string &hex) const
{
    hex = m_strMainKeyHex;
    return 0;
}

int KeySetRecord::SetEncHex(const std::string &hex)
{
    return SetKey(hex, m_strEncHex, m_Enc);
}

int KeySetRecord::SetMacHex(const std::string &hex)
{
    return SetKey(hex, m_strMacHex, m_Mac);
}

int KeySetRecord::SetDekHex(const std::string &hex)
{
    return SetKey(hex, m_strDekHex, m_Dek);
}

int KeySetRecord::Assign(const KeySetRecord &other)
{
    if (SetRule(other.m_nRule) != 0 || SetName(other.m_strName) != 0 ||
        SetVersion(other.m_strVersion) != 0)
        return 1;
    // Only the keys of the copied rule are taken over. Those of the other rule stay in this
    // record, but AppendRest does not write them.
    if (other.m_nRule == kSpecifyRule) {
        SetEncHex(other.m_strEncHex);
        SetMacHex(other.m_strMacHex);
        SetDekHex(other.m_strDekHex);
    } else {
        SetDisperseMode(other.m_nDisperseMode);
        SetMainKeyHex(other.m_strMainKeyHex);
    }
    return 0;
}

bool KeySetRecord::IsStorable() const
{
    if (!NameAndVersionStorable())
        return false;
    if (m_nRule == kDisperseRule)
        return IsStoredKeyText(m_strMainKeyHex) && m_nDisperseMode <= kCPG212;
    if (m_nRule == kSpecifyRule)
        return IsStoredKeyText(m_strEncHex) && IsStoredKeyText(m_strMacHex) &&
               IsStoredKeyText(m_strDekHex);
    return false;
}

// ---- KeySetStore -----------------------------------------------------------------------------

struct KeySetFormat
{
    static constexpr char kSection[] = "KeySet";
    static constexpr char kListLabel[] = "KeySetInfo";

    static int ParseFields(const std::vector<std::string> &fields, KeySetRecord &record)
    {
        const int rule = AtoiLike(fields[2]);
        if (rule == 0) {
            // The shared check guarantees four fields only, enough for rule 1; the mode of rule 0
            // is the fifth. "Test-20-0-", 32 key characters and "-1" give five fields with mode 1.
            if (fields.size() < 5)
                return 5;
            if (fields[3].size() != KeySetRecord::kKeyTextLength)
                return 4;
            const int mode = AtoiLike(fields[4]);
            if (mode < 0 || mode > 2)
                return 5;
            // Everything that can fail has been checked by now, so a bad record leaves its slot
            // untouched and the setter results need no look.
            record.SetName(fields[0]);
            record.SetVersion(fields[1]);
            record.SetRule(KeySetRecord::kDisperseRule);
            record.LoadMainKeyHex(fields[3]);
            record.SetDisperseMode(static_cast<uint32_t>(mode));
            return 0;
        }
        if (rule == 1) {
            const std::string &keys = fields[3];
            if (keys.size() != 3 * KeySetRecord::kKeyTextLength)
                return 6;
            record.SetName(fields[0]);
            record.SetVersion(fields[1]);
            record.SetRule(KeySetRecord::kSpecifyRule);
            record.LoadSpecifiedKeys(keys);
            return 0;
        }
        return 7;
    }

    // rule-mainkey-mode or rule-ENCMACDEK.
    static void AppendRest(const KeySetRecord &record, std::string &text)
    {
        // Serialize calls IsStorable first, so the rule is 0 or 1 here and the else branch stands
        // for rule 1.
        text += std::to_string(record.GetRule());
        text += '-';
        if (record.GetRule() == KeySetRecord::kDisperseRule) {
            settings_detail::WipedText key;
            record.GetMainKeyHex(key.text);
            text += key.text;
            text += '-';
            text += std::to_string(record.GetDisperseMode());
        } else {
            settings_detail::AppendKeyTriple(record, text);
        }
    }
};

// The member definitions are in keyset_list_impl.h, and keyset_store.h declares this instantiation
// extern; without this line, code using the store would not link.
template class KeySetListStore<KeySetRecord, KeySetFormat>;
