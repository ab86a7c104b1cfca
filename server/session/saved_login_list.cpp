/*
 * Keeps the remembered logins as a list in memory and as one sealed text value in the profile.
 * Loading runs the stored hex through Unseal and Parse into m_records; saving runs the whole list
 * through Serialise and Seal, so one changed record rewrites the entire value. Lookups see
 * m_records alone, so Load has to come first for stored logins to be found. A value that cannot be
 * unsealed turns into empty text and so into an empty list.
 */
#include "server/session/saved_login_list.h"

#include "crypto/aes.h"
#include "platform/profile/app_profile.h"
#include "server/session/store_key.h"
#include "util/hex.h"
#include "util/log.h"
#include "util/secure.h"

#include <charconv>

namespace {

const QString kKey = QStringLiteral("QUOR_SysConfig/ULIL");
const uint8_t kZeroIv[16] = {};

// The text form has no escaping: a name such as "a&b" would add a seventh field, and ParseRecord
// would then reject the record.
bool Storable(const std::string &text)
{
    return text.find_first_of("&|") == std::string::npos;
}

// A decimal integer as "%d" wrote it (so also negative), kept as its 32 bits.
bool ReadNumber(std::string_view text, uint32_t &out)
{
    // 64 bits hold the whole accepted range, INT32_MIN to UINT32_MAX. "-1" and "4294967295" both
    // end up as 0xFFFFFFFF.
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must fill the field: "12x" stops before the end and an empty field has no digits,
    // so both are refused.
    if (ec != std::errc() || end != text.data() + text.size() || value < INT32_MIN ||
        value > int64_t(UINT32_MAX))
        return false;
    out = uint32_t(value);
    return true;
}

// One record's text (without its "|"); false when it does not have the stored form.
bool ParseRecord(std::string_view text, SavedLoginRecord &out)
{
    std::vector<std::string_view> fields;
    size_t start = 0;
    // Each "&" closes a field, so after the loop start is just past the last one. For "a&b&" that
    // gives two fields and start 4, the text's length; anything left after the last "&" fails the
    // test below.
    for (size_t amp; (amp = text.find('&', start)) != std::string_view::npos; start = amp + 1)
        fields.push_back(text.substr(start, amp - start));
    if (start != text.size() || fields.size() != 6 || fields[2].size() != 40 ||
        fields[3].size() != 1 || fields[4].size() != 1)
        return false;
    // The check for 20 bytes also guards the copy into the fixed-size passwordDigest.
    const std::vector<uint8_t> digest = FromHex(std::string(fields[2]));
    if (digest.size() != 20 || !ReadNumber(fields[3], out.autoLoginOff) ||
        !ReadNumber(fields[4], out.rememberOff) || !ReadNumber(fields[5], out.enteredAsEmail))
        return false;
    out.name = std::string(fields[0].substr(0, 99));
    out.email = std::string(fields[1].substr(0, 99));
    std::copy(digest.begin(), digest.end(), out.passwordDigest.begin());
    return true;
}

} // namespace

std::string SavedLoginList::Serialise(const std::vector<SavedLoginRecord> &records)
{
    std::string text;
    for (const SavedLoginRecord &r : records) {
        // A record named "ann" with no e-mail and default flags becomes "ann&&", forty zeros, then
        // "&1&1&0&|". The casts write 0xFFFFFFFF as "-1", which ReadNumber turns back into the
        // same bits.
        text += r.name + "&" + r.email + "&" + ToHex(r.passwordDigest) + "&" +
                std::to_string(int32_t(r.autoLoginOff)) + "&" +
                std::to_string(int32_t(r.rememberOff)) + "&" +
                std::to_string(int32_t(r.enteredAsEmail)) + "&|";
    }
    return text;
}

std::vector<SavedLoginRecord> SavedLoginList::Parse(std::string_view text)
{
    std::vector<SavedLoginRecord> records;
    // Text whose end was cut off gives no records, even if the first ones are whole.
    if (text.empty() || text.back() != '|')
        return records;
    size_t start = 0;
    for (size_t bar; (bar = text.find('|', start)) != std::string_view::npos; start = bar + 1) {
        SavedLoginRecord record;
        // A bad record ends the loop, so intact records after it are dropped too, as is anything
        // past the hundredth.
        if (records.size() >= kMaxRecords || !ParseRecord(text.substr(start, bar - start), record))
            break;
        records.push_back(std::move(record));
    }
    return records;
}

std::string SavedLoginList::Seal(const std::string &text)
{
    std::array<uint8_t, 32> key{};
    if (!GetStoreKey(key))
        return {};
    const AES aes(key.data(), int(key.size()));
    // The AES object has been built from the key by now, so this copy need not stay on the stack.
    SecureWipe(key.data(), key.size());
    const auto *bytes = reinterpret_cast<const uint8_t *>(text.data());
    return ToHex(aes.CbcCrypt(0, {bytes, text.size()}, {kZeroIv, 16}, 0));
}

std::string SavedLoginList::Unseal(const std::string &hex)
{
    // One 16-byte AES block is 32 hex digits, so any other multiple cannot be a whole number of
    // blocks.
    if (hex.empty() || hex.size() % 32 != 0)
        return {};
    const std::vector<uint8_t> sealed = FromHex(hex);
    std::array<uint8_t, 32> key{};
    if (sealed.size() * 2 != hex.size() || !GetStoreKey(key))
        return {};
    const AES aes(key.data(), int(key.size()));
    SecureWipe(key.data(), key.size());
    const std::vector<uint8_t> plain = aes.CbcCrypt(1, sealed, {kZeroIv, 16}, 0);
    std::string text(plain.begin(), plain.end());
    return text.substr(0, text.find('\0'));
}

void SavedLoginList::Load()
{
    const auto s = profile::Open();
    m_records = Parse(Unseal(s->value(kKey).toString().toStdString()));
}

void SavedLoginList::WriteStore(const std::string &text)
{
    const auto s = profile::Open();
    s->setValue(kKey, QString::fromStdString(Seal(text)));
}

// The pointer leads into m_records, so it must not be kept across Load or AddOrReplace, which can
// move or replace the elements.
const SavedLoginRecord *SavedLoginList::GetAt(size_t index) const
{
    return index < m_records.size() ? &m_records[index] : nullptr;
}

const SavedLoginRecord *SavedLoginList::Find(std::string_view text, bool byEmail,
                                             size_t *index) const
{
    for (size_t i = 0; i < m_records.size(); ++i) {
        if ((byEmail ? m_records[i].email : m_records[i].name) == text) {
            if (index != nullptr)
                *index = i;
            return &m_records[i];
        }
    }
    return nullptr;
}

int SavedLoginList::AddOrReplace(const SavedLoginRecord &record)
{
    if (!Storable(record.name) || !Storable(record.email)) {
        OutputLog("A login whose name or e-mail holds '&' or '|' is not remembered\r\n");
        return 3;
    }
    SavedLoginRecord r = record;
    // Cut before the lookup, to the length ParseRecord also uses, so that an overlong e-mail
    // matches its stored, shortened form.
    r.name = r.name.substr(0, 99);
    r.email = r.email.substr(0, 99);
    size_t at = 0;
    // A record with an e-mail is matched by that alone: "ann" with a new e-mail is added beside an
    // existing "ann".
    const bool found = !r.email.empty() ? Find(r.email, true, &at) != nullptr
                                        : Find(r.name, false, &at) != nullptr;
    if (found) {
        m_records[at] = r;
    } else {
        // The limit applies to new records; a full list still accepts a replacement.
        if (m_records.size() >= kMaxRecords)
            return 3;
        m_records.push_back(r);
    }
    const std::string text = Serialise(m_records);
    if (text.empty())
        return 3;
    WriteStore(text);
    return 0;
}

int SavedLoginList::Delete(std::string_view name)
{
    size_t at = 0;
    if (Find(name, false, &at) == nullptr)
        return 0;
    std::vector<SavedLoginRecord> rest = m_records;
    rest.erase(rest.begin() + long(at));
    WriteStore(Serialise(rest));
    return 0;
}
