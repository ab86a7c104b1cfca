#pragma once
// SecurityChannel: the secure channel through which the command builder passes every command that
// needs protection, and with which the key commands encipher key values under the session's
// data-encryption key. GPSCP02 (engine/scp/gp_scp02.h) and GPSCP03 (engine/scp/gp_scp03.h)
// implement it.
//
// A channel object holds one session's state (keys, MAC chaining) and is used by one thread at a
// time; its owner keeps card operations, views and the shell from using it together.
//
// GPSecureChannel holds what the two GlobalPlatform channels share: the INITIALIZE UPDATE
// exchange, the kept response and cryptograms, unwrapping, the DEK padding and the trace helpers.

#include <cstdint>

class Apdu;

class SecurityChannel
{
public:
    // Security levels: no secure messaging, C-MAC, C-MAC and C-ENC. A channel treats any other
    // value given to its opening as kLevelNone.
    static constexpr uint32_t kLevelNone = 0;
    static constexpr uint32_t kLevelMac = 1;
    static constexpr uint32_t kLevelMacEnc = 3;

    virtual ~SecurityChannel() = default;

    // Secures a plain command (CLA INS P1 P2 Lc data, at least 5 bytes, no Le) in place at the
    // channel's current level, moving the MAC chaining on. 0, or 1 when the command is too short,
    // would not fit 255 bytes once secured, or a MAC or encipherment step fails (the command is
    // then left as it was).
    virtual int WrapApdu(Apdu &command) = 0;

    // Pads length bytes of data to the cipher's block multiple as padMode says and enciphers them
    // under the channel's data-encryption key (GPSCP02: S-DEK, 3DES ECB, pad modes 0 to 3; GPSCP03:
    // static DEK, AES-CBC zero IV, pad modes 0 to 4). out receives the padded length, which is
    // stored in *outLength. Returns 0; 1 (nothing written, *outLength := 0) for an unknown pad mode
    // or when the padded length is above outCapacity.
    virtual int EncryptWithDek(const uint8_t *data, uint32_t length, uint32_t padMode, uint8_t *out,
                               uint32_t outCapacity, uint32_t *outLength) const = 0;

    // Copies bytes 0-11 of the last INITIALIZE UPDATE response (key diversification data, key
    // version, SCP identifier) into out; returns 0.
    virtual int GetDiversificationData(uint8_t out[12]) const = 0;

    // 2 for SCP02, 3 for SCP03.
    virtual int GetScpNumber() const = 0;

    // state := 0, security level := 0.
    void Reset()
    {
        m_state = 0;
        m_securityLevel = kLevelNone;
    }
    uint32_t GetSecurityLevel() const { return m_securityLevel; }
    // The state word belongs to the command shell (1 after INITIALIZE UPDATE, 2 after EXTERNAL
    // AUTHENTICATE); the channel itself never reads it.
    void SetState(uint32_t state) { m_state = state; }
    uint32_t GetState() const { return m_state; }

protected:
    SecurityChannel() = default;
    SecurityChannel(const SecurityChannel &) = default;
    SecurityChannel &operator=(const SecurityChannel &) = default;

    uint32_t m_state = 0;
    uint32_t m_securityLevel = kLevelNone;
};

class GPSecureChannel : public SecurityChannel
{
public:
    // Bytes of the INITIALIZE UPDATE response that either channel keeps at the most.
    static constexpr uint32_t kMaxInitUpdateResponseLength = 32;
    // UnwrapApdu's result for a command that is not in secured form.
    static constexpr int kFormatError = 4;

    ~GPSecureChannel() override = default;

    // true: key values are always printed in this object's trace (the calculator's channel);
    // false (default): they follow [System] ShowKeysInTrace.
    void SetAlwaysShowKeys(bool show) { m_alwaysShowKeys = show; }

    // out := 80 50 kv 00 08 and the 8-byte host challenge (13 bytes); keeps the challenge;
    // returns 0.
    int BuildInitializeUpdate(uint8_t keyVersion, const uint8_t hostChallenge[8], Apdu &out);

    // Turns a secured command back into its plain form in place (CLA bit 04 cleared, MAC dropped,
    // data deciphered at level 3) without checking its MAC; neither the MAC chaining value nor an
    // encryption counter changes. 0; 4 on a format error (logged; the command is left as it was);
    // 1 when deciphering fails.
    int UnwrapApdu(Apdu &command);

    // Pads as padMode says (0 and 1 zeros up to the next block multiple, an aligned length
    // staying; 2 0x80 and zeros only when unaligned; from 3 up to the channel's last mode always
    // 0x80 and zeros) and enciphers the blocks under the channel's data-encryption key.
    int EncryptWithDek(const uint8_t *data, uint32_t length, uint32_t padMode, uint8_t *out,
                       uint32_t outCapacity, uint32_t *outLength) const override;
    int GetDiversificationData(uint8_t out[12]) const override;

    // Byte 10 of the INITIALIZE UPDATE response.
    uint8_t GetKeyVersion() const { return m_initUpdateResponse[10]; }
    // 8 bytes each, valid after OpenChannel reached them.
    const uint8_t *GetCardCryptogram() const { return m_cardCryptogram; }
    const uint8_t *GetHostCryptogram() const { return m_hostCryptogram; }

    // mac := the channel's C-MAC of the data, moving the MAC chaining on; 0, or 1 when a step
    // fails.
    virtual int ComputeCMac(const uint8_t *data, uint32_t length, uint8_t mac[8]) = 0;

protected:
    // blockSize: the cipher's block (8 or 16); lastPadMode: the highest pad mode EncryptWithDek
    // takes.
    GPSecureChannel(uint32_t blockSize, uint32_t lastPadMode)
        : m_blockSize(blockSize), m_lastPadMode(lastPadMode)
    {
    }
    GPSecureChannel(const GPSecureChannel &) = default;
    GPSecureChannel &operator=(const GPSecureChannel &) = default;

    // Deciphers the data of a secured command (length a multiple of the block, possibly 0) and
    // removes its 0x80 padding into out (length bytes); 0 or non-zero.
    virtual int DecipherCommandData(const uint8_t *data, uint32_t length, uint8_t *out,
                                    uint32_t *outLength) = 0;
    // Enciphers length bytes (a block multiple above 0) under the data-encryption key; 0 or
    // non-zero.
    virtual int EncipherDekBlocks(const uint8_t *blocks, uint32_t length, uint8_t *out,
                                  int *outLength) const = 0;

    // Levels 1 and 3 as they are, any other as 0.
    static uint32_t NormalizeLevel(uint32_t level);
    static bool IsSecuredLevel(uint32_t level);
    // Length of length bytes with 0x80 always appended and zeros up to the next block multiple.
    uint32_t AlwaysPaddedLength(uint32_t length) const
    {
        return (length / m_blockSize + 1) * m_blockSize;
    }

    // For a command to be secured: false when its secured form (Lc plainLc + 8, securedLength bytes
    // in all) would not fit; else traces the plain command and returns true.
    static bool FitsSecured(const Apdu &command, uint32_t plainLc, uint32_t securedLength);

    // Trace: an empty line, the title and the separator line.
    static void LogHeading(const char *title);
    // Trace: the separator line (84 hyphens and an empty line).
    static void LogSeparator();
    // Trace: label and the key's hex, or asterisks (see SetAlwaysShowKeys).
    void LogKey(const char *label, const uint8_t *key, uint32_t length) const;
    // Traces the calculated and the received 8 bytes, then the correct or incorrect line; true
    // when they are equal (constant-time compare).
    static bool CompareTraced(const char *calculatedLabel, const uint8_t *calculated,
                              const char *receivedLabel, const uint8_t *received,
                              const char *correctLine, const char *incorrectLine);
    // out := 84 82 level 00 10, the host cryptogram and its C-MAC (21 bytes); 0, or 1 when the
    // MAC fails (out untouched).
    int BuildExternalAuthenticate(Apdu &out);

    uint8_t m_initUpdateResponse[kMaxInitUpdateResponseLength] = {};
    uint8_t m_hostChallenge[8] = {};
    uint8_t m_cardCryptogram[8] = {};
    uint8_t m_hostCryptogram[8] = {};
    bool m_alwaysShowKeys = false;

private:
    uint32_t m_blockSize;
    uint32_t m_lastPadMode;
};
