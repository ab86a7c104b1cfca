#pragma once
// Who is talking: nobody (mode 0), a visitor (1) or a system user (2), with the account name and a
// token that proves the token key: a MAC over the message id (algorithm 1 retail MAC, 8 bytes;
// 2 AES-CMAC, 16 bytes), so each message carries a fresh token. The credential block is
// 01 01 mode, 02 L name, 03 L token bytes; mode 0 with nothing set gives 01 01 00 02 00 03 00.
//
// Received blocks: a name longer than 99 bytes or a token longer than 49 bytes is refused with 2.
// The global credential is reached through GetGlobalCredential / UpdateGlobalCredential, which
// copy it under a lock.

#include "server/wire/records.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class SessionCredential
{
public:
    SessionCredential() = default;
    ~SessionCredential();
    SessionCredential(const SessionCredential &) = default;
    SessionCredential &operator=(const SessionCredential &) = default;

    void SetTokenFlag(uint8_t flag) { m_tokenFlag = flag; }
    void SetMode(uint8_t mode) { m_mode = mode; }
    uint8_t GetMode() const { return m_mode; }
    // At most 99 bytes are kept (cut on a UTF-8 character boundary).
    void SetName(std::string_view name);
    const std::string &GetName() const { return m_name; }
    // At most 32 key bytes are kept.
    void SetTokenKey(std::span<const uint8_t> key, uint8_t algorithm);
    std::span<const uint8_t> GetTokenKey() const { return m_tokenKey; }
    uint8_t GetTokenAlgorithm() const { return m_tokenAlgorithm; }
    void SetDataToSign(std::span<const uint8_t> data);
    // The token text := upper-case hex of the MAC of the data to sign; unchanged for another
    // algorithm.
    void ComputeToken();
    const std::string &GetTokenText() const { return m_tokenText; }
    // Computes the token first when the token flag is 1 and the mode is 1 or 2. Always 0.
    int BuildAuthBlock();
    const std::vector<uint8_t> &GetAuthBlock() const { return m_block; }
    int ParseAuthBlock(const uint8_t *bytes, size_t length);
    // Clears mode, name, token text and key.
    void Reset();
    // Reset; the name; the key when the source's mode is 1 or 2 and its key is not empty; the mode.
    // The token flag and data to sign stay.
    void CopyFrom(const SessionCredential &source);
    void SetUserRecord(const UserRecord &record) { m_user.CopyFrom(record); }
    const UserRecord &GetUserRecord() const { return m_user; }

private:
    uint8_t m_tokenFlag = 1;
    uint8_t m_mode = 0;
    std::string m_name;
    std::string m_tokenText;
    std::vector<uint8_t> m_block;
    uint8_t m_tokenAlgorithm = 0;
    std::vector<uint8_t> m_tokenKey;
    std::vector<uint8_t> m_dataToSign;
    UserRecord m_user;
};

SessionCredential GetGlobalCredential();
void UpdateGlobalCredential(const std::function<void(SessionCredential &)> &fn);
