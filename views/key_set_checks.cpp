/*
 * Adds the field checks of key set forms to a Checks object and looks up whether a set name is
 * already stored. The checks capture copies of the texts, so they judge the values at the time of
 * adding, not later edits. The DES and AES lookups share one template that loads the records of
 * the given store and compares names.
 */
#include "views/key_set_checks.h"

#include "engine/keysets/aes_keyset_store.h"
#include "engine/keysets/keyset_store.h"
#include "engine/operations/engine_globals.h"
#include "views/field_rules.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace views {

// The empty tests come before the length test, so that a blank version gets its own message and
// "1" gets the length message.
void AddNameAndVersionChecks(Checks &checks, const QString &name, const QString &version,
                             const QString &caption)
{
    checks
        .Require([name] { return !name.isEmpty(); }, QStringLiteral("Key Set Name can't null"),
                 caption)
        .Require([version] { return !version.isEmpty(); }, QStringLiteral("Key version can't null"),
                 caption)
        .Require([name] { return rules::IsListField(name); },
                 QStringLiteral("Key Set Name can't contain '-' or '|'"), caption)
        .Require([version] { return version.size() == 2; },
                 QStringLiteral("Key version length incorrect"), caption)
        .Require([version] { return rules::IsListField(version); },
                 QStringLiteral("Key version can't contain '-' or '|'"), caption);
}

void AddKeyChecks(Checks &checks, const QString &key, std::initializer_list<int> digits,
                  const QString &lengthMessage, const QString &valueMessage, const QString &caption)
{
    // An initializer_list does not own its elements, and the check can run after this call has
    // returned, so the counts are copied. With {32, 48}, a key of 40 characters fails on length.
    const std::vector<int> counts(digits);
    checks
        .Require(
            [key, counts] {
                return std::find(counts.begin(), counts.end(), key.size()) != counts.end();
            },
            lengthMessage, caption)
        .Require([key] { return rules::IsHexDigits(key); }, valueMessage, caption);
}

void AddKeyChecks(Checks &checks, const QString &key, std::initializer_list<int> digits,
                  const char *label, const QString &caption)
{
    const QString text = QString::fromLatin1(label);
    AddKeyChecks(checks, key, digits, text + QStringLiteral(" length incorrect"),
                 text + QStringLiteral(" value incorrect"), caption);
}

namespace {

// A null store or a failed load also gives false, so false does not prove that the name is free.
template <typename Store> bool Exists(Store *store, const QString &name)
{
    if (!store)
        return false;
    auto records = std::make_unique<typename Store::RecordArray>();
    int count = 0;
    if (store->LoadInto(*records, count) != 0)
        return false;
    const std::string wanted = name.toStdString();
    // Only the first count records are searched, and a negative count is treated as none, since it
    // would put the end before the beginning. The comparison is exact, including case.
    return std::any_of(records->begin(), records->begin() + std::max(count, 0),
                       [&](const auto &record) { return record.Name() == wanted; });
}

} // namespace

bool DesKeySetExists(const QString &name)
{
    return Exists(g_pKeySetStore, name);
}

bool AesKeySetExists(const QString &name)
{
    return Exists(g_pAESKeySetStore, name);
}

} // namespace views
