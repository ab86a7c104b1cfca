#pragma once
// What the account panel shows of a user record: the e-mail and the phone number partly masked,
// the sex as "Boy" or "Girl", and the country or area as its short name followed by "," and its
// full name (when the table gives one). Pure functions of their input, safe on any thread.
//
// Masking counts characters, not bytes: a UTF-8 sequence is one character and is never cut.
//  - e-mail, p the position of its first at sign: no at sign or p = 0 unchanged; p = 1 "*" and
//    the rest from the at sign; p = 2 c0 "*"; p = 3 c0 "*" c2; p = 4 c0 "**" c3; p = 5 c0 "***" c4;
//    p >= 6 with h = p / 2 the first h - 2 characters, "****", then the text from h + 2.
//  - phone, n its length: 0 empty; 1 "*"; 2 "*" c1; 3 c0 "*" c2; 4 c0 "**" c3; 5 c0 "***" c4;
//    n >= 6 with h = n / 2 the first h - 2 characters, "****", then the text from h + 2.

#include "server/wire/records.h"

#include <string>
#include <string_view>

std::string MaskEmail(std::string_view email);
std::string MaskPhone(std::string_view phone);
// The short name of a country code of the table, "," and the full name when it has one; a code
// that is not in the table gives "UnKnow".
std::string CountryAreaText(std::string_view code);

// The six texts of the account panel, in the panel's order.
struct AccountPanelTexts
{
    std::string email, phone, name, company, sex, country;
};
AccountPanelTexts MakeAccountPanelTexts(const UserRecord &user);
