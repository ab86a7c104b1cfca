/*
 * Pins the country table to its lookup: a numeric code gives a row index and fills two name
 * buffers, and a row index gives the record back. Fixed samples cover both ends of the table, and
 * a walk over the rows then checks that the two directions agree. Callers supply the name buffers.
 */
#include "util/country.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(Country, LookupByNumericCode)
{
    char shortName[100] = {};
    char fullName[200] = {};
    EXPECT_EQ(LookupCountryByCode("156", shortName, fullName), 44);
    EXPECT_STREQ(shortName, "China");
    EXPECT_STREQ(fullName, "the People's Republic of China");
}

TEST(Country, TableEdgesAndEdition)
{
    // The index is the row in the table, which does not follow the numeric codes: 248 is row 1,
    // while 156 is row 44.
    struct
    {
        const char *code;
        int index;
        const char *shortName;
    } cases[] = {
        {"004", 0, "Afghanistan"},
        {"248", 1, "AlandIslands"},
        {"716", 243, "Zimbabwe"},
        {"530", 155, "Netherlands Antilles"},
        {"239", 202, "South Georgia and the South Sandwich Islands"},
    };
    for (const auto &c : cases) {
        char shortName[100] = {};
        char fullName[200] = {};
        EXPECT_EQ(LookupCountryByCode(c.code, shortName, fullName), c.index) << c.code;
        EXPECT_STREQ(shortName, c.shortName);
    }
    char shortName[100] = {};
    char fullName[200] = {};
    LookupCountryByCode("826", shortName, fullName);
    EXPECT_STREQ(fullName, "the United Kingdom of Great Britain and Northern Ireland");
}

TEST(Country, UnknownCodeLeavesFullNameAlone)
{
    // A code must match as a whole: "15" and "1560" are near misses of 156, and "4" is 004 without
    // its zeros.
    struct
    {
        const char *code;
    } cases[] = {{"999"}, {"15"},  {"1560"}, {""},    {"652"}, {"663"},
                 {"531"}, {"534"}, {"535"},  {"728"}, {"4"}};
    for (const auto &c : cases) {
        char shortName[100] = {};
        // Filled beforehand so that a write on failure would show; the short name, by contrast, is
        // overwritten.
        char fullName[200] = "kept";
        EXPECT_EQ(LookupCountryByCode(c.code, shortName, fullName), -1) << c.code;
        EXPECT_STREQ(shortName, "UnKnow");
        EXPECT_STREQ(fullName, "kept");
    }
}

TEST(Country, RowsAgreeWithTheLookupAndEndAtTheTable)
{
    ASSERT_EQ(CountryAreaCount(), 244);
    for (int row = 0; row < CountryAreaCount(); ++row) {
        const CountryAreaRecord *r = GetCountryAreaRecord(row);
        ASSERT_NE(r, nullptr);
        char shortName[200] = {};
        char fullName[200] = {};
        // Expecting the row itself also rules out duplicate codes, since a code shared by two rows
        // could return only one of them.
        EXPECT_EQ(LookupCountryByCode(r->numericCode, shortName, fullName), row);
        EXPECT_STREQ(shortName, r->shortName);
        EXPECT_STREQ(fullName, r->fullName);
    }
    EXPECT_EQ(GetCountryAreaRecord(-1), nullptr);
    EXPECT_EQ(GetCountryAreaRecord(244), nullptr);
    EXPECT_STREQ(GetCountryAreaRecord(0)->shortName, "Afghanistan");
    EXPECT_STREQ(GetCountryAreaRecord(243)->numericCode, "716");
}

} // namespace
