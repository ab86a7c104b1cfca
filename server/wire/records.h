#pragma once
// The small records that message fields hold, each with its one-byte-tag TLV form. Received texts
// longer than their fields (100 or 200 bytes with the terminator, so 99 or 199 characters) and
// keys longer than 32 bytes are refused with 2 rather than cut. Parse results are 0 or 2; a failed
// parse leaves the record as it was.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The registered user's information (answer field 0x3010, request field 0xB010).
class UserRecord
{
public:
    void SetName(std::string_view v) { m_name = v; }
    void SetSex(uint32_t v) { m_sex = v; }
    void SetCountry(std::string_view v) { m_country = v; }
    void SetPhone(std::string_view v) { m_phone = v; }
    void SetEmail(std::string_view v) { m_email = v; }
    void SetCompany(std::string_view v) { m_company = v; }
    void SetAddress(std::string_view v) { m_address = v; }
    const std::string &GetName() const { return m_name; }
    uint32_t GetSex() const { return m_sex; }
    // "Boy" for 0, "Girl" otherwise.
    const char *GetSexText() const { return m_sex == 0 ? "Boy" : "Girl"; }
    const std::string &GetCountry() const { return m_country; }
    const std::string &GetPhone() const { return m_phone; }
    const std::string &GetEmail() const { return m_email; }
    const std::string &GetCompany() const { return m_company; }
    const std::string &GetAddress() const { return m_address; }
    void Clear() { *this = UserRecord(); }
    // 01 name, 02 01 sex, 03 country, 04 phone, 05 e-mail, 06 company, 07 address. 0, or 2 when a
    // text does not fit its one-byte length.
    int Serialize();
    // Tags 01, 03, 05 and 06 present and non-empty, 02 with one byte, 04 and 07 present (either may
    // be empty: sign-up allows an account without a phone number).
    int Parse(const uint8_t *bytes, size_t length);
    const std::vector<uint8_t> &GetBytes() const { return m_bytes; }
    size_t GetLength() const { return m_bytes.size(); }
    void CopyFrom(const UserRecord &other) { *this = other; }

private:
    std::string m_name, m_country, m_phone, m_email, m_company, m_address;
    uint32_t m_sex = 0;
    std::vector<uint8_t> m_bytes;
};

// The three session keys and their algorithms (request field 0xB00B, answer field 0x300B): key 1
// ENC, key 2 MAC, key 3 token key.
class SessionKeyBlock
{
public:
    // Sets key 1 and its algorithm (at most 32 bytes; a longer key is refused with 2).
    int SetKey(std::span<const uint8_t> key, uint8_t algorithm);
    // index 0..2: key 1..3.
    int SetKeyAt(int index, std::span<const uint8_t> key, uint8_t algorithm);
    std::span<const uint8_t> GetKey(int index) const { return m_keys[size_t(index)]; }
    uint8_t GetAlgorithm(int index) const { return m_algorithms[size_t(index)]; }
    void Clear();
    // 01 01 alg1 02 L key1 03 01 alg2 04 L key2 05 01 alg3 06 L key3.
    int Serialize();
    // Tags 01 to 06 present; 01 one byte; 03 and 05 one byte or none (algorithm 0); key lengths
    // 0, 16 or 32.
    int Parse(const uint8_t *bytes, size_t length);
    const std::vector<uint8_t> &GetBytes() const { return m_bytes; }
    size_t GetLength() const { return m_bytes.size(); }

private:
    std::array<uint8_t, 3> m_algorithms = {};
    std::array<std::vector<uint8_t>, 3> m_keys;
    std::vector<uint8_t> m_bytes;
};

// The sign-up form (request field 0xB009): the user fields with the password digest as tag 04.
class SignUpInfoRecord
{
public:
    void SetName(std::string_view v) { m_name = v; }
    void SetSex(uint8_t v) { m_sex = v; }
    void SetCountry(std::string_view v) { m_country = v; }
    void SetPasswordDigest(std::span<const uint8_t> digest);
    void SetPhone(std::string_view v) { m_phone = v; }
    void SetEmail(std::string_view v) { m_email = v; }
    void SetCompany(std::string_view v) { m_company = v; }
    void SetAddress(std::string_view v) { m_address = v; }
    // Tags 01 to 08 in order; 0, or 2 when a text does not fit its one-byte length.
    int Serialize();
    const std::vector<uint8_t> &GetBytes() const { return m_bytes; }
    size_t GetLength() const { return m_bytes.size(); }

private:
    std::string m_name, m_country, m_phone, m_email, m_company, m_address;
    uint8_t m_sex = 0;
    std::array<uint8_t, 20> m_digest = {};
    std::vector<uint8_t> m_bytes;
};

// The login form (request field 0xB00A) and the visitor record (answer field 0x300A): tag 01 the
// name or tag 02 the e-mail address, tag 04 the 20-byte password digest.
class LoginInfoRecord
{
public:
    void SetName(std::string_view v);
    void SetEmail(std::string_view v);
    void SetPasswordDigest(std::span<const uint8_t> digest);
    // Tag 01 (or, for GetEmail, tag 02), empty when absent.
    const std::string &GetName() const { return m_name; }
    const std::string &GetEmail() const { return m_email; }
    bool HasPasswordDigest() const { return m_hasDigest; }
    std::span<const uint8_t> GetPasswordDigest() const { return m_digest; }
    // Clears, then reads: 0, or 2 for a malformed list, a name or e-mail longer than 199 bytes or
    // a digest that is not 20 bytes.
    int Parse(const uint8_t *bytes, size_t length);
    int Serialize();
    const std::vector<uint8_t> &GetBytes() const { return m_bytes; }
    size_t GetLength() const { return m_bytes.size(); }

private:
    std::string m_name, m_email;
    bool m_hasDigest = false;
    std::vector<uint8_t> m_digest;
    std::vector<uint8_t> m_bytes;
};

// The latest-version answer.
struct VersionRecord
{
    uint8_t major = 0;
    uint8_t minor = 0;
    int32_t firstNumber = 0;
    int32_t secondNumber = 0;
    std::array<uint8_t, 20> kitDigest = {};
    std::string releaseNotes; // up to 1023 bytes
    std::string releaseTime;  // 14 hex digits YYYYMMDDhhmmss
};
