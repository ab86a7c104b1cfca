#pragma once
// ISO 3166-1 numeric codes to country names (244 rows, ascending English short name).

// One row of the table: the English short name, the English full name (empty in some rows) and
// the three-digit numeric code. The texts live as long as the program.
struct CountryAreaRecord
{
    const char *shortName;
    const char *fullName;
    const char *numericCode;
};

// Number of rows (244).
int CountryAreaCount();
// Row 0..CountryAreaCount()-1 of the table, in its fixed order; nullptr outside.
const CountryAreaRecord *GetCountryAreaRecord(int row);

// Compares code with each row's numeric code text exactly. On a match copies the short and the full
// name (characters only, no terminator: pass zero-filled buffers of 100 and 200 bytes) and returns
// the row index 0..243; else writes "UnKnow" into shortName and returns -1.
int LookupCountryByCode(const char *code, char *shortName, char *fullName);
