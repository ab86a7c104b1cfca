/*
 * Runs the host side of an SCP03 session: it derives session keys from the static keys, proves
 * both sides hold them, then secures commands. OpenChannel drives the opening, and each step reads
 * the stored card response and the host challenge kept by BuildInitializeUpdate. Afterwards
 * WrapApdu enciphers and MACs commands, using the two pieces of state that must stay in step with
 * the card: the MAC chaining value and the encryption counter. Reset has to come before a new
 * opening, because OpenChannel sets the counter but leaves the chaining value as it finds it.
 */
#include "engine/scp/gp_scp03.h"

#include "crypto/aes.h"
#include "crypto/aes_cmac.h"
#include "engine/apdu/apdu.h"
#include "engine/settings/system_settings.h"
#include "util/hex.h"
#include "util/log.h"
#include "util/secure.h"

#include <cstring>
#include <vector>

namespace {

// Only the DEK encipherment starts from this IV; command data gets its IV from the encryption
// counter instead.
constexpr uint8_t kZeroIv[16] = {};
constexpr uint8_t kClaSecureMessaging = 0x04;
// Label, constant, separation indicator, L and counter of the derivation data.
constexpr uint32_t kDerivationHeaderLength = 16;
// The pseudo-random challenge's derivation data (header, sequence counter, AID) must fit this.
constexpr uint32_t kMaxChallengeDerivationLength = 48;

// Guards both SetStaticKeys and DeriveKey, so the 32-byte key and block buffers cannot be overrun
// by a key length.
bool IsKeyLength(uint32_t length)
{
    return length == 16 || length == 24 || length == 32;
}

// Fills the 16-byte header of the derivation data: eleven zero bytes, c, 00, L (bits, big-endian),
// the block counter.
void DerivationHeader(uint8_t *out, uint8_t c, uint32_t lengthBits, uint8_t counter)
{
    std::memset(out, 0, 11);
    out[11] = c;
    out[12] = 0x00;
    // L takes two bytes because a 32-byte key needs them: 256 bits is 01 00, while 192 bits is 00
    // C0 and 128 bits is 00 80.
    out[13] = static_cast<uint8_t>(lengthBits >> 8);
    out[14] = static_cast<uint8_t>(lengthBits);
    out[15] = counter;
}

} // namespace

// 16 is the cipher block size and 4 the highest pad mode that EncryptWithDek accepts.
GPSCP03::GPSCP03() : GPSecureChannel(16, 4)
{
}

GPSCP03::~GPSCP03()
{
    // SecureWipe is used rather than memset because a compiler may drop plain stores to memory
    // that is about to go away.
    SecureWipe(m_staticEnc, sizeof m_staticEnc);
    SecureWipe(m_staticMac, sizeof m_staticMac);
    SecureWipe(m_staticDek, sizeof m_staticDek);
    SecureWipe(m_sessionEnc, sizeof m_sessionEnc);
    SecureWipe(m_sessionMac, sizeof m_sessionMac);
    SecureWipe(m_sessionRmac, sizeof m_sessionRmac);
}

// Builds the cipher on first use and keeps it. The cache is a mutable member, so even const
// methods such as EncryptData write to the object and must not run concurrently on it.
const AES &GPSCP03::SessionEncCipher() const
{
    if (!m_sessionEncCipher)
        m_sessionEncCipher =
            std::make_shared<const AES>(m_sessionEnc, static_cast<int>(m_keyLength));
    return *m_sessionEncCipher;
}

const AES_CMAC &GPSCP03::SessionMacCipher() const
{
    if (!m_sessionMacCipher)
        m_sessionMacCipher =
            std::make_shared<const AES_CMAC>(m_sessionMac, static_cast<int>(m_keyLength));
    return *m_sessionMacCipher;
}

// Must run whenever the session keys or m_keyLength change; otherwise the cached ciphers would go
// on working with the previous key.
void GPSCP03::DropSessionCiphers()
{
    m_sessionEncCipher.reset();
    m_sessionMacCipher.reset();
}

// The zeroed chaining value is what the MAC of the next EXTERNAL AUTHENTICATE starts from. Session
// keys and their cached ciphers stay until DeriveSessionKeys replaces them.
void GPSCP03::Reset()
{
    SecurityChannel::Reset();
    std::memset(m_macChainingValue, 0, sizeof m_macChainingValue);
    std::memset(m_encryptionCounter, 0, sizeof m_encryptionCounter);
}

int GPSCP03::SetStaticKeys(const uint8_t *enc, const uint8_t *mac, const uint8_t *dek,
                           uint32_t keyLength)
{
    // Everything is checked before the first copy, so a refused call cannot leave a mix of old and
    // new keys.
    if (!IsKeyLength(keyLength) || enc == nullptr || mac == nullptr || dek == nullptr)
        return 1;
    std::memcpy(m_staticEnc, enc, keyLength);
    std::memcpy(m_staticMac, mac, keyLength);
    std::memcpy(m_staticDek, dek, keyLength);
    // When a shorter key replaces a longer one, the old tail stays in the arrays, but readers take
    // only m_keyLength bytes.
    m_keyLength = keyLength;
    DropSessionCiphers();
    return 0;
}

int GPSCP03::SetAid(const uint8_t *aid, uint32_t length)
{
    if (length > kMaxAidLength || (length > 0 && aid == nullptr))
        return 1;
    // Length 0 with a null pointer is a valid way to clear the AID, and memcpy must not be given a
    // null pointer even for zero bytes.
    if (length > 0)
        std::memcpy(m_aid, aid, length);
    m_aidLength = length;
    return 0;
}

int GPSCP03::SetAidHex(const char *hex)
{
    const size_t digits = hex == nullptr ? 0 : std::strlen(hex);
    // Rounds up so that a lone last digit counts as a byte: 200 digits pass, 201 make 101 and are
    // refused. The stored length below counts whole pairs only, so 5 digits give 2.
    if ((digits + 1) / 2 > kMaxAidLength)
        return 1;
    HexToBytes(hex, static_cast<int>(digits), m_aid);
    m_aidLength = static_cast<uint32_t>(digits / 2);
    return 0;
}

void GPSCP03::SetMacChainingValue(const uint8_t value[16])
{
    std::memcpy(m_macChainingValue, value, sizeof m_macChainingValue);
}

void GPSCP03::SetEncryptionCounter(const uint8_t counter[16])
{
    std::memcpy(m_encryptionCounter, counter, sizeof m_encryptionCounter);
}

void GPSCP03::IncrementEncryptionCounter()
{
    IncrementCounter(m_encryptionCounter, sizeof m_encryptionCounter);
}

void GPSCP03::LogKey(const char *label, const uint8_t *key) const
{
    GPSecureChannel::LogKey(label, key, m_keyLength);
}

int GPSCP03::OpenChannel(uint32_t level, const uint8_t *response, uint32_t responseLength,
                         Apdu &out)
{
    // Set before anything is built, because BuildExternalAuthenticate sends this level to the card
    // as P1.
    m_securityLevel = NormalizeLevel(level);

    // The sequence counter (bytes 29-31) is read only for a pseudo-random challenge that is
    // checked; without it the card's answer may end after the cryptogram.
    const bool needsCounter = response != nullptr && responseLength > 12 && m_checkChallenge != 0 &&
                              (response[12] & 0x10) != 0;
    // For example, a 29-byte answer whose byte 12 is 00 is accepted, but with byte 12 equal to 10
    // and checking switched on it needs 32 bytes and is refused.
    const uint32_t needed = needsCounter ? kInitUpdateResponseLength : kInitUpdateResponseMinLength;
    if (response == nullptr || responseLength < needed) {
        OutputLog("Initialize Update Response Data incorrect!\r\n");
        return 1;
    }
    const uint32_t kept =
        responseLength < kInitUpdateResponseLength ? responseLength : kInitUpdateResponseLength;
    // Clearing first keeps bytes 29-31 of an earlier response from surviving when this one is
    // shorter.
    std::memset(m_initUpdateResponse, 0, sizeof m_initUpdateResponse);
    std::memcpy(m_initUpdateResponse, response, kept);

    // This can run before the session keys exist because it needs only the static ENC key, the
    // response and the AID.
    const int challenge = CheckCardChallenge();
    if (challenge != 0)
        return challenge;
    const int derived = DeriveSessionKeys();
    if (derived != 0) {
        OutputLog("Disperse session key fail\r\n");
        return derived;
    }
    // Nothing has been written to out yet, so a card that fails this check never gets a host
    // cryptogram or a MAC from this call.
    if (CheckCardCryptogram() != 0)
        return kMismatch;
    ComputeHostCryptogram();

    if (BuildExternalAuthenticate(out) != 0)
        return 1;

    // The first command wrapped at level 3 is enciphered under counter 1. EXTERNAL AUTHENTICATE
    // itself is only MACed and uses no counter value.
    std::memset(m_encryptionCounter, 0, sizeof m_encryptionCounter);
    m_encryptionCounter[15] = 0x01;
    return 0;
}

// Runs AES-CMAC over header and context once per 16-byte block, changing only the block counter,
// and cuts the result to the key length. A 24-byte key takes (24 + 15) / 16 = 2 blocks and keeps
// 24 of the 32 bytes; a 16-byte key takes one block.
int GPSCP03::DeriveKey(const uint8_t *key, uint32_t keyLength, uint8_t c, uint8_t *out) const
{
    if (!IsKeyLength(keyLength))
        return 1;
    uint8_t data[kDerivationHeaderLength + 16];
    DerivationContext(data + kDerivationHeaderLength);
    const AES_CMAC cmac(key, static_cast<int>(keyLength));
    uint8_t blocks[32];
    const uint32_t count = (keyLength + 15) / 16;
    for (uint32_t i = 1; i <= count; ++i) {
        DerivationHeader(data, c, 8 * keyLength, static_cast<uint8_t>(i));
        if (cmac.Mac(data, sizeof data, blocks + 16 * (i - 1)) != 0)
            return 1;
    }
    std::memcpy(out, blocks, keyLength);
    SecureWipe(blocks, sizeof blocks);
    return 0;
}

int GPSCP03::DeriveSessionKeys()
{
    DropSessionCiphers();
    LogHeading("Disperse Session Key");
    struct Target
    {
        const uint8_t *staticKey;
        uint8_t c;
        uint8_t *sessionKey;
        const char *label;
    };
    // S-MAC and S-RMAC both come from the static MAC key; only the derivation constant makes them
    // differ. The static DEK has no session counterpart.
    const Target targets[3] = {
        {m_staticEnc, kDeriveSessionEnc, m_sessionEnc, "ENC Key Session Key : "},
        {m_staticMac, kDeriveSessionMac, m_sessionMac, "MAC Key Session Key : "},
        {m_staticMac, kDeriveSessionRmac, m_sessionRmac, "RMAC Key Session Key : "},
    };
    for (const Target &t : targets) {
        if (DeriveKey(t.staticKey, m_keyLength, t.c, t.sessionKey) != 0)
            return 1;
        LogKey(t.label, t.sessionKey);
        LogSeparator();
    }
    return 0;
}

int GPSCP03::ComputePseudoRandomChallenge(uint8_t out[8]) const
{
    // The 3 is the sequence counter. A 16-byte AID gives 35 bytes; 29 bytes reach the limit of 48,
    // and 30 make the method return 1 although SetAid accepts them.
    const uint32_t length = kDerivationHeaderLength + 3 + m_aidLength;
    if (length > kMaxChallengeDerivationLength)
        return 1;
    uint8_t data[kMaxChallengeDerivationLength];
    // L is 0x0040, 64 bits, matching the 8 tag bytes kept at the end.
    DerivationHeader(data, kDeriveCardChallenge, 0x0040, 0x01);
    std::memcpy(data + kDerivationHeaderLength, m_initUpdateResponse + 29, 3);
    if (m_aidLength > 0)
        std::memcpy(data + kDerivationHeaderLength + 3, m_aid, m_aidLength);
    const AES_CMAC cmac(m_staticEnc, static_cast<int>(m_keyLength));
    uint8_t tag[16];
    if (cmac.Mac(data, static_cast<int>(length), tag) != 0)
        return 1;
    std::memcpy(out, tag, 8);
    return 0;
}

int GPSCP03::CheckCardChallenge()
{
    if (m_checkChallenge == 0)
        return 0;
    const uint8_t i = m_initUpdateResponse[12];
    OutputLog("\r\n");
    OutputLog("SCP03 Values of Parameter 'i' : %02X\r\n\r\n", i);
    // A random challenge cannot be recomputed by the host, so it is accepted here and only the
    // card cryptogram vouches for the card.
    if ((i & 0x10) == 0) {
        OutputLog("Random card challenge\r\n");
        return 0;
    }
    OutputLog("Pseudo-random card challenge\r\n");
    uint8_t expected[8];
    if (ComputePseudoRandomChallenge(expected) != 0)
        return 1;
    const uint8_t *received = m_initUpdateResponse + 13;
    return CompareTraced("Calculate Pseudo-random Card Challenge : ", expected,
                         "Response Pseudo-random Card Challenge : ", received,
                         "Card Challenge is Correct", "Card Challenge is incorrect!!!")
               ? 0
               : kMismatch;
}

// The order, host challenge first, is part of what both sides compute; swapping the halves would
// change every session key and cryptogram. The host challenge must be the one the stored response
// answers.
void GPSCP03::DerivationContext(uint8_t out[16]) const
{
    std::memcpy(out, m_hostChallenge, 8);
    std::memcpy(out + 8, m_initUpdateResponse + 13, 8); // card challenge
}

// Card and host cryptograms share this input except for the constant c, which keeps one from being
// replayed as the other.
void GPSCP03::SessionCryptogram(uint8_t c, uint8_t out[8]) const
{
    uint8_t data[kDerivationHeaderLength + 16];
    DerivationHeader(data, c, 0x0040, 0x01);
    DerivationContext(data + kDerivationHeaderLength);
    uint8_t tag[16];
    SessionMacCipher().Mac(data, sizeof data, tag);
    std::memcpy(out, tag, 8);
}

void GPSCP03::ComputeCardCryptogram(uint8_t out[8]) const
{
    SessionCryptogram(kDeriveCardCryptogram, out);
}

// A match shows that the card reached the same S-MAC, hence the same static MAC key and
// challenges. It says nothing about the static ENC or DEK key.
int GPSCP03::CheckCardCryptogram()
{
    ComputeCardCryptogram(m_cardCryptogram);
    const uint8_t *expected = m_initUpdateResponse + 21;
    return CompareTraced("Calculate Card Cryptogram : ", m_cardCryptogram,
                         "Response Card Cryptogram : ", expected, "Card Cryptogram is Correct",
                         "Card cryptogram is incorrect!!!")
               ? 0
               : kMismatch;
}

void GPSCP03::ComputeHostCryptogram()
{
    SessionCryptogram(kDeriveHostCryptogram, m_hostCryptogram);
}

int GPSCP03::ComputeCMac(const uint8_t *data, uint32_t length, uint8_t mac[8])
{
    // Bounds the stack buffer below, which has room for the 16-byte chaining value plus one
    // command of the largest size.
    if (length > Apdu::kMaxBytes)
        return 1;
    uint8_t input[16 + Apdu::kMaxBytes];
    std::memcpy(input, m_macChainingValue, 16);
    std::memcpy(input + 16, data, length);
    uint8_t tag[16];
    if (SessionMacCipher().Mac(input, static_cast<int>(16 + length), tag) != 0)
        return 1;
    // All 16 tag bytes are chained although the command carries only 8. The value moves on only
    // after the MAC succeeded, so a failure leaves the chain where it was.
    std::memcpy(m_macChainingValue, tag, 16);
    std::memcpy(mac, tag, 8);
    return 0;
}

int GPSCP03::CounterCbc(int decrypt, const uint8_t *data, uint32_t length, uint8_t *out,
                        uint32_t *outLength) const
{
    const AES &aes = SessionEncCipher();
    uint8_t iv[16];
    // The counter is encrypted for both directions, since deciphering needs the same IV that
    // enciphering used.
    aes.EncryptBlock(m_encryptionCounter, iv);
    // Starting at -1 turns a cipher call that reports success without setting a length into a
    // failure.
    int produced = -1;
    if (aes.CbcCrypt(decrypt, data, static_cast<int>(length), iv, 0, out, &produced) != 0 ||
        produced < 0)
        return 1;
    *outLength = static_cast<uint32_t>(produced);
    return 0;
}

int GPSCP03::EncryptData(const uint8_t *data, uint32_t length, uint8_t *out,
                         uint32_t *outLength) const
{
    return CounterCbc(0, data, length, out, outLength);
}

int GPSCP03::DecryptData(const uint8_t *data, uint32_t length, uint8_t *out,
                         uint32_t *outLength) const
{
    return CounterCbc(1, data, length, out, outLength);
}

// Works on a copy and writes the command back only at the end, so a failed call leaves it as it
// was. With 10 data bytes at level 3, padding gives 16 enciphered bytes, Lc becomes 24 and the
// command is 29 bytes long. At level 0 only the secure messaging bit is cleared.
int GPSCP03::WrapApdu(Apdu &command)
{
    const uint32_t length = command.GetLength();
    if (length < 5)
        return 1;
    // The data length comes from the command's real length, not from its Lc byte.
    const uint32_t dataLength = length - 5;
    const uint32_t level = m_securityLevel;
    const bool encipher = level == kLevelMacEnc && dataLength > 0;

    // Refuse before the chaining value or the counter move when the secured form cannot fit.
    if (IsSecuredLevel(level) &&
        !FitsSecured(command, encipher ? AlwaysPaddedLength(dataLength) : command.GetBytes()[4],
                     (encipher ? 5 + AlwaysPaddedLength(dataLength) : length) + 8))
        return 1;

    uint8_t buffer[Apdu::kMaxBytes + 16];
    std::memcpy(buffer, command.GetBytes(), length);
    buffer[0] &= static_cast<uint8_t>(~kClaSecureMessaging);
    uint32_t securedLength = length;

    if (level == kLevelMacEnc) {
        if (encipher) {
            uint8_t enciphered[Apdu::kMaxBytes + 16];
            uint32_t encipheredLength = 0;
            if (EncryptData(buffer + 5, dataLength, enciphered, &encipheredLength) != 0)
                return 1;
            std::memcpy(buffer + 5, enciphered, encipheredLength);
            buffer[4] = static_cast<uint8_t>(encipheredLength);
            securedLength = 5 + encipheredLength;
        }
        // Runs after enciphering, so this command used the old value, and also for commands
        // without data, which still take up a counter value.
        IncrementEncryptionCounter();
    }
    if (IsSecuredLevel(level)) {
        // The class bit and the Lc that counts the 8 MAC bytes must be in place before the MAC is
        // computed, because it covers the header in the form that is sent.
        buffer[0] |= kClaSecureMessaging;
        buffer[4] = static_cast<uint8_t>(buffer[4] + 8);
        if (ComputeCMac(buffer, securedLength, buffer + securedLength) != 0)
            return 1;
        securedLength += 8;
    }

    command.SetBytes(buffer, securedLength);
    return 0;
}

int GPSCP03::DecipherCommandData(const uint8_t *data, uint32_t length, uint8_t *out,
                                 uint32_t *outLength)
{
    // A command without data was not enciphered by the wrap; there is nothing to decipher.
    if (length == 0) {
        *outLength = 0;
        return 0;
    }
    // The counter is not moved, so a command this object has just wrapped deciphers only after the
    // counter is set back by one.
    return DecryptData(data, length, out, outLength);
}

// Expects blocks already padded to a multiple of 16, as EncryptWithDek prepares them.
int GPSCP03::EncipherDekBlocks(const uint8_t *blocks, uint32_t length, uint8_t *out,
                               int *outLength) const
{
    const AES aes(m_staticDek, static_cast<int>(m_keyLength));
    // Pad mode 2 of the cipher adds nothing to an aligned buffer.
    return aes.CbcCrypt(0, blocks, static_cast<int>(length), kZeroIv, 2, out, outLength);
}
