#pragma once
// The checks the key-set dialogs and the configuration-mode key editors share, as steps of a
// form's Checks: name and version of a key set, a key text's length and hex digits, and whether a
// name is stored already. GUI thread only.

#include "views/form_kit.h"

#include <QString>

#include <initializer_list>

namespace views {

inline constexpr int kMaxKeySetNameLength = 200;
inline constexpr int kDesKeyDigits = 32;

// "Key Set Name can't null", "Key version can't null"; then what the stored list cannot hold: a
// name with "-" or "|" ("Key Set Name can't contain '-' or '|'"), a version of other than two
// characters ("Key version length incorrect") or with "-" or "|" ("Key version can't contain '-'
// or '|'").
void AddNameAndVersionChecks(Checks &checks, const QString &name, const QString &version,
                             const QString &caption);
// lengthMessage unless the text has one of the digit counts; then valueMessage unless it is all
// hex digits.
void AddKeyChecks(Checks &checks, const QString &key, std::initializer_list<int> digits,
                  const QString &lengthMessage, const QString &valueMessage,
                  const QString &caption = {});
// The dialogs' texts: label + " length incorrect", label + " value incorrect".
void AddKeyChecks(Checks &checks, const QString &key, std::initializer_list<int> digits,
                  const char *label, const QString &caption);

// Whether a DES or AES key set of exactly this name is stored (false when the list cannot be read:
// the store's own add then reports).
bool DesKeySetExists(const QString &name);
bool AesKeySetExists(const QString &name);

} // namespace views
