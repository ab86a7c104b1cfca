// The account panel's texts: the e-mail masked for every position of the at sign up to 7 and
// without one, the phone number for every length up to 11, and the country or area text of a
// code with a full name, without one, and not in the table.
#include "server/account/account_texts.h"

#include <gtest/gtest.h>

namespace {

struct MaskCase
{
    const char *input, *shown;
};

TEST(AccountTexts, EmailIsMaskedByThePositionOfItsFirstAtSign)
{
    for (const MaskCase &c : {
             MaskCase{"", ""}, MaskCase{"abcdefgh", "abcdefgh"}, // no at sign
             MaskCase{"@example.org", "@example.org"},           // p = 0
             MaskCase{"a@b.cn", "*@b.cn"},                       // p = 1
             MaskCase{"ab@b.cn", "a*@b.cn"},                     // p = 2
             MaskCase{"abc@b.cn", "a*c@b.cn"},                   // p = 3
             MaskCase{"abcd@b.cn", "a**d@b.cn"},                 // p = 4
             MaskCase{"abcde@b.cn", "a***e@b.cn"},               // p = 5
             MaskCase{"abcdef@b.cn", "a****f@b.cn"},             // p = 6, h = 3
             MaskCase{"abcdefg@b.cn", "a****fg@b.cn"},           // p = 7, h = 3
             MaskCase{"abcdefghij@x", "abc****hij@x"},           // p = 10, h = 5
             MaskCase{"ab@c@d", "a*@c@d"},                       // the first at sign counts
         }) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(MaskEmail(c.input), c.shown);
    }
}

TEST(AccountTexts, PhoneIsMaskedByItsLength)
{
    for (const MaskCase &c : {
             MaskCase{"", ""}, MaskCase{"1", "*"}, MaskCase{"12", "*2"}, MaskCase{"123", "1*3"},
             MaskCase{"1234", "1**4"}, MaskCase{"12345", "1***5"},
             MaskCase{"123456", "1****6"},       // h = 3
             MaskCase{"1234567", "1****67"},     // h = 3
             MaskCase{"12345678", "12****78"},   // h = 4
             MaskCase{"123456789", "12****789"}, // h = 4
             MaskCase{"1234567890", "123****890"},
             MaskCase{"13912345678", "139****5678"}, // first three and last four of 11
         }) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(MaskPhone(c.input), c.shown);
    }
}

TEST(AccountTexts, MaskingNeverCutsAMultiByteCharacter)
{
    // "é" is two bytes in UTF-8 and one character: the positions count it once.
    EXPECT_EQ(MaskEmail("\xC3\xA9"
                        "b@x"),
              "\xC3\xA9*@x");
    EXPECT_EQ(MaskEmail("a\xC3\xA9@x"), "a*@x");
    EXPECT_EQ(MaskPhone("1\xC3\xA9"
                        "3"),
              "1*3");
}

TEST(AccountTexts, CountryTextIsTheShortNameAndTheFullNameWhenThereIsOne)
{
    for (const MaskCase &c : {
             MaskCase{"004", "Afghanistan,the Islamic Republic of Afghanistan"},
             MaskCase{"016", "American Samoa"}, // no full name: nothing after the short name
             MaskCase{"999", "UnKnow"}, MaskCase{"", "UnKnow"},
             MaskCase{"04", "UnKnow"}, // compared whole, not as a number
         }) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(CountryAreaText(c.input), c.shown);
    }
}

TEST(AccountTexts, PanelShowsTheRecordMaskedWithTheSexAsBoyOrGirl)
{
    UserRecord user;
    user.SetName("alice");
    user.SetEmail("alice01@example.org");
    user.SetPhone("13912345678");
    user.SetCompany("VELMOR & Co");
    user.SetCountry("156");
    for (const uint32_t sex : {0u, 1u, 2u}) {
        user.SetSex(sex);
        const AccountPanelTexts texts = MakeAccountPanelTexts(user);
        EXPECT_EQ(texts.sex, sex == 0 ? "Boy" : "Girl");
        EXPECT_EQ(texts.email, "a****01@example.org");
        EXPECT_EQ(texts.phone, "139****5678");
        EXPECT_EQ(texts.name, "alice");
        EXPECT_EQ(texts.company, "VELMOR & Co");
        EXPECT_EQ(texts.country, "China,the People's Republic of China");
    }
}

} // namespace
