#pragma once
// SecurityChannel: the secure channel through which the command builder passes every command that
// needs protection, and with which the key commands encipher key values under the session's
// data-encryption key. GPSCP02 (engine/gp_scp02.h) and GPSCP03 (engine/gp_scp03.h) implement it.
//
// A channel object holds one session's state (keys, MAC chaining) and is used by one thread at a
// time; its owner keeps card operations, views and the shell from using it together.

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
