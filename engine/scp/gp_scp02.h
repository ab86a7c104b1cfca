#pragma once
// GPSCP02: the GlobalPlatform Secure Channel Protocol '02' (two-key triple DES): optional
// diversification of the card's static keys from a base key (CPG202, CPG212), session keys from
// the sequence counter, card and host cryptograms, EXTERNAL AUTHENTICATE, C-MAC with MAC chaining
// (ICV encryption for the i=15 and i=55 variants) and C-ENC of the command data.
//
// Use: Reset; SetBaseKey or SetStaticKeys; SetIcvEncryption for the card's variant;
// BuildInitializeUpdate with 8 random bytes; OpenChannel with the card's answer and the level;
// then WrapApdu for every later command of the session. The session ends with Reset or the next
// OpenChannel.
//
// Every step of key derivation and checking is written to the Output pane's Console as the user's
// calculation record. Key values in it are masked unless [System] ShowKeysInTrace is 1 or
// SetAlwaysShowKeys(true) was called (the calculator).
//
// One thread at a time per object. Key material is wiped when the object is destroyed or reset.

#include "crypto/des.h"
#include "engine/scp/security_channel.h"

#include <cstdint>

class Apdu;

class GPSCP02 : public GPSecureChannel
{
public:
    static constexpr uint32_t kKeyLength = 16;
    // Bytes of the INITIALIZE UPDATE response (status word not included) that OpenChannel reads.
    static constexpr uint32_t kInitUpdateResponseLength = 28;

    // Diversification modes of SetBaseKey.
    static constexpr uint32_t kDiversifyNone = 0;
    static constexpr uint32_t kDiversifyCpg202 = 1;
    static constexpr uint32_t kDiversifyCpg212 = 2;

    // Results of OpenChannel, UnwrapApdu and DecryptData besides 0 and 1.
    static constexpr int kCryptogramMismatch = 3;
    static constexpr int kFormatError = 4;
    static constexpr int kDecipherFailed = 5;

    // As after Reset.
    GPSCP02();
    ~GPSCP02() override;
    GPSCP02(const GPSCP02 &) = default;
    GPSCP02 &operator=(const GPSCP02 &) = default;

    // state 0, level 0, explicit-keys flag 0, diversification mode 0, ICV zero, ICV encryption on,
    // base key := the default DES card key ([System] DefaultDesKey). Static and session keys are
    // wiped. Call before each opening so that the ICV is zero for EXTERNAL AUTHENTICATE.
    void Reset();

    // The card keys will be derived from this 16-byte base key with the given mode (0 none, 1
    // CPG202, 2 CPG212; any other value is taken as 0).
    void SetBaseKey(const uint8_t baseKey[16], uint32_t mode);
    // The card keys are these three 16-byte keys (no derivation).
    void SetStaticKeys(const uint8_t enc[16], const uint8_t mac[16], const uint8_t dek[16]);

    // Whether each C-MAC is single-DES enciphered under S-MAC's first half before it chains into
    // the next command (the i=15 and i=55 variants, protocols 3 and 4 of the settings); off for
    // i=05 (protocol 2), where the plain C-MAC chains. On after construction and Reset.
    void SetIcvEncryption(bool encrypt) { m_icvEncryption = encrypt; }
    bool GetIcvEncryption() const { return m_icvEncryption; }

    // Takes the card's INITIALIZE UPDATE response (responseLength bytes, status word excluded; the
    // first 28 are used) and the security level (other than 0, 1, 3 taken as 0): derives the keys,
    // checks the card cryptogram and builds EXTERNAL AUTHENTICATE (84 82 level 00 10, host
    // cryptogram, C-MAC; 21 bytes) into out.
    // 0 success; 3 the card cryptogram did not match (out untouched); 1 another failure, among
    // them a response shorter than 28 bytes (logged, nothing read).
    int OpenChannel(uint32_t level, const uint8_t *response, uint32_t responseLength, Apdu &out);

    int WrapApdu(Apdu &command) override;

    // UnwrapApdu (GPSecureChannel) leaves the ICV as it is. EncryptWithDek's pad modes are 0 to 3
    // over 8-byte blocks, enciphered by 3DES ECB under S-DEK.
    int GetScpNumber() const override { return 2; }

    // The ICV (8 bytes): the chaining value the next C-MAC starts from.
    void SetIcv(const uint8_t icv[8]);
    const uint8_t *GetIcv() const { return m_icv; }
    // 16 bytes each.
    const uint8_t *GetSessionEncKey() const { return m_sessionEnc; }
    const uint8_t *GetSessionMacKey() const { return m_sessionMac; }
    const uint8_t *GetSessionDekKey() const { return m_sessionDek; }
    // 16 bytes each: the card's static keys as given or derived.
    const uint8_t *GetCardEncKey() const { return m_cardEnc; }
    const uint8_t *GetCardMacKey() const { return m_cardMac; }
    const uint8_t *GetCardDekKey() const { return m_cardDek; }

    // --- Inner steps of OpenChannel and WrapApdu, each with its own trace. They work on the
    // response and host challenge already kept. ---

    // Card static keys from the base key by the diversification mode.
    void DiversifyCardKeys();
    // S-ENC, S-MAC, S-DEK from the static keys and the sequence counter; 0, or 1 when a cipher
    // step fails.
    int DeriveSessionKeys();
    // 0 when the computed card cryptogram equals response bytes 20-27 (constant-time compare),
    // else 3.
    int CheckCardCryptogram();
    void ComputeHostCryptogram();
    // mac := retail MAC of the data under S-MAC with the ICV as IV; at levels 1 and 3 the MAC (or
    // its encipherment, see SetIcvEncryption) becomes the new ICV. 0, or 1 when a step fails.
    int ComputeCMac(const uint8_t *data, uint32_t length, uint8_t mac[8]) override;
    // 0x80 and zeros to the next multiple of 8 (a whole block when aligned), then 3DES CBC under
    // S-ENC with a zero IV. At most 255 bytes of data; out needs length + 8 bytes. 0, or 1 when
    // the data are too long.
    int EncryptData(const uint8_t *data, uint32_t length, uint8_t *out, uint32_t *outLength);
    // 3DES CBC decryption under S-ENC, zero IV; *outLength := the position of the last 0x80 found
    // scanning back to index 1 (0 when none). out needs length bytes. 0, or 5 (logged) for an
    // empty input or a length that is not a multiple of 8.
    int DecryptData(const uint8_t *data, uint32_t length, uint8_t *out, uint32_t *outLength);

protected:
    int DecipherCommandData(const uint8_t *data, uint32_t length, uint8_t *out,
                            uint32_t *outLength) override;
    int EncipherDekBlocks(const uint8_t *blocks, uint32_t length, uint8_t *out,
                          int *outLength) const override;

private:
    void LogKey(const char *label, const uint8_t key[16]) const;
    void WipeKeys();

    uint32_t m_explicitKeys = 0;
    uint32_t m_diversificationMode = kDiversifyNone;
    uint8_t m_baseKey[16] = {};
    uint8_t m_cardEnc[16] = {};
    uint8_t m_cardMac[16] = {};
    uint8_t m_cardDek[16] = {};
    uint8_t m_sessionEnc[16] = {};
    uint8_t m_sessionMac[16] = {};
    uint8_t m_sessionDek[16] = {};
    uint8_t m_icv[8] = {};
    // Round keys of the session keys, computed when the session keys are derived and kept for the
    // session; each use checks that its schedule still belongs to the session key.
    mutable DesKey m_sessionEncSchedule;
    mutable DesKey m_sessionMacSchedule;
    mutable DesKey m_sessionDekSchedule;
    bool m_icvEncryption = true;
};
