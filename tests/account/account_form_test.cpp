// The rules of the sign-up and user information forms: the checks in their order with their texts,
// the e-mail form, the comparison behind "Modify", the dropped blanks and tabs, the country texts
// and the check-code countdown.
#include "server/account/account_form.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using namespace account;

// Runs one table of addresses through both IsEmailForm and CheckCodeEmailError, so the two must
// agree: the text is empty in just the rows where the form holds. The empty address has a text of
// its own, while the other refused rows share one. The shortest accepted row is "b@e", with a
// single character on either side of the at sign.
TEST(AccountEmailForm, AnAtSignThatIsNeitherFirstNorLast)
{
    struct Case
    {
        const char *email;
        bool form;
        const char *checkText; // before a check code is asked for
    };
    for (const Case &c :
         {Case{"", false, "Please input email address"}, Case{"x", false, "Email format incorrect"},
          Case{"@", false, "Email format incorrect"},
          Case{"@example.org", false, "Email format incorrect"},
          Case{"bob@", false, "Email format incorrect"}, Case{"b@e", true, ""},
          Case{"bob@example.org", true, ""},
          // A second at sign later on, even at the end, is accepted.
          Case{"bob@ex@ample", true, ""}, Case{"bob@example@", true, ""}}) {
        SCOPED_TRACE(c.email);
        EXPECT_EQ(IsEmailForm(c.email), c.form);
        EXPECT_EQ(CheckCodeEmailError(c.email), c.checkText);
    }
}

// The steps add up on one form: a step fills the field that the text before it asked for, and the
// new text shows which check comes next. A check added to CheckSignUpForm therefore needs a step
// at its own place in this list. The password and its confirmation are compared exactly, so
// "secret" fails against "Secret" by its case and "Secret " by its trailing blank.
TEST(AccountSignUpChecks, EachFieldIsAskedForInOrderUntilTheFormIsSent)
{
    // Filling the form one field after the other walks through the checks in their order.
    const std::vector<std::pair<std::function<void(SignUpForm &)>, const char *>> steps = {
        {[](SignUpForm &) {}, "Please input your developer name"},
        {[](SignUpForm &f) { f.name = "bob"; }, "Please select your country or area"},
        {[](SignUpForm &f) { f.country = "Austria,the Republic of Austria"; },
         "Please input email address"},
        {[](SignUpForm &f) { f.email = "bob"; }, "Email format incorrect"},
        {[](SignUpForm &f) { f.email = "bob@example.org"; }, "Please input check code"},
        {[](SignUpForm &f) { f.checkCode = "123456"; }, "Please input your company name"},
        {[](SignUpForm &f) { f.company = "Velmor"; }, "Please input your contact address"},
        {[](SignUpForm &f) { f.address = "1 Main Street"; }, "Please input your password"},
        {[](SignUpForm &f) { f.password = "Secret"; }, "Please input your password confirmation"},
        {[](SignUpForm &f) { f.confirmation = "secret"; }, "Password confirmation incorrect"},
        {[](SignUpForm &f) { f.confirmation = "Secret "; }, "Password confirmation incorrect"},
        // The phone may stay empty.
        {[](SignUpForm &f) { f.confirmation = "Secret"; }, ""},
    };
    SignUpForm form;
    for (const auto &[fill, text] : steps) {
        // The step is applied before the check, so the first step, which changes nothing, tests a
        // form as it is constructed.
        fill(form);
        EXPECT_EQ(CheckSignUpForm(form), text);
    }
}

TEST(AccountSignUpChecks, AnEarlierEmptyFieldIsReportedBeforeALaterOne)
{
    // The values are positional and must follow the member order of SignUpForm. The fifth one is
    // left empty, and the form still passes.
    SignUpForm form{"bob", "Austria", "bob@example.org", "123456", "", "Velmor", "Street", "pw",
                    "pw",  false};
    EXPECT_EQ(CheckSignUpForm(form), "");
    // Address and name are now empty together. The name is reported although it was cleared last,
    // so the order of the checks decides and not the order of the edits.
    form.address.clear();
    form.name.clear();
    EXPECT_EQ(CheckSignUpForm(form), "Please input your developer name");
    form.name = " ";
    // Nothing is trimmed: a blank is a name.
    EXPECT_EQ(CheckSignUpForm(form), "Please input your contact address");
}

// Passes CheckInfoForm as it stands and matches StoredRecord field by field. Change the two
// together, or the "nothing changed" row fails and the rows that expect a single difference no
// longer prove which field caused it.
InfoForm StoredForm()
{
    InfoForm f;
    f.girl = false;
    // The code and the text have separate jobs: the code is what gets compared with the record,
    // while the text is what has to be filled in for the form to pass.
    f.countryCode = "040";
    f.countryText = "Austria,the Republic of Austria";
    f.email = "bob@example.org";
    f.phone = "4312345";
    f.company = "Velmor";
    f.address = "1 Main Street";
    return f;
}

UserRecord StoredRecord()
{
    UserRecord r;
    r.SetName("bob");
    // Sex 0 belongs to girl = false in StoredForm, and sex 1 to girl = true.
    r.SetSex(0);
    r.SetCountry("040");
    r.SetEmail("bob@example.org");
    r.SetPhone("4312345");
    r.SetCompany("Velmor");
    r.SetAddress("1 Main Street");
    return r;
}

TEST(AccountInfoChecks, TheFirstFailureInOrder)
{
    struct Case
    {
        const char *name;
        std::function<void(InfoForm &)> change;
        const char *text;
    };
    // A row with one change shows the text of that check, and a row with several shows which check
    // wins. The phone limit lies between "1234", refused, and "12345", accepted. An empty e-mail
    // gets the format text here, unlike the sign-up form, which asks for an address.
    const Case cases[] = {
        {"stored", [](InfoForm &) {}, ""},
        {"no country", [](InfoForm &f) { f.countryText.clear(); },
         "Please select your country or area"},
        {"empty e-mail", [](InfoForm &f) { f.email.clear(); }, "Email format incorrect"},
        {"e-mail ends at", [](InfoForm &f) { f.email = "bob@"; }, "Email format incorrect"},
        {"phone 1234", [](InfoForm &f) { f.phone = "1234"; }, "Phone number incorrect"},
        {"phone 12345", [](InfoForm &f) { f.phone = "12345"; }, ""},
        {"phone empty", [](InfoForm &f) { f.phone.clear(); }, "Phone number incorrect"},
        {"no company", [](InfoForm &f) { f.company.clear(); }, "Company name incorrect"},
        {"no address", [](InfoForm &f) { f.address.clear(); }, "Address incorrect"},
        {"code required", [](InfoForm &f) { f.codeRequired = true; }, "Please input check code"},
        {"code given",
         [](InfoForm &f) {
             // A code of one character is enough: the form asks only that something is there and
             // leaves the value to others.
             f.codeRequired = true;
             f.checkCode = "1";
         },
         ""},
        {"empty code not required", [](InfoForm &f) { f.checkCode.clear(); }, ""},
        {"country before e-mail",
         [](InfoForm &f) {
             f.countryText.clear();
             f.email.clear();
             f.phone.clear();
         },
         "Please select your country or area"},
        {"phone before company",
         [](InfoForm &f) {
             f.phone = "1";
             f.company.clear();
         },
         "Phone number incorrect"},
        {"address before code",
         [](InfoForm &f) {
             f.address.clear();
             f.codeRequired = true;
         },
         "Address incorrect"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row changes a fresh form, so no change carries over into the next row.
        InfoForm form = StoredForm();
        c.change(form);
        EXPECT_EQ(CheckInfoForm(form), c.text);
    }
}

TEST(AccountInfoModifyButton, EnabledExactlyWhenAComparedFieldDiffers)
{
    struct Case
    {
        const char *name;
        std::function<void(InfoForm &)> change;
        bool differs;
    };
    const Case cases[] = {
        {"nothing changed", [](InfoForm &) {}, false},
        {"girl", [](InfoForm &f) { f.girl = true; }, true},
        {"country code", [](InfoForm &f) { f.countryCode = "004"; }, true},
        // Only the code is compared: another text for the same code is no change.
        {"country text only", [](InfoForm &f) { f.countryText = "Austria"; }, false},
        {"e-mail", [](InfoForm &f) { f.email = "bob@example.net"; }, true},
        {"e-mail case", [](InfoForm &f) { f.email = "Bob@example.org"; }, true},
        {"phone", [](InfoForm &f) { f.phone = "43123456"; }, true},
        {"company", [](InfoForm &f) { f.company = "Velmor "; }, true},
        {"address", [](InfoForm &f) { f.address = "2 Main Street"; }, true},
        {"check code only", [](InfoForm &f) { f.checkCode = "123456"; }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        InfoForm form = StoredForm();
        c.change(form);
        EXPECT_EQ(InfoFormDiffers(form, StoredRecord()), c.differs);
    }
    // A record of sex 1 (the sex of a form where "Boy" is not checked) is the girl form.
    UserRecord girl = StoredRecord();
    // Now the record changes and the form stays, so the same rule is tested from the other side:
    // girl = false differs from sex 1, and setting girl removes the difference.
    girl.SetSex(1);
    InfoForm form = StoredForm();
    EXPECT_TRUE(InfoFormDiffers(form, girl));
    form.girl = true;
    EXPECT_FALSE(InfoFormDiffers(form, girl));
}

TEST(AccountInfoModifyButton, StrippingDropsBlanksOfTheCodeAndTabsOfTheTexts)
{
    // StripInfoForm changes the form in place. The code loses three blanks and a tab and becomes
    // "123456", while phone, company and address lose just their tab.
    InfoForm form = StoredForm();
    form.checkCode = " 12\t34 56 ";
    form.phone = "43\t12345";
    form.company = "Vel\tmor";
    form.address = "1 Main\tStreet";
    StripInfoForm(form);
    EXPECT_EQ(form.checkCode, "123456");
    EXPECT_EQ(form.phone, "4312345");
    EXPECT_EQ(form.company, "Velmor");
    // Blanks inside the texts stay.
    EXPECT_EQ(form.address, "1 MainStreet");
}

// The rows run from 0 to 243, and the neighbours -1 and 244 give an empty text instead of an
// error. Row 1 has no full name, so its text has no comma either.
TEST(AccountCountryText, ARowShowsItsShortNameThenItsFullNameWhenThereIsOne)
{
    struct Case
    {
        int row;
        const char *text;
    };
    for (const Case &c :
         {Case{0, "Afghanistan,the Islamic Republic of Afghanistan"}, Case{1, "AlandIslands"},
          Case{243, "Zimbabwe,the Republic of Zimbabwe"}, Case{-1, ""}, Case{244, ""}}) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(CountryAreaRowText(c.row), c.text);
    }
}

// Sixty seconds take 61 ticks: the first tick already shows "60 s", the sixtieth shows "1 s" with
// the countdown still running, and the next one ends it and gives back the button's own text.
TEST(AccountCheckCodeCountdown, SixtyDownToOneThenUsableOnTheSixtyFirstTick)
{
    CheckCodeCountdown countdown;
    countdown.Start();
    for (int second = 60; second >= 1; --second) {
        const CheckCodeCountdown::Step step = countdown.Tick();
        EXPECT_EQ(step.text, std::to_string(second) + " s");
        EXPECT_FALSE(step.finished);
        EXPECT_TRUE(countdown.Running());
    }
    const CheckCodeCountdown::Step last = countdown.Tick();
    EXPECT_EQ(last.text, "Get Check Code");
    EXPECT_TRUE(last.finished);
    EXPECT_FALSE(countdown.Running());
    // A new press starts again at 60.
    countdown.Start();
    EXPECT_EQ(countdown.Tick().text, "60 s");
}

} // namespace
