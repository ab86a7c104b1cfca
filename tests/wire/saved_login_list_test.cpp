// The remembered logins ("ULIL"): the stored form, damaged values, replacing, removing, a full
// list and names the form cannot hold.
#include "platform/profile/app_profile.h"
#include "server/session/saved_login_list.h"

#include <gtest/gtest.h>

namespace {

// A digest byte of 0 sets rememberOff to 1, other values set it to 0. The text form thus ends in
// &1&1&0&| for the default and in &1&0&0&| with a digest.
SavedLoginRecord Record(const std::string &name, const std::string &email, uint8_t digestByte = 0)
{
    SavedLoginRecord r;
    r.name = name;
    r.email = email;
    r.passwordDigest.fill(digestByte);
    r.autoLoginOff = 1;
    r.rememberOff = digestByte == 0 ? 1 : 0;
    return r;
}

std::vector<std::string> Names(const SavedLoginList &list)
{
    std::vector<std::string> names;
    for (size_t i = 0; i < list.GetCount(); ++i)
        names.push_back(list.GetAt(i)->name);
    return names;
}

// Writes a sealed text straight to the store, past the checks of AddOrReplace.
void StoreText(const std::string &text)
{
    profile::Open()->setValue(QStringLiteral("QUOR_SysConfig/ULIL"),
                              QString::fromStdString(SavedLoginList::Seal(text)));
}

TEST(SavedLoginList, TheTextFormRoundTripsThroughTheStore)
{
    SavedLoginList list;
    list.Load();
    EXPECT_EQ(list.GetCount(), 0u);
    // AddOrReplace writes to the store itself; there is no separate save, and the second list
    // below finds the record by loading.
    ASSERT_EQ(list.AddOrReplace(Record("alice", "alice@example.org", 0xAB)), 0);
    std::string digest;
    for (int i = 0; i < 20; ++i)
        digest += "AB";
    // Name, e-mail, 40 hex digits of digest and three one-digit flags, each closed by "&", then
    // "|" as the end of the record.
    EXPECT_EQ(SavedLoginList::Serialise({Record("alice", "alice@example.org", 0xAB)}),
              "alice&alice@example.org&" + digest + "&1&0&0&|");
    SavedLoginList again;
    again.Load();
    ASSERT_EQ(again.GetCount(), 1u);
    EXPECT_EQ(again.GetAt(0)->email, "alice@example.org");
    EXPECT_EQ(again.GetAt(0)->passwordDigest[19], 0xAB);
    EXPECT_EQ(again.GetAt(1), nullptr);
    const QString stored =
        profile::Open()->value(QStringLiteral("QUOR_SysConfig/ULIL")).toString();
    EXPECT_FALSE(stored.contains(QStringLiteral("alice"))) << "enciphered";
    // Whole 16-byte cipher blocks written as hex, 32 digits to a block.
    EXPECT_EQ(stored.size() % 32, 0);
}

TEST(SavedLoginList, DamagedTextsLoadTheRecordsBeforeTheDamage)
{
    // Both records have an all-zero digest, which the hand-made cases below repeat as 40 zeros.
    const std::string good = SavedLoginList::Serialise({Record("a", "a@x"), Record("b", "b@x")});
    const std::string digest(40, '0');
    struct Case
    {
        std::string text;
        std::vector<std::string> names;
    };
    // Parsing stops at the first bad record and keeps those before it, as with "a" in the
    // five-field case. The missing final "|" is stricter: it loses the intact first record too.
    for (const Case &c : {
             Case{good, {"a", "b"}},
             Case{good.substr(0, good.size() - 1), {}}, // no final "|": nothing at all
             Case{"a&a@x&" + digest + "&1&1&0&|b&b@x&" + digest + "&1&1&|", {"a"}}, // five fields
             Case{"a&a@x&" + digest.substr(1) + "&1&1&0&|", {}},                    // 39 digits
             Case{"a&a@x&" + digest + "&10&1&0&|", {}}, // a two-character flag
             Case{"a&a@x&" + digest + "&1&1&0&x|", {}}, // text after the sixth "&"
             Case{"", {}},
         }) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> names;
        for (const SavedLoginRecord &r : SavedLoginList::Parse(c.text))
            names.push_back(r.name);
        EXPECT_EQ(names, c.names);
    }
    // Stored without Seal, so the damage lies in the hex itself: three digits do not even make
    // whole bytes.
    profile::Open()->setValue(QStringLiteral("QUOR_SysConfig/ULIL"), QStringLiteral("ABC"));
    SavedLoginList list;
    list.Load();
    EXPECT_EQ(list.GetCount(), 0u) << "not hex of whole blocks";
}

TEST(SavedLoginList, ReplaceByEmailOrNameAndRemoveKeepsTheOrder)
{
    SavedLoginList list;
    ASSERT_EQ(list.AddOrReplace(Record("a", "a@x")), 0);
    ASSERT_EQ(list.AddOrReplace(Record("b", "")), 0);
    ASSERT_EQ(list.AddOrReplace(Record("c", "c@x")), 0);
    // The e-mail decides when there is one, so "renamed" takes the place of "a" at position 0 and
    // is not appended.
    ASSERT_EQ(list.AddOrReplace(Record("renamed", "a@x", 1)), 0) << "same e-mail, other name";
    ASSERT_EQ(list.AddOrReplace(Record("b", "", 2)), 0) << "no e-mail: matched by name";
    // The checks below read the list as loaded from the store, not as the calls above left it in
    // memory.
    list.Load();
    EXPECT_EQ(Names(list), (std::vector<std::string>{"renamed", "b", "c"}));
    EXPECT_EQ(list.GetAt(1)->passwordDigest[0], 2);
    // Starts at a value that is no valid position, so the 2 below must have been written by Find.
    size_t at = 9;
    // The second argument chooses the field to search: true for the e-mail, false for the name.
    EXPECT_NE(list.Find("c@x", true, &at), nullptr);
    EXPECT_EQ(at, 2u);
    EXPECT_EQ(list.Find("C", false), nullptr) << "case-sensitive";

    EXPECT_EQ(list.Delete("b"), 0);
    EXPECT_EQ(list.GetCount(), 3u) << "memory unchanged until the next load";
    list.Load();
    EXPECT_EQ(Names(list), (std::vector<std::string>{"renamed", "c"}));
    // Deleting a name that is not in the list counts as success.
    EXPECT_EQ(list.Delete("nobody"), 0);
    list.Delete("renamed");
    // Delete leaves the memory as it was, so a load follows each one before the next step.
    list.Load();
    list.Delete("c");
    list.Load();
    EXPECT_EQ(list.GetCount(), 0u);
    // Removing the last record does not remove the entry: it still holds a sealed text, which
    // opens to an empty string.
    EXPECT_EQ(SavedLoginList::Unseal(profile::Open()
                                         ->value(QStringLiteral("QUOR_SysConfig/ULIL"))
                                         .toString()
                                         .toStdString())
                  .size(),
              0u)
        << "an enciphered empty list";
}

TEST(SavedLoginList, AFullListAndUnstorableNamesAreRefused)
{
    std::vector<SavedLoginRecord> hundred;
    for (int i = 0; i < 100; ++i)
        hundred.push_back(Record("u" + std::to_string(i), "u" + std::to_string(i) + "@x"));
    // Sealing the text once fills the list in one step and avoids a hundred calls that each write
    // the store.
    StoreText(SavedLoginList::Serialise(hundred));
    SavedLoginList list;
    list.Load();
    ASSERT_EQ(list.GetCount(), 100u);
    EXPECT_EQ(list.AddOrReplace(Record("new", "new@x")), 3);
    // The e-mail u5@x is already in the list, so the count stays at 100 and the limit does not
    // apply.
    EXPECT_EQ(list.AddOrReplace(Record("u5", "u5@x", 7)), 0) << "replacing still works";
    // "&" closes a field and "|" closes a record, so a value containing either could not be read
    // back. Each is tried in the name and then in the e-mail.
    for (const char *name : {"a&b", "a|b"}) {
        SCOPED_TRACE(name);
        SavedLoginList fresh;
        EXPECT_EQ(fresh.AddOrReplace(Record(name, "")), 3);
        EXPECT_EQ(fresh.AddOrReplace(Record("ok", std::string(name) + "@x")), 3);
    }
}

} // namespace
