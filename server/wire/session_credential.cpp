/*
 * Keeps who a message speaks for and turns that into the credential block and back. BuildAuthBlock
 * may first refresh the token text from the key and the data to sign, so both must be set before
 * it runs. ParseAuthBlock takes mode, name and token text from received bytes and computes no MAC.
 * One process-wide instance sits behind a mutex.
 */
#include "server/wire/session_credential.h"

#include "platform/sysinfo/sysinfo.h"
#include "server/wire/field_cipher.h"
#include "server/wire/tlv_codec.h"
#include "util/hex.h"
#include "util/secure.h"

#include <algorithm>
#include <mutex>

namespace {

std::mutex g_credentialMutex;
SessionCredential g_credential;

} // namespace

SessionCredential::~SessionCredential()
{
    SecureWipe(m_tokenKey.data(), m_tokenKey.size());
}

void SessionCredential::SetName(std::string_view name)
{
    m_name = sysinfo::CutUtf8(name, 99);
}

void SessionCredential::SetTokenKey(std::span<const uint8_t> key, uint8_t algorithm)
{
    // Wiped first because a shorter key would overwrite just the front of the old one: 16 bytes
    // over 32 would leave 16 old bytes in the buffer.
    SecureWipe(m_tokenKey.data(), m_tokenKey.size());
    m_tokenKey.assign(key.begin(), key.begin() + std::ptrdiff_t(std::min<size_t>(key.size(), 32)));
    m_tokenAlgorithm = algorithm;
}

void SessionCredential::SetDataToSign(std::span<const uint8_t> data)
{
    m_dataToSign.assign(data.begin(),
                        data.begin() + std::ptrdiff_t(std::min<size_t>(data.size(), 1024)));
}

void SessionCredential::ComputeToken()
{
    const uint8_t signType = m_tokenAlgorithm == 1 ? 3 : m_tokenAlgorithm == 2 ? 4 : 0;
    if (signType == 0)
        return;
    std::vector<uint8_t> mac;
    if (fieldcipher::SessionMac(signType, m_tokenKey, m_dataToSign, mac) == 0)
        m_tokenText = ToHex(mac);
}

int SessionCredential::BuildAuthBlock()
{
    if (m_tokenFlag == 1 && (m_mode == 1 || m_mode == 2))
        ComputeToken();
    std::vector<uint8_t> out;
    AppendTlv(out, 0x01, {&m_mode, 1});
    AppendTlv(out, 0x02, {reinterpret_cast<const uint8_t *>(m_name.data()), m_name.size()});
    // The token travels as bytes, two hex digits each; text of odd length gives an empty token
    // field.
    AppendTlv(out, 0x03, FromHex(m_tokenText.size() % 2 == 0 ? m_tokenText : std::string()));
    m_block = std::move(out);
    return 0;
}

int SessionCredential::ParseAuthBlock(const uint8_t *bytes, size_t length)
{
    TlvList list;
    if (list.Parse(bytes, length) != 0)
        return 2;
    const TlvElement *mode = list.Find(0x01), *name = list.Find(0x02), *token = list.Find(0x03);
    if (mode == nullptr || mode->value.size() != 1 || name == nullptr || token == nullptr)
        return 2;
    // A system user needs both name and token; for other modes either may be empty.
    if (mode->value[0] == 2 && (name->value.empty() || token->value.empty()))
        return 2;
    if (name->value.size() > 99 || token->value.size() > 49)
        return 2;
    // Members change after the last check, so a refused block leaves the credential as it was.
    m_mode = mode->value[0];
    m_name.assign(name->value.begin(), name->value.end());
    m_tokenText = ToHex(token->value);
    return 0;
}

void SessionCredential::Reset()
{
    m_mode = 0;
    m_name.clear();
    m_tokenText.clear();
    SecureWipe(m_tokenKey.data(), m_tokenKey.size());
    m_tokenKey.clear();
}

void SessionCredential::CopyFrom(const SessionCredential &source)
{
    Reset();
    m_name = source.m_name;
    if ((source.m_mode == 1 || source.m_mode == 2) && !source.m_tokenKey.empty()) {
        m_tokenKey = source.m_tokenKey;
        m_tokenAlgorithm = source.m_tokenAlgorithm;
    }
    m_mode = source.m_mode;
    m_user = source.m_user;
}

SessionCredential GetGlobalCredential()
{
    std::lock_guard lock(g_credentialMutex);
    return g_credential;
}

void UpdateGlobalCredential(const std::function<void(SessionCredential &)> &fn)
{
    // fn runs with the lock held, and the mutex is not recursive: calling GetGlobalCredential from
    // fn would deadlock.
    std::lock_guard lock(g_credentialMutex);
    fn(g_credential);
}
