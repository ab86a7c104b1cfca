/*
 * Moves the sign-in identity between memory and the profile. Save writes the members out and Load
 * reads them back; the digest and keys pass through StoreCrypt and hex on the way, while the
 * algorithm numbers are plain hex text. An empty text reads back as no key, which lets ClearStored
 * and ClearKeys blank entries instead of deleting them. Those two and Save change only the
 * profile, so the values in memory stay until a setter or Load replaces them.
 */
#include "server/session/login_session.h"

#include "crypto/aes.h"
#include "platform/profile/app_profile.h"
#include "server/session/store_key.h"
#include "util/hex.h"
#include "util/secure.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char *kSection = "QUOR_SysConfig";
const uint8_t kZeroIv[16] = {};

// AES-256-CBC under the store key, zero IV, no padding (the length is a multiple of 16).
std::vector<uint8_t> StoreCrypt(int decrypt, std::span<const uint8_t> data)
{
    std::array<uint8_t, 32> key{};
    // An empty result means either empty input or a failure, so a caller that must tell them apart
    // has to look at its own input.
    if (data.empty() || data.size() % 16 != 0 || !GetStoreKey(key))
        return {};
    const AES aes(key.data(), int(key.size()));
    SecureWipe(key.data(), key.size());
    return aes.CbcCrypt(decrypt, data, {kZeroIv, 16}, 2);
}

std::string Read(QSettings &s, const char *key)
{
    return s.value(QStringLiteral("%1/%2").arg(kSection, key)).toString().toStdString();
}

void Write(QSettings &s, const char *key, const std::string &value)
{
    s.setValue(QStringLiteral("%1/%2").arg(kSection, key), QString::fromStdString(value));
}

std::string KeyText(const SessionKeyRecord &record)
{
    const std::vector<uint8_t> sealed = StoreCrypt(0, record.Bytes());
    return ToHex(sealed);
}

std::string AlgorithmText(uint32_t algorithm)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%X", algorithm);
    return text;
}

// Reads one key; false when the deciphered length is not a multiple of 16 (loading stops).
bool LoadKey(QSettings &s, const char *name, const char *algName, SessionKeyRecord &record)
{
    const std::string hex = Read(s, name);
    std::vector<uint8_t> sealed;
    if (hex.size() % 2 == 0)
        sealed = FromHex(hex);
    const std::vector<uint8_t> plain =
        sealed.empty() ? std::vector<uint8_t>() : StoreCrypt(1, sealed);
    // A missing value leaves both vectors empty and passes as a key of length 0. Input that
    // deciphers to nothing is a failure, and 96 hex digits, giving 48 bytes, would not fit the
    // 32-byte record.
    if (plain.size() % 16 != 0 || plain.size() > 32 || (!sealed.empty() && plain.empty()))
        return false;
    record = SessionKeyRecord();
    record.length = uint32_t(plain.size());
    std::copy(plain.begin(), plain.end(), record.key.begin());
    // strtoul gives 0 for an empty text, so a blanked algorithm loads as 0.
    record.algorithm = uint32_t(std::strtoul(Read(s, algName).c_str(), nullptr, 16));
    return true;
}

} // namespace

LoginSession::~LoginSession()
{
    SecureWipe(m_enc.key.data(), 32);
    SecureWipe(m_mac.key.data(), 32);
    SecureWipe(m_tk.key.data(), 32);
}

void LoginSession::SetVisitorPasswordDigest(std::span<const uint8_t> digest)
{
    // Zeroed first, so a digest shorter than 20 bytes ends in zeros and not in bytes of the
    // previous one.
    m_visitorDigest = {};
    std::copy_n(digest.begin(), std::min<size_t>(digest.size(), 20), m_visitorDigest.begin());
}

bool LoginSession::SetKey(SessionKeyRecord &record, std::span<const uint8_t> key, uint8_t algorithm)
{
    if (key.size() > 32 || key.size() % 16 != 0)
        return false;
    // Replacing the whole record keeps the upper half of an earlier 32-byte key from staying
    // behind a new 16-byte one. A refused key never gets here and leaves the record unchanged.
    record = SessionKeyRecord();
    record.length = uint32_t(key.size());
    record.algorithm = algorithm;
    std::copy(key.begin(), key.end(), record.key.begin());
    return true;
}

void LoginSession::Load()
{
    m_name.clear();
    m_visitorName.clear();
    // All three keys are cleared first: a damaged value must not leave an older key behind.
    m_enc = m_mac = m_tk = SessionKeyRecord();
    const auto s = profile::Open();
    m_autoLogin = Read(*s, "AL") == "1" ? 1 : 0;
    if (const std::string v = Read(*s, "Name"); !v.empty())
        SetName(v);
    if (const std::string v = Read(*s, "VistorName"); !v.empty())
        SetVisitorName(v);
    if (const std::string hex = Read(*s, "VistorPwdHas"); !hex.empty() && hex.size() % 2 == 0) {
        const std::vector<uint8_t> bytes = FromHex(hex);
        // 40 digits are the 20 digest bytes unenciphered; the form Save writes has 64 digits, so
        // the length tells the two apart.
        if (hex.size() == 40) {
            SetVisitorPasswordDigest(bytes);
        } else {
            std::vector<uint8_t> plain = StoreCrypt(1, bytes);
            if (plain.size() >= 20)
                SetVisitorPasswordDigest({plain.data(), 20});
            SecureWipe(plain.data(), plain.size());
        }
    }
    // The && chain stops at the first key that fails, and LoadKey leaves that record as cleared
    // above.
    if (LoadKey(*s, "ENC", "ENCAlg", m_enc) && LoadKey(*s, "MAC", "MACAlg", m_mac))
        LoadKey(*s, "TK", "TKAlg", m_tk);
}

void LoginSession::Save() const
{
    const auto s = profile::Open();
    Write(*s, "AL", std::to_string(m_autoLogin));
    Write(*s, "Name", m_name);
    Write(*s, "VistorName", m_visitorName);
    // The 20 digest bytes are padded with 12 zeros to 32, since StoreCrypt accepts only multiples
    // of 16; Load takes the first 20 back.
    uint8_t padded[32] = {};
    std::copy(m_visitorDigest.begin(), m_visitorDigest.end(), padded);
    Write(*s, "VistorPwdHas", ToHex(StoreCrypt(0, {padded, 32})));
    SecureWipe(padded, sizeof(padded));
    Write(*s, "ENC", KeyText(m_enc));
    Write(*s, "ENCAlg", AlgorithmText(m_enc.algorithm));
    Write(*s, "MAC", KeyText(m_mac));
    Write(*s, "MACAlg", AlgorithmText(m_mac.algorithm));
    Write(*s, "TK", KeyText(m_tk));
    Write(*s, "TKAlg", AlgorithmText(m_tk.algorithm));
}

void LoginSession::ClearStored() const
{
    const auto s = profile::Open();
    Write(*s, "AL", "0");
    for (const char *key : {"Name", "ENC", "ENCAlg", "MAC", "MACAlg", "TK", "TKAlg"})
        Write(*s, key, "");
}

void LoginSession::ClearKeys() const
{
    const auto s = profile::Open();
    for (const char *key : {"ENC", "ENCAlg", "MAC", "MACAlg", "TK", "TKAlg"})
        Write(*s, key, "");
}

LoginSession &GetLoginSession()
{
    static LoginSession session;
    return session;
}
