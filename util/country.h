#pragma once
// ISO 3166-1 numeric codes to country names (244 rows, ascending English short name).

// Compares code with each row's numeric code text exactly. On a match copies the short and the full
// name (characters only, no terminator: pass zero-filled buffers of 100 and 200 bytes) and returns
// the row index 0..243; else writes "UnKnow" into shortName and returns -1.
int LookupCountryByCode(const char *code, char *shortName, char *fullName);
