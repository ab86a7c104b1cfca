#pragma once
// The rules of the sign-up and user information forms, apart from their windows: the e-mail form
// test, the ordered input checks with their texts, the comparison that enables "Modify", the
// blanks and tabs the information form drops, the country texts and the check-code button's
// countdown. Texts are UTF-8. Pure functions and plain values; any thread.

#include "server/wire/records.h"

#include <string>
#include <string_view>

namespace account {

// What a record field holds without its terminator: name, country, phone and e-mail fields are
// 100 bytes, company and address fields 200.
inline constexpr int kShortFieldBytes = 99;
inline constexpr int kLongFieldBytes = 199;
// Password boxes take as many characters as the login box.
inline constexpr int kPasswordMax = 20;
// A check code the server mails has 6 digits; a box takes at most 8 characters without blanks.
inline constexpr int kCheckCodeMax = 8;

// An at sign, and the first one neither the first nor the last character.
bool IsEmailForm(std::string_view email);

// The test before a check code is asked for: empty when the e-mail may be sent, else the text to
// show ("Please input email address", "Email format incorrect").
std::string CheckCodeEmailError(std::string_view email);

// The sign-up form as typed (nothing trimmed).
struct SignUpForm
{
    std::string name, country, email, checkCode, phone, company, address, password, confirmation;
    bool girl = false;
};

// The sign-up checks in their order; the first failure's text, or empty when the sign-up may be
// sent. The phone may be empty; password and confirmation are compared exactly.
std::string CheckSignUpForm(const SignUpForm &form);

// The user information form: the sex ("Girl" checked), the country's numeric code and its text,
// the editable texts and the check code, with whether a code is required (a new e-mail).
struct InfoForm
{
    bool girl = false;
    std::string countryCode, countryText, email, phone, company, address, checkCode;
    bool codeRequired = false;
};

// Drops every blank and tab from the check code and every tab from phone, company and address.
void StripInfoForm(InfoForm &form);

// "Modify" is usable when the sex, the country code, the e-mail, phone, company or address
// differs from the record (exact comparisons).
bool InfoFormDiffers(const InfoForm &form, const UserRecord &record);

// The modify checks in their order; the first failure's text, or empty.
std::string CheckInfoForm(const InfoForm &form);

// The shown text of a country row: the short name, then "," and the full name when it has one;
// empty for a row outside the table (CountryAreaText of account_texts.h gives it for a code).
std::string CountryAreaRowText(int row);

// The check-code button's countdown, ticked once a second while it runs: Start() sets 60; each
// Tick() gives the text to show, "60 s" down to "1 s", then "Get Check Code" on the 61st tick,
// when the countdown stops.
class CheckCodeCountdown
{
public:
    static constexpr int kSeconds = 60;
    struct Step
    {
        std::string text;
        bool finished = false;
    };
    void Start()
    {
        m_count = kSeconds;
        m_running = true;
    }
    bool Running() const { return m_running; }
    Step Tick();

private:
    int m_count = 0;
    bool m_running = false;
};

} // namespace account
