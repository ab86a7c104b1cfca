/*
 * Runs the host side of a two-key triple DES secure channel. OpenChannel keeps the card's
 * response, derives static keys if needed and then session keys from it, checks the card's
 * cryptogram and only then answers with its own. After that, WrapApdu adds a MAC to each command
 * and, at the highest level, enciphers its data. The steps share the kept response, the host
 * challenge, the session keys and the ICV. The ICV moves on with each secured command, so commands
 * must reach the card in the order they were wrapped.
 */
#include "engine/scp/gp_scp02.h"

#include "crypto/des.h"
#include "engine/apdu/apdu.h"
#include "engine/settings/system_settings.h"
#include "util/hex.h"
#include "util/log.h"
#include "util/secure.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint8_t kZeroIv[8] = {};
constexpr uint8_t kClaSecureMessaging = 0x04;

void LogHexLine(const char *label, const uint8_t *bytes, int length)
{
    // Holds at most 32 bytes as hex plus the terminator; the callers here pass 16.
    char hex[2 * 32 + 1];
    BytesToHex(bytes, length, hex);
    OutputLog("%s%s\r\n", label, hex);
}

// The kept schedule of a session key, computed again when the key is no longer the one it was
// made from.
const DesKey &Scheduled(DesKey &schedule, const uint8_t key[16])
{
    if (!schedule.Holds(key))
        schedule.SetKey(key);
    return schedule;
}

} // namespace

// Tells the base class to pad for the DEK in 8-byte blocks, with 3 as the highest pad mode.
GPSCP02::GPSCP02() : GPSecureChannel(8, 3)
{
    Reset();
}

GPSCP02::~GPSCP02()
{
    WipeKeys();
}

void GPSCP02::WipeKeys()
{
    SecureWipe(m_baseKey, sizeof m_baseKey);
    SecureWipe(m_cardEnc, sizeof m_cardEnc);
    SecureWipe(m_cardMac, sizeof m_cardMac);
    SecureWipe(m_cardDek, sizeof m_cardDek);
    SecureWipe(m_sessionEnc, sizeof m_sessionEnc);
    SecureWipe(m_sessionMac, sizeof m_sessionMac);
    SecureWipe(m_sessionDek, sizeof m_sessionDek);
    // The round keys go too, because a session key could be worked out from them.
    m_sessionEncSchedule.Clear();
    m_sessionMacSchedule.Clear();
    m_sessionDekSchedule.Clear();
}

void GPSCP02::Reset()
{
    SecurityChannel::Reset();
    // Has to come before the default key is loaded below, since it wipes m_baseKey as well.
    WipeKeys();
    m_explicitKeys = 0;
    m_diversificationMode = kDiversifyNone;
    std::memset(m_icv, 0, sizeof m_icv);
    m_icvEncryption = true;
    const std::string defaultKey = SystemSettings().GetDefaultDesKey();
    HexToBytes(defaultKey.c_str(), 2 * kKeyLength, m_baseKey);
}

// Clears the explicit-keys flag, so whichever of this and SetStaticKeys was called last decides
// where OpenChannel gets the card keys. An unknown mode such as 7 becomes kDiversifyNone.
void GPSCP02::SetBaseKey(const uint8_t baseKey[16], uint32_t mode)
{
    m_explicitKeys = 0;
    m_diversificationMode = mode <= kDiversifyCpg212 ? mode : kDiversifyNone;
    std::memcpy(m_baseKey, baseKey, kKeyLength);
}

void GPSCP02::SetStaticKeys(const uint8_t enc[16], const uint8_t mac[16], const uint8_t dek[16])
{
    m_explicitKeys = 1;
    std::memcpy(m_cardEnc, enc, kKeyLength);
    std::memcpy(m_cardMac, mac, kKeyLength);
    std::memcpy(m_cardDek, dek, kKeyLength);
}

void GPSCP02::SetIcv(const uint8_t icv[8])
{
    std::memcpy(m_icv, icv, sizeof m_icv);
}

void GPSCP02::LogKey(const char *label, const uint8_t key[16]) const
{
    GPSecureChannel::LogKey(label, key, kKeyLength);
}

int GPSCP02::OpenChannel(uint32_t level, const uint8_t *response, uint32_t responseLength,
                         Apdu &out)
{
    // Needed before EXTERNAL AUTHENTICATE is built: that command carries the level, and
    // ComputeCMac moves the ICV on only at a secured level.
    m_securityLevel = NormalizeLevel(level);

    if (response == nullptr || responseLength < kInitUpdateResponseLength) {
        OutputLog("Initialize Update Response Data incorrect!\r\n");
        return 1;
    }
    // The later steps read this copy by offset: 0-9 for diversification, 12-13 the sequence
    // counter, 14-19 the card challenge and 20-27 the card cryptogram.
    std::memcpy(m_initUpdateResponse, response, kInitUpdateResponseLength);

    if (m_explicitKeys == 0)
        DiversifyCardKeys();

    if (DeriveSessionKeys() != 0) {
        OutputLog("Disperse session key fail\r\n");
        return 1;
    }
    // Stops before the host cryptogram is computed, so a card that does not know the keys gets no
    // answer from the host.
    if (CheckCardCryptogram() != 0)
        return kCryptogramMismatch;
    ComputeHostCryptogram();

    return BuildExternalAuthenticate(out);
}

void GPSCP02::DiversifyCardKeys()
{
    LogHeading("Disperse Card Main Key");
    OutputLog("Key Set Deriv Rule is : Disperse Rule\r\n");
    LogKey("Base Main Key is : ", m_baseKey);

    uint8_t s[6];
    const uint8_t *r = m_initUpdateResponse;
    // Picks the six card-specific bytes. For a response starting 00 11 22 33 44 55 66 77 88 99,
    // CPG202 takes 00 11 44 55 66 77 and CPG212 takes 44 55 66 77 88 99.
    switch (m_diversificationMode) {
    case kDiversifyCpg202:
        OutputLog("Key disperse mode is : CPG202\r\n");
        s[0] = r[0];
        s[1] = r[1];
        std::memcpy(s + 2, r + 4, 4);
        break;
    case kDiversifyCpg212:
        OutputLog("Key disperse mode is : CPG212\r\n");
        std::memcpy(s, r + 4, 6);
        break;
    default:
        OutputLog("Key disperse mode is : Not disperse mode\r\n");
        std::memcpy(m_cardEnc, m_baseKey, kKeyLength);
        std::memcpy(m_cardMac, m_baseKey, kKeyLength);
        std::memcpy(m_cardDek, m_baseKey, kKeyLength);
        return;
    }

    LogSeparator();
    struct Target
    {
        uint8_t k;
        uint8_t *key;
        const char *dataLabel;
        const char *keyLabel;
    };
    const Target targets[3] = {
        {1, m_cardEnc, "ENC Key Derivation_Data : ", "ENC Key Card Main Key : "},
        {2, m_cardMac, "MAC Key Derivation_Data : ", "MAC Key Card Main Key : "},
        {3, m_cardDek, "DEK Key Derivation_Data : ", "DEK Key Card Main Key : "},
    };
    DES des;
    for (const Target &t : targets) {
        // Two blocks that differ only in F0 and 0F, enciphered under the base key to give the two
        // key halves. With the CPG202 bytes above, the ENC data are 00 11 44 55 66 77 F0 01 00 11
        // 44 55 66 77 0F 01.
        uint8_t d[16];
        std::memcpy(d, s, 6);
        d[6] = 0xF0;
        d[7] = t.k;
        std::memcpy(d + 8, s, 6);
        d[14] = 0x0F;
        d[15] = t.k;
        int outLength = 0;
        des.EcbCrypt(0, m_baseKey, d, 16, t.key, &outLength);
        LogHexLine(t.dataLabel, d, 16);
        LogKey(t.keyLabel, t.key);
        LogSeparator();
    }
}

int GPSCP02::DeriveSessionKeys()
{
    LogHeading("Disperse Session Key");

    struct Target
    {
        uint8_t constant[2];
        const uint8_t *staticKey;
        uint8_t *sessionKey;
        const char *dataLabel;
        const char *keyLabel;
    };
    // The constants keep the session keys apart even when the three static keys are equal, as they
    // are without diversification.
    const Target targets[3] = {
        {{0x01, 0x82},
         m_cardEnc,
         m_sessionEnc,
         "ENC Key Derivation_Data : ",
         "ENC Key Session Key : "},
        {{0x01, 0x01},
         m_cardMac,
         m_sessionMac,
         "MAC Key Derivation_Data : ",
         "MAC Key Session Key : "},
        {{0x01, 0x81},
         m_cardDek,
         m_sessionDek,
         "DEK Key Derivation_Data : ",
         "DEK Key Session Key : "},
    };
    DES des;
    for (const Target &t : targets) {
        // Constant, sequence counter, then twelve zeros: with counter 00 05 the ENC data start 01
        // 82 00 05. The card raises its counter, so a new session gets new keys from the same
        // static keys.
        uint8_t d[16] = {};
        d[0] = t.constant[0];
        d[1] = t.constant[1];
        d[2] = m_initUpdateResponse[12];
        d[3] = m_initUpdateResponse[13];
        if (des.CbcCrypt(0, t.staticKey, kZeroIv, d, 16, t.sessionKey) != 0)
            return 1;
        LogHexLine(t.dataLabel, d, 16);
        LogKey(t.keyLabel, t.sessionKey);
        LogSeparator();
    }
    m_sessionEncSchedule.SetKey(m_sessionEnc);
    m_sessionMacSchedule.SetKey(m_sessionMac);
    m_sessionDekSchedule.SetKey(m_sessionDek);
    return 0;
}

int GPSCP02::CheckCardCryptogram()
{
    // The 16 bytes of input already fill two blocks, so the padding 80 00 ... 00 takes a whole
    // third one. The 8-byte MAC is compared with what the card sent.
    uint8_t data[24] = {};
    std::memcpy(data, m_hostChallenge, 8);
    std::memcpy(data + 8, m_initUpdateResponse + 12, 2);  // sequence counter
    std::memcpy(data + 10, m_initUpdateResponse + 14, 6); // card challenge
    data[16] = 0x80;
    Scheduled(m_sessionEncSchedule, m_sessionEnc)
        .CbcMac(data, sizeof data, kZeroIv, m_cardCryptogram);

    const uint8_t *expected = m_initUpdateResponse + 20;
    return CompareTraced("Calculate Card Cryptogram : ", m_cardCryptogram,
                         "Response Card Cryptogram : ", expected, "Card Cryptogram is Correct",
                         "Card cryptogram is incorrect!!!")
               ? 0
               : kCryptogramMismatch;
}

void GPSCP02::ComputeHostCryptogram()
{
    // Same values as for the card cryptogram but with the card's part first, so one side's
    // cryptogram cannot serve as the other's.
    uint8_t data[24] = {};
    std::memcpy(data, m_initUpdateResponse + 12, 2);     // sequence counter
    std::memcpy(data + 2, m_initUpdateResponse + 14, 6); // card challenge
    std::memcpy(data + 8, m_hostChallenge, 8);
    data[16] = 0x80;
    Scheduled(m_sessionEncSchedule, m_sessionEnc)
        .CbcMac(data, sizeof data, kZeroIv, m_hostCryptogram);

    OutputLog("\r\n");
    OutputHexLog("Calculate Host Cryptogram : ", m_hostCryptogram, 8);
    OutputLog("\r\n");
}

// Has a lasting effect at secured levels, as it replaces m_icv: call it exactly once per command
// sent, or the next MAC will not match the card's. A failing MAC returns before the ICV is
// touched.
int GPSCP02::ComputeCMac(const uint8_t *data, uint32_t length, uint8_t mac[8])
{
    const DesKey &key = Scheduled(m_sessionMacSchedule, m_sessionMac);
    if (key.RetailMac(data, static_cast<int>(length), m_icv, mac) != 0)
        return 1;
    // At level 0 the MAC is still returned, but the ICV stays as it was.
    if (!IsSecuredLevel(m_securityLevel))
        return 0;
    if (m_icvEncryption)
        key.Des(0, mac, m_icv);
    else
        std::memcpy(m_icv, mac, sizeof m_icv);
    return 0;
}

int GPSCP02::EncryptData(const uint8_t *data, uint32_t length, uint8_t *out, uint32_t *outLength)
{
    if (length > Apdu::kMaxBytes)
        return 1;
    // The output is longer than the input even for aligned data: 5 bytes become 8, and 8 become
    // 16.
    if (Scheduled(m_sessionEncSchedule, m_sessionEnc)
            .CbcEncryptPad(kZeroIv, data, static_cast<int>(length), out) != 0)
        return 1;
    *outLength = AlwaysPaddedLength(length);
    return 0;
}

int GPSCP02::DecryptData(const uint8_t *data, uint32_t length, uint8_t *out, uint32_t *outLength)
{
    // Starts at -1 so that a length the cipher call did not set counts as a failure.
    int plainLength = -1;
    // The length is tested first, so a length such as 12 never reaches the cipher.
    if (length == 0 || length % 8 != 0 ||
        Scheduled(m_sessionEncSchedule, m_sessionEnc)
                .CbcDecryptUnpad(kZeroIv, data, static_cast<int>(length), out, &plainLength) != 0 ||
        plainLength < 0) {
        OutputLog("Security channel deciphering data failed,data incorrect!!");
        return kDecipherFailed;
    }
    *outLength = static_cast<uint32_t>(plainLength);
    return 0;
}

int GPSCP02::WrapApdu(Apdu &command)
{
    const uint32_t length = command.GetLength();
    if (length < 5)
        return 1;
    const uint32_t dataLength = length - 5;
    const uint32_t level = m_securityLevel;

    // Refuse before anything changes (the ICV included) when the secured form cannot fit.
    if (IsSecuredLevel(level) &&
        !FitsSecured(command, command.GetBytes()[4],
                     level == kLevelMacEnc ? 5 + AlwaysPaddedLength(dataLength) + 8 : length + 8))
        return 1;

    uint8_t buffer[Apdu::kMaxBytes + 16];
    std::memcpy(buffer, command.GetBytes(), length);
    // Clears the secure messaging bit first, so a CLA of 84 goes out as 80 at level 0; the secured
    // branch sets it again.
    buffer[0] &= static_cast<uint8_t>(~kClaSecureMessaging);
    uint32_t securedLength = length;

    if (IsSecuredLevel(level)) {
        buffer[0] |= kClaSecureMessaging;
        // The MAC covers the changed CLA and an Lc that includes the MAC, but the plain data, so
        // it is computed before encipherment. For 16 data bytes Lc is 24 in the MAC input and
        // becomes 24 + 8 = 32 once the data are padded and enciphered.
        buffer[4] = static_cast<uint8_t>(buffer[4] + 8);
        uint8_t mac[8];
        if (ComputeCMac(buffer, length, mac) != 0)
            return 1;
        if (level == kLevelMacEnc) {
            uint8_t enciphered[Apdu::kMaxBytes + 8];
            uint32_t encipheredLength = 0;
            if (EncryptData(buffer + 5, dataLength, enciphered, &encipheredLength) != 0)
                return 1;
            std::memcpy(buffer + 5, enciphered, encipheredLength);
            buffer[4] = static_cast<uint8_t>(encipheredLength + 8);
            securedLength = 5 + encipheredLength;
        }
        std::memcpy(buffer + securedLength, mac, sizeof mac);
        securedLength += sizeof mac;
    }

    // The caller's command is replaced only here, so it is unchanged when an earlier step fails.
    command.SetBytes(buffer, securedLength);
    return 0;
}

int GPSCP02::DecipherCommandData(const uint8_t *data, uint32_t length, uint8_t *out,
                                 uint32_t *outLength)
{
    return DecryptData(data, length, out, outLength);
}

// Can be const although the schedule may be computed again, because the schedules are mutable. It
// adds no padding, so the length must be a multiple of 8.
int GPSCP02::EncipherDekBlocks(const uint8_t *blocks, uint32_t length, uint8_t *out,
                               int *outLength) const
{
    return Scheduled(m_sessionDekSchedule, m_sessionDek)
        .EcbCrypt(0, blocks, static_cast<int>(length), out, outLength);
}
