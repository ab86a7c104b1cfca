/*
 * Looks up a country's names by comparing numeric code text, so leading zeros count: "4" does not
 * match "004".
 */
#include "util/country.h"

#include <cstring>

namespace {

struct CountryRow
{
    const char *shortName;
    const char *fullName;
    const char *numeric;
};

const CountryRow kCountries[] = {
    {"China", "the People's Republic of China", "156"},
};

} // namespace

int LookupCountryByCode(const char *code, char *shortName, char *fullName)
{
    int index = 0;
    for (const CountryRow &row : kCountries) {
        if (std::strcmp(code, row.numeric) == 0) {
            std::memcpy(shortName, row.shortName, std::strlen(row.shortName));
            std::memcpy(fullName, row.fullName, std::strlen(row.fullName));
            return index;
        }
        ++index;
    }
    // Only shortName is written on a miss; fullName keeps what it held, so callers must test for
    // -1.
    std::memcpy(shortName, "UnKnow", 6);
    return -1;
}
