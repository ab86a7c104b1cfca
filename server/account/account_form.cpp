/*
 * Checks the sign-up and user information forms, compares the latter with the stored record, and
 * supplies the country row text and the countdown's button text. The check functions return the
 * message of the first failed test, so the order of the tests decides what a user sees, and an
 * empty string means success. Apart from the countdown, no function keeps state between calls.
 */
#include "server/account/account_form.h"

#include "util/country.h"

#include <algorithm>
#include <cstdio>

namespace account {

namespace {

// Removes the characters wherever they stand, not only at the ends. Matching single bytes is fine
// for UTF-8, because blanks and tabs never occur inside a multi-byte character.
void Drop(std::string &text, std::string_view characters)
{
    std::erase_if(text,
                  [characters](char c) { return characters.find(c) != std::string_view::npos; });
}

} // namespace

bool IsEmailForm(std::string_view email)
{
    const size_t at = email.find('@');
    // The npos test must come first: it also catches empty input, for which size() - 1 would wrap
    // around. "a@b" passes, "a@" and "@b" fail.
    return at != std::string_view::npos && at != 0 && at != email.size() - 1;
}

std::string CheckCodeEmailError(std::string_view email)
{
    if (email.empty())
        return "Please input email address";
    if (!IsEmailForm(email))
        return "Email format incorrect";
    return {};
}

std::string CheckSignUpForm(const SignUpForm &form)
{
    if (form.name.empty())
        return "Please input your developer name";
    if (form.country.empty())
        return "Please select your country or area";
    // Reuses the test made before a code is requested, so both places show the same texts.
    if (std::string e = CheckCodeEmailError(form.email); !e.empty())
        return e;
    if (form.checkCode.empty())
        return "Please input check code";
    if (form.company.empty())
        return "Please input your company name";
    if (form.address.empty())
        return "Please input your contact address";
    if (form.password.empty())
        return "Please input your password";
    if (form.confirmation.empty())
        return "Please input your password confirmation";
    if (form.password != form.confirmation)
        return "Password confirmation incorrect";
    return {};
}

void StripInfoForm(InfoForm &form)
{
    // Blanks inside phone, company and address survive. When this runs before CheckInfoForm, a
    // company made only of tabs counts as empty there, but one made of blanks does not.
    Drop(form.checkCode, " \t");
    Drop(form.phone, "\t");
    Drop(form.company, "\t");
    Drop(form.address, "\t");
}

bool InfoFormDiffers(const InfoForm &form, const UserRecord &record)
{
    // The check code, codeRequired and the country's text play no part; the country is compared by
    // code.
    return record.GetSex() != (form.girl ? 1u : 0u) || form.countryCode != record.GetCountry() ||
           form.email != record.GetEmail() || form.phone != record.GetPhone() ||
           form.company != record.GetCompany() || form.address != record.GetAddress();
}

std::string CheckInfoForm(const InfoForm &form)
{
    if (form.countryText.empty())
        return "Please select your country or area";
    if (!IsEmailForm(form.email))
        return "Email format incorrect";
    // Counts bytes, so an empty phone or "1234" fails and "12345" passes.
    if (form.phone.size() < 5)
        return "Phone number incorrect";
    if (form.company.empty())
        return "Company name incorrect";
    if (form.address.empty())
        return "Address incorrect";
    if (form.codeRequired && form.checkCode.empty())
        return "Please input check code";
    return {};
}

std::string CountryAreaRowText(int row)
{
    const CountryAreaRecord *r = GetCountryAreaRecord(row);
    if (r == nullptr)
        return {};
    std::string text = r->shortName;
    if (*r->fullName != '\0')
        text.append(",").append(r->fullName);
    return text;
}

CheckCodeCountdown::Step CheckCodeCountdown::Tick()
{
    // A tick without a running countdown changes nothing and reports it as finished.
    if (!m_running)
        return {"Get Check Code", true};
    if (m_count < 1) {
        m_running = false;
        return {"Get Check Code", true};
    }
    char text[16];
    // The count is shown before it is lowered, so the first tick shows 60 and the sixtieth shows
    // 1, leaving 0 for the next tick to stop on.
    std::snprintf(text, sizeof text, "%d s", m_count);
    --m_count;
    return {text, false};
}

} // namespace account
