/*
 * Encodes BER lengths, parses and checks number text, and edits, splits and joins strings. The
 * functions keep no state between calls; results go to the caller's buffers and containers. The
 * splitters that fill a vector append to it without clearing it, and they search through
 * FindDelimiter. The yes-or-no checks return 0 for yes, so their result must be compared with 0
 * and not used as a truth value.
 */
#include "util/text.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kMaxNumberText = 12;

// strtol's result kept to the signed 32-bit range (the value saturates as strtol's does).
int ClampToInt(long value)
{
    // Where long has 64 bits, strtol reads 99999999999 without saturating, so the cut to INT_MAX
    // happens here.
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// One search of the splitting rules: an empty delimiter never occurs.
size_t FindDelimiter(const std::string &text, const std::string &delimiter, size_t from)
{
    // std::string::find reports an empty pattern as found right at from, which would cut the text
    // at every step. With npos the text stays in one piece.
    if (delimiter.empty())
        return std::string::npos;
    return text.find(delimiter, from);
}

} // namespace

// A length up to 127 is its own single byte. A longer one gets a lead byte of 0x80 plus the number
// of length bytes, then those bytes, highest first: for 300 (0x012C) BerLengthSize gives 3, k is 2
// and the output is 82 01 2C. out needs room for up to 5 bytes.
int EncodeBerLength(uint32_t n, uint8_t *out, int *outCount)
{
    int count = BerLengthSize(n);
    if (count == 1) {
        out[0] = static_cast<uint8_t>(n);
    } else {
        int k = count - 1;
        out[0] = static_cast<uint8_t>(0x80 + k);
        for (int i = 0; i < k; ++i)
            out[1 + i] = static_cast<uint8_t>(n >> (8 * (k - 1 - i)));
    }
    if (outCount != nullptr)
        *outCount = count;
    return 0;
}

int BerLengthSize(uint32_t n)
{
    if (n <= 0x7F)
        return 1;
    if (n <= 0xFF)
        return 2;
    if (n <= 0xFFFF)
        return 3;
    if (n <= 0xFFFFFF)
        return 4;
    return 5;
}

// More than 12 characters give -1, the same result as the text "-1". strtol stops at the first
// non-digit without reporting it: "12ab" gives 12 and "ab" gives 0, so test with IsDecimalString
// first where that matters.
int CStringToDecimal(std::string_view text)
{
    if (text.size() > kMaxNumberText)
        return -1;
    // A view need not end in a zero byte, but strtol needs one.
    std::string copy(text);
    return ClampToInt(std::strtol(copy.c_str(), nullptr, 10));
}

int CStringHexToInt(std::string_view text)
{
    if (text.size() > kMaxNumberText)
        return -1;
    std::string copy(text);
    // The value is not taken as a 32-bit pattern: "FFFFFFFF" saturates to INT_MAX and does not
    // become -1.
    return ClampToInt(std::strtol(copy.c_str(), nullptr, 16));
}

int IsHexString(std::string_view text)
{
    if (text.empty())
        return -1;
    for (char c : text) {
        if (!IsHexDigit(c))
            return 1;
    }
    return 0;
}

int IsHexCString(std::string_view text)
{
    return IsHexString(text);
}

int IsDecimalString(std::string_view text)
{
    if (text.empty())
        return -1;
    for (char c : text) {
        if (c < '0' || c > '9')
            return 1;
    }
    return 0;
}

void StrToUpper(char *text)
{
    for (; *text != '\0'; ++text) {
        if (*text >= 'a' && *text <= 'z')
            *text = static_cast<char>(*text - 'a' + 'A');
    }
}

void EraseAll(std::string &text, const std::string &pattern)
{
    if (pattern.empty())
        return;
    // The search restarts at the beginning because an erase can join a new match: removing "ab"
    // from "aabb" leaves "ab", which then goes too.
    for (size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern))
        text.erase(at, pattern.size());
}

void EraseAllInPlace(char *text, const char *pattern)
{
    std::string copy(text);
    size_t oldLength = copy.size();
    EraseAll(copy, pattern);
    // Erasing never lengthens the text, so the result fits. Zeroing the old length first
    // terminates the shorter text and clears its old tail.
    std::memset(text, 0, oldLength);
    std::memcpy(text, copy.data(), copy.size());
}

int FindStringIndex(const std::vector<std::string> &list, const std::string &text)
{
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i] == text)
            return static_cast<int>(i);
    }
    return -1;
}

std::string &FormatStdString(std::string &out, const char *format, ...)
{
    char buffer[1024] = {};
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // out is assigned only after formatting, so its old text may be one of the arguments. Results
    // are cut at 1023 characters.
    out = buffer;
    return out;
}

void FormatDateText(char *text)
{
    // The digits are copied aside because the groups move right within the same buffer. "20240131"
    // becomes "2024-01-31", so text needs 11 bytes.
    char digits[8];
    std::memcpy(digits, text, sizeof digits);
    std::memcpy(text, digits, 4);
    text[4] = '-';
    std::memcpy(text + 5, digits + 4, 2);
    text[7] = '-';
    std::memcpy(text + 8, digits + 6, 2);
    text[10] = '\0';
}

void FormatTimeText(char *text)
{
    // As in FormatDateText: "093005" becomes "09:30:05", which needs 9 bytes.
    char digits[6];
    std::memcpy(digits, text, sizeof digits);
    std::memcpy(text, digits, 2);
    text[2] = ':';
    std::memcpy(text + 3, digits + 2, 2);
    text[5] = ':';
    std::memcpy(text + 6, digits + 4, 2);
    text[8] = '\0';
}

// Empty pieces between delimiters are kept, but a delimiter at the end adds none: with a comma,
// "a,,b," gives "a", "" and "b" and returns 3. Empty text gives 0.
int SplitString(std::string text, std::string delimiter, std::vector<std::string> &out)
{
    int count = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t at = FindDelimiter(text, delimiter, pos);
        if (at == std::string::npos) {
            out.push_back(text.substr(pos));
            ++count;
            break;
        }
        out.push_back(text.substr(pos, at - pos));
        ++count;
        pos = at + 1;
    }
    return count;
}

int SplitKeepTrailingEmpty(std::string text, std::string delimiter, std::vector<std::string> &out)
{
    int count = SplitString(text, delimiter, out);
    if (!text.empty() && text.back() == '-') {
        out.emplace_back();
        ++count;
    }
    return count;
}

int SplitStringTwoDelims(std::string text, std::string first, std::string second,
                         std::vector<std::string> &out)
{
    int count = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t at = FindDelimiter(text, first, pos);
        // second counts only when first no longer occurs in the rest. With "," first and ";"
        // second, "a;b,c" gives "a;b" and "c", while "a,b;c" gives three pieces.
        if (at == std::string::npos)
            at = FindDelimiter(text, second, pos);
        if (at == std::string::npos) {
            out.push_back(text.substr(pos));
            return count + 1;
        }
        out.push_back(text.substr(pos, at - pos));
        ++count;
        pos = at + 1;
    }
    return count;
}

// Pieces are numbered from 0 and each needs a delimiter after it: with a comma, "a,b," returns 2,
// but "a,b" returns 0 although key 0 is already written. Go by the return value, not by the map.
int SplitToIndexMap(std::string text, std::string delimiter, std::map<int, std::string> &out)
{
    int count = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t at = FindDelimiter(text, delimiter, pos);
        if (at == std::string::npos)
            return 0; // a rest that no delimiter ends: the list is treated as broken
        out[count] = text.substr(pos, at - pos);
        ++count;
        pos = at + 1;
    }
    return count;
}

int SplitAtFirst(std::string text, std::string delimiter, std::string &left, std::string &right)
{
    size_t at = FindDelimiter(text, delimiter, 0);
    if (at == std::string::npos)
        return -1;
    // Later delimiters stay in right: "k=v=w" at "=" gives "k" and "v=w". When none is found, left
    // and right are unchanged.
    left = text.substr(0, at);
    right = text.substr(at + 1);
    return 0;
}

// Splits at delimiters but keeps a quoted part whole: with a space and a double quote, a "b c" d
// gives a, b c and d and returns 3. A misplaced or unclosed quote returns 0, and tokens found
// before it remain in out.
int TokenizeCommandLine(std::string text, std::string delimiter, std::string quote,
                        std::vector<std::string> &out)
{
    const size_t length = text.size();
    const size_t step = delimiter.empty() ? 1 : delimiter.size();
    int count = 0;
    size_t pos = 0;
    while (pos < length) {
        size_t d = FindDelimiter(text, delimiter, pos);
        size_t q = FindDelimiter(text, quote, pos);
        if (q != std::string::npos && d != std::string::npos && q < d) {
            size_t c = FindDelimiter(text, quote, q + 1);
            if (c == std::string::npos)
                return 0;
            // An opening quote must start the text or follow a space, and a closing one must end
            // the text or stand before a space.
            if (q != 0 && text[q - 1] != ' ')
                return 0;
            if (c != length - 1 && text[c + 1] != ' ')
                return 0;
            out.push_back(text.substr(q + 1, c - q - 1));
            ++count;
            pos = c + 1;
            continue;
        }
        size_t end = d == std::string::npos ? length : d;
        std::string piece = text.substr(pos, end - pos);
        pos = d == std::string::npos ? length : d + step;
        // Repeated delimiters, and the one right after a closing quote, leave empty pieces that
        // are no tokens.
        if (piece.empty() || piece == " ")
            continue;
        out.push_back(std::move(piece));
        ++count;
    }
    return count;
}

int JoinMap(const std::map<std::string, std::string> &map, std::string sep1, std::string sep2,
            std::string &out)
{
    // Goes in key order and appends to out; sep2 also follows the last pair, so a=1 and b=2 with
    // "=" and ";" give "a=1;b=2;".
    for (const auto &[key, value] : map) {
        out += key;
        out += sep1;
        out += value;
        out += sep2;
    }
    return 0;
}

int FindMapKeyByValue(const std::map<std::string, std::string> &map, std::string value,
                      std::string &key)
{
    // If several keys hold the value, the smallest key wins; without a match key stays unchanged.
    for (const auto &[k, v] : map) {
        if (v == value) {
            key = k;
            return 0;
        }
    }
    return 1;
}

int MapHasKey(const std::map<std::string, std::string> &map, std::string key)
{
    return map.count(key) != 0 ? 0 : 1;
}
