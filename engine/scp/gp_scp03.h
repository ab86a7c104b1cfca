#pragma once
// GPSCP03: the GlobalPlatform Secure Channel Protocol '03' (AES keys of 16, 24 or 32 bytes):
// session keys by the AES-CMAC counter-mode key derivation (NIST SP 800-108), the optional check
// of a pseudo-random card challenge, card and host cryptograms, EXTERNAL AUTHENTICATE, C-MAC with
// a 16-byte MAC chaining value and C-ENC with an encryption counter.
//
// Use: Reset; SetStaticKeys; SetAid (the selected security domain, for the pseudo-random card
// challenge); BuildInitializeUpdate with 8 random bytes; OpenChannel with the card's answer and
// the level; then WrapApdu for each later command. The MAC chaining value carries from EXTERNAL
// AUTHENTICATE into every wrapped command; the encryption counter starts at 1 after opening and
// rises with each command wrapped at level 3.
//
// Traces go to the Output pane's Console; key values in them are masked unless [System]
// ShowKeysInTrace is 1 or SetAlwaysShowKeys(true) was called (the calculator).
//
// One thread at a time per object. Key material is wiped when the object is destroyed.

#include "engine/scp/security_channel.h"

#include <cstdint>
#include <memory>

class AES;
class AES_CMAC;
class Apdu;

class GPSCP03 : public GPSecureChannel
{
public:
    static constexpr uint32_t kMaxKeyLength = 32;
    static constexpr uint32_t kMaxAidLength = 100;
    // Bytes of the INITIALIZE UPDATE response (status word not included): 29 without, 32 with
    // the sequence counter that a card using a pseudo-random challenge appends.
    static constexpr uint32_t kInitUpdateResponseLength = 32;
    static constexpr uint32_t kInitUpdateResponseMinLength = 29;

    // Derivation constants.
    static constexpr uint8_t kDeriveCardCryptogram = 0x00;
    static constexpr uint8_t kDeriveHostCryptogram = 0x01;
    static constexpr uint8_t kDeriveCardChallenge = 0x02;
    static constexpr uint8_t kDeriveSessionEnc = 0x04;
    static constexpr uint8_t kDeriveSessionMac = 0x06;
    static constexpr uint8_t kDeriveSessionRmac = 0x07;

    // Results besides 0 and 1.
    static constexpr int kMismatch = 3;    // card challenge or card cryptogram
    static constexpr int kFormatError = 4; // UnwrapApdu

    // Level 0, MAC chaining value and encryption counter zero, check-challenge flag 1, no keys
    // (key length 16, all zero), no AID.
    GPSCP03();
    ~GPSCP03() override;
    GPSCP03(const GPSCP03 &) = default;
    GPSCP03 &operator=(const GPSCP03 &) = default;

    // state 0, level 0, MAC chaining value and encryption counter zero; keys, AID and the
    // check-challenge flag are kept.
    void Reset();

    // Copies keyLength bytes of each key; keyLength must be 16, 24 or 32 (0, else 1 and nothing
    // changes).
    int SetStaticKeys(const uint8_t *enc, const uint8_t *mac, const uint8_t *dek,
                      uint32_t keyLength);
    uint32_t GetKeyLength() const { return m_keyLength; }
    // Keeps the AID (0, or 1 and nothing changes when above 100 bytes). At most 29 bytes fit the
    // pseudo-random challenge's derivation data.
    int SetAid(const uint8_t *aid, uint32_t length);
    // AID := the bytes of the whole hex text, length := text length / 2 (0, or 1 and nothing
    // changes when above 100 bytes).
    int SetAidHex(const char *hex);
    const uint8_t *GetAid() const { return m_aid; }
    uint32_t GetAidLength() const { return m_aidLength; }
    // 1 (default): a pseudo-random card challenge (bit 10 of the i parameter) is checked.
    void SetCheckChallenge(uint8_t flag) { m_checkChallenge = flag; }

    // Takes the card's INITIALIZE UPDATE response (responseLength bytes, status word excluded; at
    // most 32 used) and the security level (other than 0, 1, 3 taken as 0): checks the card
    // challenge, derives the session keys, checks the card cryptogram and builds EXTERNAL
    // AUTHENTICATE (84 82 level 00 10, host cryptogram, C-MAC; 21 bytes) into out; the encryption
    // counter becomes 1.
    // 0 success; 3 the card challenge or cryptogram did not match (out untouched); 1 another
    // failure, among them a response shorter than 29 bytes, or shorter than 32 when a
    // pseudo-random challenge is to be checked (logged, nothing read).
    int OpenChannel(uint32_t level, const uint8_t *response, uint32_t responseLength, Apdu &out);

    int WrapApdu(Apdu &command) override;

    // UnwrapApdu (GPSecureChannel) deciphers at level 3 under the current encryption counter
    // (a command without data is not deciphered). EncryptWithDek's pad modes are 0 to 4 over
    // 16-byte blocks (3 and 4 alike), enciphered by AES-CBC under the static DEK with a zero IV.
    int GetScpNumber() const override { return 3; }

    // 16 bytes each.
    void SetMacChainingValue(const uint8_t value[16]);
    const uint8_t *GetMacChainingValue() const { return m_macChainingValue; }
    void SetEncryptionCounter(const uint8_t counter[16]);
    const uint8_t *GetEncryptionCounter() const { return m_encryptionCounter; }
    // GetKeyLength() bytes each.
    const uint8_t *GetSessionEncKey() const { return m_sessionEnc; }
    const uint8_t *GetSessionMacKey() const { return m_sessionMac; }
    const uint8_t *GetSessionRmacKey() const { return m_sessionRmac; }

    // --- Inner steps. They work on the response and host challenge already kept. ---

    // out := the first keyLength (16, 24 or 32) bytes of the derivation blocks for constant c with
    // the context host challenge || card challenge; 0, or 1 for another key length.
    int DeriveKey(const uint8_t *key, uint32_t keyLength, uint8_t c, uint8_t *out) const;
    // S-ENC, S-MAC, S-RMAC; 0, or 1 when a derivation fails.
    int DeriveSessionKeys();
    // out (8) := the pseudo-random card challenge from the sequence counter and the AID under the
    // static ENC key; 0, or 1 when the AID is too long for the derivation data.
    int ComputePseudoRandomChallenge(uint8_t out[8]) const;
    // 0 when there is nothing to check or the challenge matches; 3 mismatch; 1 the AID is too long.
    int CheckCardChallenge();
    void ComputeCardCryptogram(uint8_t out[8]) const;
    // 0 when the computed card cryptogram equals response bytes 21-28 (constant-time), else 3.
    int CheckCardCryptogram();
    void ComputeHostCryptogram();
    // tag := AES-CMAC under S-MAC of the chaining value followed by the data; chaining value :=
    // tag; mac := its first 8 bytes. 0.
    int ComputeCMac(const uint8_t *data, uint32_t length, uint8_t mac[8]) override;
    // IV := AES(S-ENC, counter); AES-CBC under S-ENC, 0x80 always appended. out needs length + 16
    // bytes. The counter is not changed. 0.
    int EncryptData(const uint8_t *data, uint32_t length, uint8_t *out, uint32_t *outLength) const;
    // The same IV; AES-CBC decryption of the whole 16-byte blocks with the 0x80 padding removed.
    // out needs length bytes. 0, or 1 for an empty input.
    int DecryptData(const uint8_t *data, uint32_t length, uint8_t *out, uint32_t *outLength) const;
    // Adds 1 to the 16-byte big-endian counter.
    void IncrementEncryptionCounter();

protected:
    int DecipherCommandData(const uint8_t *data, uint32_t length, uint8_t *out,
                            uint32_t *outLength) override;
    int EncipherDekBlocks(const uint8_t *blocks, uint32_t length, uint8_t *out,
                          int *outLength) const override;

private:
    void LogKey(const char *label, const uint8_t *key) const;
    // out (16) := host challenge || card challenge, the context of every derivation.
    void DerivationContext(uint8_t out[16]) const;
    // out (8) := the first 8 bytes of the derivation block for constant c under S-MAC.
    void SessionCryptogram(uint8_t c, uint8_t out[8]) const;
    // AES-CBC under S-ENC (decrypt 0 or 1, 0x80 padding added or removed) with the IV
    // AES(S-ENC, counter); 0, or 1 when the cipher fails.
    int CounterCbc(int decrypt, const uint8_t *data, uint32_t length, uint8_t *out,
                   uint32_t *outLength) const;
    // The ciphers under S-ENC and S-MAC, expanded once per session (on first use after the
    // session keys or the key length changed).
    const AES &SessionEncCipher() const;
    const AES_CMAC &SessionMacCipher() const;
    void DropSessionCiphers();

    uint8_t m_aid[kMaxAidLength] = {};
    uint32_t m_aidLength = 0;
    uint32_t m_keyLength = 16;
    uint8_t m_staticEnc[kMaxKeyLength] = {};
    uint8_t m_staticMac[kMaxKeyLength] = {};
    uint8_t m_staticDek[kMaxKeyLength] = {};
    uint8_t m_sessionEnc[kMaxKeyLength] = {};
    uint8_t m_sessionMac[kMaxKeyLength] = {};
    uint8_t m_sessionRmac[kMaxKeyLength] = {};
    uint8_t m_macChainingValue[16] = {};
    uint8_t m_encryptionCounter[16] = {};
    uint8_t m_checkChallenge = 1;
    // Immutable once built, so copies of the channel may share them.
    mutable std::shared_ptr<const AES> m_sessionEncCipher;
    mutable std::shared_ptr<const AES_CMAC> m_sessionMacCipher;
};
