/*
 * Prepares a user record for display, hiding part of the e-mail and phone and turning the country
 * code into text. Both masks cut the text into UTF-8 characters first, so that no star replaces
 * half a character, and then share MaskHead.
 */
#include "server/account/account_texts.h"

#include "util/country.h"

#include <array>
#include <vector>

namespace {

// The text cut into characters: a UTF-8 lead byte with its continuation bytes is one.
std::vector<std::string_view> Characters(std::string_view text)
{
    // The pieces are views into text, which must outlive them. Each round takes at least one byte,
    // so the loop ends even on malformed input.
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < text.size()) {
        size_t end = i + 1;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            ++end;
        out.push_back(text.substr(i, end - i));
        i = end;
    }
    return out;
}

// Masks the first n characters of chars (the part before the at sign, or the whole phone
// number) and appends everything from position n on unchanged.
std::string MaskHead(const std::vector<std::string_view> &chars, size_t n)
{
    const auto from = [&chars](size_t first, size_t last) {
        std::string s;
        for (size_t i = first; i < last && i < chars.size(); ++i)
            s += chars[i];
        return s;
    };
    const size_t total = chars.size();
    switch (n) {
    case 0:
        return from(0, total);
    case 1:
        return "*" + from(1, total);
    case 2:
        return from(0, 1) + "*" + from(2, total);
    case 3:
        return from(0, 1) + "*" + from(2, total);
    case 4:
        return from(0, 1) + "**" + from(3, total);
    case 5:
        return from(0, 1) + "***" + from(4, total);
    default: {
        // n is at least 6 here, so h - 2 cannot fall below 1. Four characters around the middle
        // are hidden: for n = 6, "abcdef" becomes "a****f"; for an 11-digit phone h is 5, so 3
        // digits stay in front and 4 behind.
        const size_t h = n / 2;
        return from(0, h - 2) + "****" + from(h + 2, total);
    }
    }
}

} // namespace

std::string MaskEmail(std::string_view email)
{
    const std::vector<std::string_view> chars = Characters(email);
    size_t at = 0;
    while (at < chars.size() && chars[at] != "@")
        ++at;
    // Without an at sign, or with one in front, there is no name part to mask and the text is
    // returned unchanged.
    if (at == chars.size() || at == 0)
        return std::string(email);
    return MaskHead(chars, at);
}

std::string MaskPhone(std::string_view phone)
{
    const std::vector<std::string_view> chars = Characters(phone);
    // Two digits hide the first, "12" giving "*2"; MaskHead would hide the second.
    if (chars.size() == 2)
        return "*" + std::string(chars[1]);
    return MaskHead(chars, chars.size());
}

std::string CountryAreaText(std::string_view code)
{
    // Zero-filled, so both read as empty strings if the lookup writes nothing; the failure path
    // relies on this.
    std::array<char, 101> shortName{};
    std::array<char, 201> fullName{};
    const std::string text(code);
    if (LookupCountryByCode(text.c_str(), shortName.data(), fullName.data()) < 0)
        return shortName.data();
    std::string out = shortName.data();
    if (fullName[0] != '\0')
        out += std::string(",") + fullName.data();
    return out;
}

AccountPanelTexts MakeAccountPanelTexts(const UserRecord &user)
{
    AccountPanelTexts texts;
    // Only e-mail and phone are masked; name and company are taken over in full.
    texts.email = MaskEmail(user.GetEmail());
    texts.phone = MaskPhone(user.GetPhone());
    texts.name = user.GetName();
    texts.company = user.GetCompany();
    texts.sex = user.GetSexText();
    texts.country = CountryAreaText(user.GetCountry());
    return texts;
}
