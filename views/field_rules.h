#pragma once
// The rules that the card-management forms check their hex fields by, shared so that every form
// refuses the same input the same way. A field's text is checked for its hex digits in the same
// step as its length: a typo must never turn into a different AID or key that the card accepts.
// Every field that goes into one command must fit the command's one-byte length.

#include <QString>

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace views::rules {

inline constexpr int kMinAidBytes = 5;
inline constexpr int kMaxAidBytes = 16;
// The most bytes one short command carries, and so the most one field of it can hold.
inline constexpr int kMaxFieldBytes = 255;

// Only the digits 0-9, A-F and a-f (the empty text included).
bool IsHexDigits(const QString &text);
// Hex of an even number of digits standing for at most maxBytes bytes; the empty text passes.
bool IsEmptyOrEvenHex(const QString &text, int maxBytes = kMaxFieldBytes);
// As IsEmptyOrEvenHex, but the empty text fails.
bool IsEvenHex(const QString &text, int maxBytes = kMaxFieldBytes);
// An AID: hex of 5 to 16 bytes.
bool IsAid(const QString &text);
bool IsEmptyOrAid(const QString &text);
// Hex of exactly digits characters.
bool IsExactHex(const QString &text, int digits);
// Privileges: hex of 2 or 6 digits (1 or 3 bytes); the empty text only when allowEmpty.
bool IsPrivileges(const QString &text, bool allowEmpty = false);

// Hex whose number of digits is one of lengths.
bool IsHexOfLength(const QString &text, std::initializer_list<int> lengths);
// A key-set version a new key set may take: two hex digits standing for 01 to 7F.
bool IsKeySetVersion(const QString &text);
// Hex of an even number of digits, at least minDigits and at most maxBytes bytes.
bool IsEvenHexOfAtLeast(const QString &text, int minDigits, int maxBytes);
// Free of "-" and "|", the separators of the stored record lists (key sets, security domains).
bool IsListField(const QString &text);

// The bytes of a text that passed one of the checks above.
std::vector<uint8_t> HexBytes(const QString &text);

// Install parameters as INSTALL [for install] carries them: C9, the BER length of the
// application-specific parameters, those parameters, then the further parameters.
std::vector<uint8_t> InstallParameters(const QString &specific, const QString &other);
// The size of InstallParameters without building it.
int InstallParametersSize(const QString &specific, const QString &other);

} // namespace views::rules
