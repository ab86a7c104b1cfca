/*
 * Checks the text of hex fields and turns accepted text into bytes. The checks build on one
 * another: IsHexDigits judges the characters, and the others add limits on length or value.
 * HexBytes and the two install parameter functions do no checking, so a check must come first.
 */
#include "views/field_rules.h"

#include "util/hex.h"
#include "util/text.h"

namespace views::rules {

bool IsHexDigits(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Compares with the ASCII ranges only, so digits of other scripts fail, which
        // QChar::isDigit would accept.
        const bool hex = (u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f');
        if (!hex)
            return false;
    }
    return true;
}

bool IsEmptyOrEvenHex(const QString &text, int maxBytes)
{
    // With the default limit, 510 digits (255 bytes) pass and 512 fail. The parity test matters
    // because 511 / 2 also rounds down to 255.
    return text.size() % 2 == 0 && text.size() / 2 <= maxBytes && IsHexDigits(text);
}

bool IsEvenHex(const QString &text, int maxBytes)
{
    return !text.isEmpty() && IsEmptyOrEvenHex(text, maxBytes);
}

bool IsAid(const QString &text)
{
    // Accepts 10 to 32 digits. Eleven digits pass the first test, as 11 / 2 is 5, but fail the
    // parity test in IsEvenHex.
    return text.size() / 2 >= kMinAidBytes && IsEvenHex(text, kMaxAidBytes);
}

bool IsEmptyOrAid(const QString &text)
{
    return text.isEmpty() || IsAid(text);
}

bool IsListField(const QString &text)
{
    return !text.contains(QLatin1Char('-')) && !text.contains(QLatin1Char('|'));
}

bool IsExactHex(const QString &text, int digits)
{
    return text.size() == digits && IsHexDigits(text);
}

bool IsPrivileges(const QString &text, bool allowEmpty)
{
    if (text.isEmpty())
        return allowEmpty;
    return IsExactHex(text, 2) || IsExactHex(text, 6);
}

bool IsHexOfLength(const QString &text, std::initializer_list<int> lengths)
{
    for (const int digits : lengths)
        if (IsExactHex(text, digits))
            return true;
    return false;
}

bool IsKeySetVersion(const QString &text)
{
    // Needed before toInt, which would also accept a sign, reading "+7" as 7. After it, "7F"
    // passes as 127 while "00" and "80" fail.
    if (!IsExactHex(text, 2))
        return false;
    const int value = text.toInt(nullptr, 16);
    return value >= 0x01 && value <= 0x7F;
}

bool IsEvenHexOfAtLeast(const QString &text, int minDigits, int maxBytes)
{
    return text.size() >= minDigits && IsEvenHex(text, maxBytes);
}

std::vector<uint8_t> HexBytes(const QString &text)
{
    return FromHex(text.toStdString());
}

std::vector<uint8_t> InstallParameters(const QString &specific, const QString &other)
{
    const std::vector<uint8_t> params = HexBytes(specific);
    std::vector<uint8_t> out{0xC9};
    // Five bytes hold the longest BER length of a 32-bit value: one leading byte and four length
    // bytes.
    uint8_t length[5] = {};
    int count = 0;
    EncodeBerLength(static_cast<uint32_t>(params.size()), length, &count);
    out.insert(out.end(), length, length + count);
    out.insert(out.end(), params.begin(), params.end());
    // Appended as given and not counted in the C9 length. Twenty specific bytes give C9 14 and the
    // data; 200 give C9 81 C8 and the data.
    const std::vector<uint8_t> further = HexBytes(other);
    out.insert(out.end(), further.begin(), further.end());
    return out;
}

// Must stay in step with InstallParameters. For 200 specific and 10 further bytes it gives 1 + 2 +
// 200 + 10 = 213. Digits are halved, so both texts need an even length.
int InstallParametersSize(const QString &specific, const QString &other)
{
    const auto specificBytes = static_cast<int>(specific.size() / 2);
    return 1 + BerLengthSize(static_cast<uint32_t>(specificBytes)) + specificBytes +
           static_cast<int>(other.size() / 2);
}

} // namespace views::rules
