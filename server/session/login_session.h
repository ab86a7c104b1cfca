#pragma once
// Who this installation signs in as, kept between runs in the profile (section "QUOR_SysConfig"):
// the automatic-login flag "AL", the account name "Name", the visitor "VistorName" and its
// password digest "VistorPwdHas", and the session keys "ENC", "MAC", "TK" with their algorithms
// "ENCAlg", "MACAlg", "TKAlg". The digest and the keys are stored enciphered under the store key
// (AES-256-CBC, zero IV, no padding: lengths are multiples of 16), as upper-case hex.
//
// No lock of its own: the sign-in paths that change it run under the user session's sign-in lock.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One stored session key: 0, 16 or 32 bytes and its algorithm identifier.
struct SessionKeyRecord
{
    uint32_t length = 0;
    uint32_t algorithm = 0;
    std::array<uint8_t, 32> key = {};
    std::span<const uint8_t> Bytes() const { return {key.data(), length}; }
};

class LoginSession
{
public:
    LoginSession() = default;
    ~LoginSession();

    // Clears the names and all three keys, then reads every value (a damaged key stops the key
    // loading there; the keys after it stay empty).
    void Load();
    void Save() const;
    // "AL" = "0" and empty name and keys; the visitor stays.
    void ClearStored() const;
    // Empty keys and algorithms.
    void ClearKeys() const;

    void SetAutoLogin(int flag) { m_autoLogin = flag == 1 ? 1 : 0; }
    void SetName(std::string_view name) { m_name = name.substr(0, 99); }
    void SetVisitorName(std::string_view name) { m_visitorName = name.substr(0, 99); }
    void SetVisitorPasswordDigest(std::span<const uint8_t> digest);
    // A key of more than 32 bytes or of a length that is not a multiple of 16 is refused (false).
    bool SetEncKey(std::span<const uint8_t> key, uint8_t algorithm)
    {
        return SetKey(m_enc, key, algorithm);
    }
    bool SetMacKey(std::span<const uint8_t> key, uint8_t algorithm)
    {
        return SetKey(m_mac, key, algorithm);
    }
    bool SetTokenKey(std::span<const uint8_t> key, uint8_t algorithm)
    {
        return SetKey(m_tk, key, algorithm);
    }

    uint32_t GetAutoLogin() const { return m_autoLogin; }
    const std::string &GetName() const { return m_name; }
    const std::string &GetVisitorName() const { return m_visitorName; }
    const std::array<uint8_t, 20> &GetVisitorPasswordDigest() const { return m_visitorDigest; }
    const SessionKeyRecord &GetEncKey() const { return m_enc; }
    const SessionKeyRecord &GetMacKey() const { return m_mac; }
    const SessionKeyRecord &GetTokenKey() const { return m_tk; }
    uint32_t GetEncAlg() const { return m_enc.algorithm; }
    uint32_t GetMacAlg() const { return m_mac.algorithm; }
    uint32_t GetTokenAlg() const { return m_tk.algorithm; }

private:
    static bool SetKey(SessionKeyRecord &record, std::span<const uint8_t> key, uint8_t algorithm);

    uint32_t m_autoLogin = 0;
    std::string m_name;
    std::string m_visitorName;
    std::array<uint8_t, 20> m_visitorDigest = {};
    SessionKeyRecord m_enc;
    SessionKeyRecord m_mac;
    SessionKeyRecord m_tk;
};

// The process-wide login session.
LoginSession &GetLoginSession();
