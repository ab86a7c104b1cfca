#pragma once
// The remembered logins that fill the login dialog's account box, kept in the profile as one
// value "ULIL" (section "QUOR_SysConfig"): for each record its six fields each followed by "&",
// then "|" (name, e-mail, password digest as 40 upper-case hex digits, then "auto-login off",
// "remember off" and "entered as e-mail" as decimal numbers). The text is enciphered with
// AES-256-CBC under the per-user store key, zero IV, 0x80 padding always added, and stored as
// upper-case hex. A damaged value yields the records before the damage (or none), silently.
//
// At most 100 records; a name or e-mail holding "&" or "|" cannot be stored in this form and is
// not remembered. Used on the GUI thread only; no lock of its own.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct SavedLoginRecord
{
    std::string name;  // at most 99 characters
    std::string email; // at most 99 characters
    std::array<uint8_t, 20> passwordDigest = {}; // all zero when the password is not remembered
    uint32_t autoLoginOff = 1;
    uint32_t rememberOff = 1;
    uint32_t enteredAsEmail = 0;
};

class SavedLoginList
{
public:
    static constexpr size_t kMaxRecords = 100;

    void Load();
    int Reload()
    {
        Load();
        return 0;
    }
    size_t GetCount() const { return m_records.size(); }
    const SavedLoginRecord *GetAt(size_t index) const;
    // The first record whose name (or e-mail, byEmail) equals text exactly; null when none.
    const SavedLoginRecord *Find(std::string_view text, bool byEmail, size_t *index = nullptr) const;
    // Replaces the record with the same e-mail (the same name when its e-mail is empty) or
    // appends it, then writes the list: 0, or 3 when nothing was written (a full list, a name or
    // e-mail that holds "&" or "|", nothing to write).
    int AddOrReplace(const SavedLoginRecord &record);
    // Writes the list without the first record of that name (0 also when there is none); the
    // list in memory is left as it is until the next Load.
    int Delete(std::string_view name);

    // The text form, and the loader of that text (the records before the first damaged one).
    static std::string Serialise(const std::vector<SavedLoginRecord> &records);
    static std::vector<SavedLoginRecord> Parse(std::string_view text);
    // The stored value: enciphered text as hex, and back (empty text for a damaged value).
    static std::string Seal(const std::string &text);
    static std::string Unseal(const std::string &hex);

private:
    static void WriteStore(const std::string &text);
    std::vector<SavedLoginRecord> m_records;
};
