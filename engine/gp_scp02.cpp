/*
 * Runs the host side of the SCP02 secure channel: it derives session keys, checks the card's
 * cryptogram, answers with the host's own and then secures commands. Keys are set first, then
 * BuildInitializeUpdate stores the host challenge, OpenChannel processes the card's answer, and
 * WrapApdu treats each later command. The stages share the kept card answer, the session keys and
 * m_icv, the chaining value that links each MAC to the one before. UnwrapApdu turns a secured
 * command back into its plain form, and EncryptWithDek enciphers data under the session DEK.
 */
#include "engine/gp_scp02.h"

#include "crypto/des.h"
#include "engine/apdu.h"
#include "engine/system_settings.h"
#include "util/hex.h"
#include "util/log.h"
#include "util/secure.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// The separator line of the calculation trace: 84 hyphens and an empty line.
constexpr const char kSep[] =
    "------------------------------------------------------------------------------------\r\n\r\n";

constexpr uint8_t kZeroIv[8] = {};
constexpr uint8_t kClaSecureMessaging = 0x04;

// A level not handled here becomes kLevelNone, so later code has only three values to tell apart.
uint32_t NormalizeLevel(uint32_t level)
{
    if (level == SecurityChannel::kLevelMac || level == SecurityChannel::kLevelMacEnc)
        return level;
    return SecurityChannel::kLevelNone;
}

bool IsSecuredLevel(uint32_t level)
{
    return level == SecurityChannel::kLevelMac || level == SecurityChannel::kLevelMacEnc;
}

// Length of length bytes padded with 0x80 and zeros up to the next multiple of 8, a whole block
// being added when the length is aligned.
uint32_t AlwaysPaddedLength(uint32_t length)
{
    // The result is always greater than length: 5 gives 8, 8 gives 16, 13 gives 16.
    return (length / 8 + 1) * 8;
}

void LogHexLine(const char *label, const uint8_t *bytes, int length)
{
    // Room for 32 bytes as hex digits and the closing zero, so length must not exceed 32.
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

GPSCP02::GPSCP02()
{
    Reset();
}

GPSCP02::~GPSCP02()
{
    WipeKeys();
}

// The schedules go together with the keys because they are computed from them.
void GPSCP02::WipeKeys()
{
    SecureWipe(m_baseKey, sizeof m_baseKey);
    SecureWipe(m_cardEnc, sizeof m_cardEnc);
    SecureWipe(m_cardMac, sizeof m_cardMac);
    SecureWipe(m_cardDek, sizeof m_cardDek);
    SecureWipe(m_sessionEnc, sizeof m_sessionEnc);
    SecureWipe(m_sessionMac, sizeof m_sessionMac);
    SecureWipe(m_sessionDek, sizeof m_sessionDek);
    m_sessionEncSchedule.Clear();
    m_sessionMacSchedule.Clear();
    m_sessionDekSchedule.Clear();
}

void GPSCP02::Reset()
{
    SecurityChannel::Reset();
    WipeKeys();
    m_explicitKeys = 0;
    m_diversificationMode = kDiversifyNone;
    std::memset(m_icv, 0, sizeof m_icv);
    m_icvEncryption = true;
    // Has to come after WipeKeys, which also erases m_baseKey.
    const std::string defaultKey = SystemSettings().GetDefaultDesKey();
    HexToBytes(defaultKey.c_str(), 2 * kKeyLength, m_baseKey);
}

// Only records the key and the rule; the three card keys are made in OpenChannel, since
// diversification needs bytes of the card's answer. An unknown mode counts as kDiversifyNone.
void GPSCP02::SetBaseKey(const uint8_t baseKey[16], uint32_t mode)
{
    m_explicitKeys = 0;
    m_diversificationMode = mode <= kDiversifyCpg212 ? mode : kDiversifyNone;
    std::memcpy(m_baseKey, baseKey, kKeyLength);
}

// The flag makes OpenChannel use these keys as they are. A later SetBaseKey or Reset switches back
// to keys made from the base key.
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
    OutputLog("%s%s\r\n", label, TraceKeyText(key, kKeyLength, m_alwaysShowKeys).c_str());
}

// Keeps the host challenge because both cryptograms need it once the answer is in. The command is
// a 5-byte header and 8 challenge bytes, without an Le byte.
int GPSCP02::BuildInitializeUpdate(uint8_t keyVersion, const uint8_t hostChallenge[8], Apdu &out)
{
    std::memcpy(m_hostChallenge, hostChallenge, sizeof m_hostChallenge);
    uint8_t command[13] = {0x80, 0x50, keyVersion, 0x00, 0x08};
    std::memcpy(command + 5, m_hostChallenge, sizeof m_hostChallenge);
    out.SetBytes(command, sizeof command);
    return 0;
}

// Builds EXTERNAL AUTHENTICATE from the answer to INITIALIZE UPDATE. The answer holds
// diversification data at 0 to 9, the sequence counter at 12 and 13, the card challenge at 14 to
// 19 and the card cryptogram at 20 to 27. Card keys must be ready before the session keys, and
// those before the cryptograms and the MAC.
int GPSCP02::OpenChannel(uint32_t level, const uint8_t *response, uint32_t responseLength,
                         Apdu &out)
{
    // Set before the MAC is made, since ComputeCMac moves the ICV on only at a secured level.
    m_securityLevel = NormalizeLevel(level);

    if (response == nullptr || responseLength < kInitUpdateResponseLength) {
        OutputLog("Initialize Update Response Data incorrect!\r\n");
        return 1;
    }
    std::memcpy(m_initUpdateResponse, response, kInitUpdateResponseLength);

    if (m_explicitKeys == 0)
        DiversifyCardKeys();

    if (DeriveSessionKeys() != 0) {
        OutputLog("Disperse session key fail\r\n");
        return 1;
    }
    // A wrong card cryptogram ends here with its own code, before a host cryptogram is computed.
    if (CheckCardCryptogram() != 0)
        return kCryptogramMismatch;
    ComputeHostCryptogram();

    // Lc is 0x10 for the 8-byte cryptogram plus the 8-byte MAC. The MAC covers the first 13 bytes
    // with that Lc already in place and starts from the current m_icv, which is zero after Reset.
    uint8_t command[21] = {0x84, 0x82, static_cast<uint8_t>(m_securityLevel), 0x00, 0x10};
    std::memcpy(command + 5, m_hostCryptogram, sizeof m_hostCryptogram);
    if (ComputeCMac(command, 13, command + 13) != 0)
        return 1;
    out.SetBytes(command, sizeof command);
    return 0;
}

void GPSCP02::DiversifyCardKeys()
{
    OutputLog("\r\n");
    OutputLog("Disperse Card Main Key\r\n");
    OutputLog("%s", kSep);
    OutputLog("Key Set Deriv Rule is : Disperse Rule\r\n");
    LogKey("Base Main Key is : ", m_baseKey);

    uint8_t s[6];
    const uint8_t *r = m_initUpdateResponse;
    // Chooses the six card-specific bytes. For an answer starting 00 00 11 22 33 44 55 66 77 88,
    // CPG202 takes 00 00 33 44 55 66 and CPG212 takes 33 44 55 66 77 88. Without a rule all three
    // card keys equal the base key.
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

    OutputLog("%s", kSep);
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
    // Each card key is the block s F0 k s 0F k enciphered under the base key, so k alone (1, 2 or
    // 3) makes the three keys differ.
    for (const Target &t : targets) {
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
        OutputLog("%s", kSep);
    }
}

int GPSCP02::DeriveSessionKeys()
{
    OutputLog("\r\n");
    OutputLog("Disperse Session Key\r\n");
    OutputLog("%s", kSep);

    struct Target
    {
        uint8_t constant[2];
        const uint8_t *staticKey;
        uint8_t *sessionKey;
        const char *dataLabel;
        const char *keyLabel;
    };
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
        // The data is the key's constant, the sequence counter and twelve zero bytes: counter 00
        // 2A gives 01 82 00 2A and zeros for ENC. The challenges play no part, so equal card keys
        // and counter give equal session keys.
        uint8_t d[16] = {};
        d[0] = t.constant[0];
        d[1] = t.constant[1];
        d[2] = m_initUpdateResponse[12];
        d[3] = m_initUpdateResponse[13];
        if (des.CbcCrypt(0, t.staticKey, kZeroIv, d, 16, t.sessionKey) != 0)
            return 1;
        LogHexLine(t.dataLabel, d, 16);
        LogKey(t.keyLabel, t.sessionKey);
        OutputLog("%s", kSep);
    }
    m_sessionEncSchedule.SetKey(m_sessionEnc);
    m_sessionMacSchedule.SetKey(m_sessionMac);
    m_sessionDekSchedule.SetKey(m_sessionDek);
    return 0;
}

int GPSCP02::CheckCardCryptogram()
{
    // The 16 bytes of input already fill two blocks, so the padding, 0x80 and seven zeros, takes a
    // third: 8 + 2 + 6 + 8 = 24.
    uint8_t data[24] = {};
    std::memcpy(data, m_hostChallenge, 8);
    std::memcpy(data + 8, m_initUpdateResponse + 12, 2);  // sequence counter
    std::memcpy(data + 10, m_initUpdateResponse + 14, 6); // card challenge
    data[16] = 0x80;
    Scheduled(m_sessionEncSchedule, m_sessionEnc)
        .CbcMac(data, sizeof data, kZeroIv, m_cardCryptogram);

    const uint8_t *expected = m_initUpdateResponse + 20;
    OutputHexLog("Calculate Card Cryptogram : ", m_cardCryptogram, 8);
    OutputLog("\r\n");
    OutputHexLog("Response Card Cryptogram : ", expected, 8);
    OutputLog("\r\n");
    if (ConstantTimeEqual(m_cardCryptogram, expected, 8)) {
        OutputLog("Card Cryptogram is Correct\r\n");
        return 0;
    }
    OutputLog("Card cryptogram is incorrect!!!\r\n");
    return kCryptogramMismatch;
}

void GPSCP02::ComputeHostCryptogram()
{
    // The same fields as in the card cryptogram with the two halves exchanged, so the two sides
    // compute different values from one key.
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

// Computes the MAC from the current ICV and, at a secured level, makes the next ICV from it. Calls
// must therefore follow the order of sending, one for each command, or later MACs no longer match
// the card's. The length need not be a multiple of 8; OpenChannel passes 13.
int GPSCP02::ComputeCMac(const uint8_t *data, uint32_t length, uint8_t mac[8])
{
    const DesKey &key = Scheduled(m_sessionMacSchedule, m_sessionMac);
    if (key.RetailMac(data, static_cast<int>(length), m_icv, mac) != 0)
        return 1;
    if (!IsSecuredLevel(m_securityLevel))
        return 0;
    if (m_icvEncryption)
        key.Des(0, mac, m_icv);
    else
        std::memcpy(m_icv, mac, sizeof m_icv);
    return 0;
}

// out needs room for the padded length: 20 bytes become 24, and 24 become 32. Each call starts
// from the zero IV, so encryption, unlike the MAC, does not chain from one command to the next.
int GPSCP02::EncryptData(const uint8_t *data, uint32_t length, uint8_t *out, uint32_t *outLength)
{
    if (length > Apdu::kMaxBytes)
        return 1;
    if (Scheduled(m_sessionEncSchedule, m_sessionEnc)
            .CbcEncryptPad(kZeroIv, data, static_cast<int>(length), out) != 0)
        return 1;
    *outLength = AlwaysPaddedLength(length);
    return 0;
}

// Takes only whole blocks and at least one, as EncryptData produces them. The output length is
// written on success only.
int GPSCP02::DecryptData(const uint8_t *data, uint32_t length, uint8_t *out, uint32_t *outLength)
{
    int plainLength = -1;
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

// Counts everything after the 5-byte header as data, so the command must carry no Le byte. With 20
// data bytes at kLevelMacEnc, Lc goes from 20 to 28 for the MAC, the data grows to 24 bytes, Lc
// ends as 24 + 8 = 32 and the command is 5 + 24 + 8 = 37 bytes long.
int GPSCP02::WrapApdu(Apdu &command)
{
    const uint32_t length = command.GetLength();
    if (length < 5)
        return 1;
    const uint32_t dataLength = length - 5;
    const uint32_t level = m_securityLevel;

    // Refuse before anything changes (the ICV included) when the secured form cannot fit.
    if (IsSecuredLevel(level)) {
        // Lc has to count 8 MAC bytes more: 0xF7 becomes 0xFF, while 0xF8 would overflow the byte
        // and is refused.
        if (command.GetBytes()[4] + 8u > 0xFF)
            return 1;
        const uint32_t securedLength =
            level == kLevelMacEnc ? 5 + AlwaysPaddedLength(dataLength) + 8 : length + 8;
        if (securedLength > Apdu::kMaxBytes)
            return 1;
        OutputHexLog("Apdu plaintext : ", command.GetBytes(), static_cast<int>(length));
        OutputLog("\r\n");
    }

    uint8_t buffer[Apdu::kMaxBytes + 16];
    std::memcpy(buffer, command.GetBytes(), length);
    buffer[0] &= static_cast<uint8_t>(~kClaSecureMessaging);
    uint32_t securedLength = length;

    if (IsSecuredLevel(level)) {
        buffer[0] |= kClaSecureMessaging;
        buffer[4] = static_cast<uint8_t>(buffer[4] + 8);
        uint8_t mac[8];
        // SCP02 takes this MAC over the plain data, with the secure messaging bit set and Lc
        // raised by 8. It must come before the encryption below, which replaces both the data and
        // Lc.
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

    command.SetBytes(buffer, securedLength);
    return 0;
}

// Reverses the layout made by WrapApdu: Lc 32 at kLevelMacEnc becomes 24 without the MAC and 20
// after deciphering. The command is replaced only at the end, so refused input stays as it was.
int GPSCP02::UnwrapApdu(Apdu &command)
{
    const uint32_t length = command.GetLength();
    const uint8_t *bytes = command.GetBytes();
    OutputHexLog("Apdu secured : ", bytes, static_cast<int>(length));
    OutputLog("\r\n");

    if (length < 5 || length != bytes[4] + 5u) {
        OutputLog("Apdu incorrect!\r\n");
        OutputLog("\r\n");
        return kFormatError;
    }
    uint8_t buffer[Apdu::kMaxBytes + 1];
    std::memcpy(buffer, bytes, length);
    uint32_t lc = buffer[4];

    if (IsSecuredLevel(m_securityLevel)) {
        if ((buffer[0] & kClaSecureMessaging) == 0) {
            OutputLog("Apdu secured text isn't Secure messaging\r\n");
            OutputLog("\r\n");
            return kFormatError;
        }
        // Keeps the unsigned subtraction below from wrapping.
        if (lc < 8) {
            OutputLog("Apdu incorrect!\r\n");
            OutputLog("\r\n");
            return kFormatError;
        }
        lc -= 8;
    }
    if (m_securityLevel == kLevelMacEnc) {
        // Length 0 passes this test but is then refused by DecryptData, which wants at least one
        // block.
        if (lc % 8 != 0) {
            OutputLog("Apdu secured text LC isn't multiple of 8\r\n");
            OutputLog("\r\n");
            return kFormatError;
        }
        uint8_t plain[Apdu::kMaxBytes + 1];
        uint32_t plainLength = 0;
        if (DecryptData(buffer + 5, lc, plain, &plainLength) != 0)
            return 1;
        std::memcpy(buffer + 5, plain, plainLength);
        SecureWipe(plain, sizeof plain);
        lc = plainLength;
    }

    buffer[0] &= static_cast<uint8_t>(~kClaSecureMessaging);
    buffer[4] = static_cast<uint8_t>(lc);
    command.SetBytes(buffer, 5 + lc);
    return 0;
}

int GPSCP02::EncryptWithDek(const uint8_t *data, uint32_t length, uint32_t padMode, uint8_t *out,
                            uint32_t outCapacity, uint32_t *outLength) const
{
    *outLength = 0;
    uint32_t padded = 0;
    bool marker = false;
    // Modes 0 and 1 fill with zeros, mode 2 puts 0x80 first but only when the data is unaligned,
    // and mode 3 always adds 0x80. For 16 bytes the results are 16, 16 and 24 bytes; for 13 bytes
    // each mode gives 16.
    switch (padMode) {
    case 0:
    case 1:
        padded = (length + 7) / 8 * 8;
        break;
    case 2:
        marker = length % 8 != 0;
        padded = (length + 7) / 8 * 8;
        break;
    case 3:
        marker = true;
        padded = AlwaysPaddedLength(length);
        break;
    default:
        return 1;
    }
    if (padded > outCapacity || (length > 0 && data == nullptr) || out == nullptr)
        return 1;
    if (padded == 0)
        return 0;

    std::vector<uint8_t> block(padded, 0);
    std::memcpy(block.data(), data, length);
    // marker is set only where padded exceeds length, so this index lies inside the block.
    if (marker)
        block[length] = 0x80;
    int enciphered = 0;
    const int rc = Scheduled(m_sessionDekSchedule, m_sessionDek)
                       .EcbCrypt(0, block.data(), static_cast<int>(padded), out, &enciphered);
    // The block holds a copy of the plain data, so it is wiped before the result is tested and on
    // both outcomes.
    SecureWipe(block.data(), block.size());
    if (rc != 0)
        return 1;
    *outLength = static_cast<uint32_t>(enciphered);
    return 0;
}

// Returns the start of the answer kept by OpenChannel: ten diversification bytes, then the key
// version at index 10 and the protocol identifier at index 11.
int GPSCP02::GetDiversificationData(uint8_t out[12]) const
{
    std::memcpy(out, m_initUpdateResponse, 12);
    return 0;
}
