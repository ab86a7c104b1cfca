/*
 * Turns the user, session-key, sign-up and login records into one-byte-tag TLV bytes and, the
 * sign-up form aside, reads them back. Setters only store fields; Serialize collects the elements
 * in a local buffer and moves it into m_bytes as its last step, so GetBytes shows a newly set
 * value only after another Serialize, and a failed one leaves the earlier bytes in place. Parse
 * goes the other way: it splits the input into a TlvList, checks the elements there, and only then
 * copies values into fields. It does not fill m_bytes.
 */
#include "server/wire/records.h"

#include "server/wire/tlv_codec.h"

#include <algorithm>

namespace {

constexpr size_t kShortText = 99; // 100-byte fields
constexpr size_t kLongText = 199; // 200-byte fields

// The span borrows the string's storage, so the string must outlive it and stay unchanged while it
// is in use.
std::span<const uint8_t> Bytes(const std::string &s)
{
    return {reinterpret_cast<const uint8_t *>(s.data()), s.size()};
}

// Dereferences e without a test, so callers check for null first. The text is taken by length, so
// a zero byte inside it is kept.
std::string Text(const TlvElement *e)
{
    return std::string(e->value.begin(), e->value.end());
}

// Appends one text element with a one-byte length; false when it does not fit.
bool AppendText(std::vector<uint8_t> &out, uint8_t tag, const std::string &text)
{
    // One length byte reaches 255: a text of 255 bytes is written, one of 256 is refused.
    if (text.size() > 255)
        return false;
    AppendTlv(out, tag, Bytes(text));
    return true;
}

// A missing element does not fit either; the limit itself is allowed, so 99 bytes pass kShortText
// and 100 do not.
bool Fits(const TlvElement *e, size_t max)
{
    return e != nullptr && e->value.size() <= max;
}

} // namespace

int UserRecord::Serialize()
{
    std::vector<uint8_t> out;
    const uint8_t sex = uint8_t(m_sex);
    if (!AppendText(out, 0x01, m_name))
        return 2;
    AppendTlv(out, 0x02, {&sex, 1});
    if (!AppendText(out, 0x03, m_country) || !AppendText(out, 0x04, m_phone) ||
        !AppendText(out, 0x05, m_email) || !AppendText(out, 0x06, m_company) ||
        !AppendText(out, 0x07, m_address))
        return 2;
    m_bytes = std::move(out);
    return 0;
}

// Every check comes before the first assignment, which is what keeps the old values when a bad
// element turns up late in the list.
int UserRecord::Parse(const uint8_t *bytes, size_t length)
{
    TlvList list;
    if (list.Parse(bytes, length) != 0)
        return 2;
    const TlvElement *name = list.Find(0x01), *sex = list.Find(0x02), *country = list.Find(0x03),
                     *phone = list.Find(0x04), *email = list.Find(0x05), *company = list.Find(0x06),
                     *address = list.Find(0x07);
    // The null test has to come before empty(), and together with the next check it makes all
    // seven pointers valid for the copies below.
    for (const TlvElement *required : {name, country, email, company})
        if (required == nullptr || required->value.empty())
            return 2;
    if (sex == nullptr || sex->value.size() != 1 || phone == nullptr || address == nullptr)
        return 2;
    // Company and address have the longer limit. With 150 bytes a company passes, while a name of
    // that size gives 2.
    if (!Fits(name, kShortText) || !Fits(country, kShortText) || !Fits(phone, kShortText) ||
        !Fits(email, kShortText) || !Fits(company, kLongText) || !Fits(address, kLongText))
        return 2;
    m_name = Text(name);
    m_sex = sex->value[0];
    m_country = Text(country);
    m_phone = Text(phone);
    m_email = Text(email);
    m_company = Text(company);
    m_address = Text(address);
    return 0;
}

int SessionKeyBlock::SetKey(std::span<const uint8_t> key, uint8_t algorithm)
{
    return SetKeyAt(0, key, algorithm);
}

int SessionKeyBlock::SetKeyAt(int index, std::span<const uint8_t> key, uint8_t algorithm)
{
    // Tested while index is still signed: cast first, -1 would become a huge subscript. An empty
    // key is accepted and empties the slot.
    if (index < 0 || index > 2 || key.size() > 32)
        return 2;
    m_keys[size_t(index)].assign(key.begin(), key.end());
    m_algorithms[size_t(index)] = algorithm;
    return 0;
}

void SessionKeyBlock::Clear()
{
    // The fill must precede clear(): once the vector is empty, its range holds nothing to
    // overwrite.
    for (auto &k : m_keys)
        std::fill(k.begin(), k.end(), 0), k.clear();
    m_algorithms = {};
    m_bytes.clear();
}

int SessionKeyBlock::Serialize()
{
    std::vector<uint8_t> out;
    // Slot i takes tags 2i+1 and 2i+2, so i = 1 writes its algorithm as 03 and its key as 04. An
    // unset key still gets its element, with length 0, because Parse wants all six tags.
    for (int i = 0; i < 3; ++i) {
        AppendTlv(out, uint8_t(2 * i + 1), {&m_algorithms[size_t(i)], 1});
        AppendTlv(out, uint8_t(2 * i + 2), m_keys[size_t(i)]);
    }
    m_bytes = std::move(out);
    return 0;
}

int SessionKeyBlock::Parse(const uint8_t *bytes, size_t length)
{
    TlvList list;
    if (list.Parse(bytes, length) != 0)
        return 2;
    // Algorithms are gathered aside and keys stay in the list until all three slots have passed,
    // so an error in slot 3 cannot leave slots 1 and 2 replaced.
    std::array<uint8_t, 3> algorithms = {};
    for (int i = 0; i < 3; ++i) {
        const TlvElement *alg = list.Find(uint32_t(2 * i + 1));
        const TlvElement *key = list.Find(uint32_t(2 * i + 2));
        if (alg == nullptr || key == nullptr)
            return 2;
        if (alg->value.size() > 1 || (i == 0 && alg->value.size() != 1))
            return 2;
        if (key->value.size() != 0 && key->value.size() != 16 && key->value.size() != 32)
            return 2;
        algorithms[size_t(i)] = alg->value.empty() ? 0 : alg->value[0];
    }
    m_algorithms = algorithms;
    // Find cannot return null here, since the loop above has already found each of these tags.
    for (int i = 0; i < 3; ++i)
        m_keys[size_t(i)] = list.Find(uint32_t(2 * i + 2))->value;
    return 0;
}

void SignUpInfoRecord::SetPasswordDigest(std::span<const uint8_t> digest)
{
    // Zeroed first so that a shorter digest leaves nothing of the previous one: 16 bytes fill
    // positions 0 to 15 and the last four stay 0. Anything past 20 bytes is dropped.
    m_digest = {};
    std::copy_n(digest.begin(), std::min<size_t>(digest.size(), 20), m_digest.begin());
}

int SignUpInfoRecord::Serialize()
{
    std::vector<uint8_t> out;
    if (!AppendText(out, 0x01, m_name))
        return 2;
    AppendTlv(out, 0x02, {&m_sex, 1});
    if (!AppendText(out, 0x03, m_country))
        return 2;
    // Written whether or not a digest was set; without one the element carries the 20 initial zero
    // bytes.
    AppendTlv(out, 0x04, m_digest);
    if (!AppendText(out, 0x05, m_phone) || !AppendText(out, 0x06, m_email) ||
        !AppendText(out, 0x07, m_company) || !AppendText(out, 0x08, m_address))
        return 2;
    m_bytes = std::move(out);
    return 0;
}

void LoginInfoRecord::SetName(std::string_view v)
{
    m_name = v;
}

void LoginInfoRecord::SetEmail(std::string_view v)
{
    m_email = v;
}

// Takes the digest at whatever length it has; the 20-byte rule is applied in Parse. m_hasDigest,
// not the size, decides whether Serialize writes tag 04.
void LoginInfoRecord::SetPasswordDigest(std::span<const uint8_t> digest)
{
    m_digest.assign(digest.begin(), digest.end());
    m_hasDigest = true;
}

int LoginInfoRecord::Parse(const uint8_t *bytes, size_t length)
{
    *this = LoginInfoRecord();
    TlvList list;
    if (list.Parse(bytes, length) != 0)
        return 2;
    // All three tags are optional: an absent one is no error and leaves its field empty, so each
    // pointer is tested before use.
    const TlvElement *name = list.Find(0x01), *email = list.Find(0x02), *digest = list.Find(0x04);
    if ((name && name->value.size() > kLongText) || (email && email->value.size() > kLongText))
        return 2;
    if (digest != nullptr && digest->value.size() != 20)
        return 2;
    if (name)
        m_name = Text(name);
    if (email)
        m_email = Text(email);
    if (digest)
        SetPasswordDigest(digest->value);
    return 0;
}

// An empty name or e-mail is left out instead of being written with length 0. Parse gives an empty
// string for an absent tag, so the round trip yields the same value.
int LoginInfoRecord::Serialize()
{
    std::vector<uint8_t> out;
    if (!m_name.empty() && !AppendText(out, 0x01, m_name))
        return 2;
    if (!m_email.empty() && !AppendText(out, 0x02, m_email))
        return 2;
    if (m_hasDigest)
        AppendTlv(out, 0x04, m_digest);
    m_bytes = std::move(out);
    return 0;
}
