#pragma once
// The card side of the GlobalPlatform secure channels SCP02 (i = 05, 15, 55) and SCP03
// (i = 00, 10, 70): answers INITIALIZE UPDATE, checks EXTERNAL AUTHENTICATE, verifies and strips
// the C-MAC (and C-DEC) of every later command and adds R-MAC / R-ENC to the answers where the
// security level asks for them. Status words are returned as 16-bit values (0x9000 success).
// One object per card; used by one thread at a time.

#include "platform/vcard/card_crypto.h"

#include <cstdint>
#include <span>
#include <vector>

namespace vcard {

// Security level bits of EXTERNAL AUTHENTICATE P1.
constexpr uint8_t kLevelCMac = 0x01;
constexpr uint8_t kLevelCDec = 0x02;
constexpr uint8_t kLevelRMac = 0x10;
constexpr uint8_t kLevelREnc = 0x20;

struct ChannelKeys
{
    uint8_t version = 0;
    Bytes enc, mac, dek;
};

class CardSecureChannel
{
public:
    enum class Phase { Closed, Initialized, Open };

    CardSecureChannel() = default;
    ~CardSecureChannel() { Close(); }
    CardSecureChannel(const CardSecureChannel &) = delete;
    CardSecureChannel &operator=(const CardSecureChannel &) = delete;

    // INITIALIZE UPDATE for SCP02. cardChallenge: 6 bytes for a random challenge (ignored when
    // i bit 0x40 asks for the pseudo-random one, computed from the sequence counter and aid).
    // Returns the 28-byte answer (status word excluded).
    Bytes BeginScp02(const ChannelKeys &keys, std::span<const uint8_t> kdd, uint8_t i,
                     uint16_t counter, std::span<const uint8_t> hostChallenge,
                     std::span<const uint8_t> cardChallenge, std::span<const uint8_t> aid,
                     bool wrongCryptogram);
    // INITIALIZE UPDATE for SCP03; cardChallenge 8 bytes for i bit 0x10 clear. Returns 29 bytes
    // (random challenge) or 32 bytes (pseudo-random, with the 3-byte counter).
    Bytes BeginScp03(const ChannelKeys &keys, std::span<const uint8_t> kdd, uint8_t i,
                     uint32_t counter, std::span<const uint8_t> hostChallenge,
                     std::span<const uint8_t> cardChallenge, std::span<const uint8_t> aid,
                     bool wrongCryptogram);

    // The whole EXTERNAL AUTHENTICATE command (CLA 84). 0x9000 opens the session; 0x6300 a wrong
    // host cryptogram, 0x6982 a wrong MAC, 0x6A86 an unsupported level, 0x6700 a bad length,
    // 0x6985 no INITIALIZE UPDATE before. Any failure closes the channel.
    uint16_t ExternalAuthenticate(std::span<const uint8_t> command);

    // A command with the secure messaging bit set, within an open session: verifies the C-MAC,
    // deciphers the data at C-DEC and gives the plain command (CLA bit 04 cleared, Lc the plain
    // length and no Lc when no data remain, Le kept when it was present). 0x9000, or 0x6982 (the
    // channel is then closed).
    uint16_t UnwrapCommand(std::span<const uint8_t> command, Bytes &plain);
    // Called for every command that passed through UnwrapCommand (and for plain commands at
    // level 0): adds R-ENC and R-MAC to the answer as the level asks. sw is the status word. Under
    // SCP03 an answer whose status word reports an error (anything but 9000, 61xx, 62xx, 63xx)
    // is the status word alone.
    Bytes WrapResponse(std::span<const uint8_t> plainCommand, std::span<const uint8_t> data,
                       uint16_t sw);

    // Deciphers key data of PUT KEY: SCP02 3DES-ECB under the session DEK, SCP03 AES-CBC (zero
    // IV) under the static DEK. Empty on a bad length.
    Bytes DecipherKeyData(std::span<const uint8_t> data) const;

    void Close();
    Phase GetPhase() const { return m_phase; }
    uint8_t GetScp() const { return m_scp; }
    uint8_t GetLevel() const { return m_level; }
    uint8_t GetKeyVersion() const { return m_keyVersion; }

private:
    Bytes Scp03Kdf(std::span<const uint8_t> key, uint8_t constant, size_t bytes,
                   std::span<const uint8_t> context) const;
    Bytes Scp02SessionKey(std::span<const uint8_t> key, uint8_t c1, uint8_t c2) const;

    Phase m_phase = Phase::Closed;
    uint8_t m_scp = 0;
    uint8_t m_i = 0;
    uint8_t m_level = 0;
    uint8_t m_keyVersion = 0;
    Bytes m_hostChallenge, m_cardChallenge, m_counter; // counter: SCP02 2 bytes, SCP03 3 bytes
    Bytes m_staticDek;
    Bytes m_sEnc, m_sMac, m_sRmac, m_sDek;
    Bytes m_icv;        // SCP02: last C-MAC (8); SCP03: MAC chaining value (16)
    Bytes m_rIcv;       // SCP02 R-MAC chaining value
    Bytes m_encCounter; // SCP03, 16 bytes
    bool m_commandCounted = false;
};

} // namespace vcard
