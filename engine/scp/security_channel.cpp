/*
 * Holds the channel steps that do not depend on the cipher: building the two opening commands,
 * undoing a wrapped command, padding data for the DEK, and tracing. The cipher work is delegated
 * to virtual methods such as ComputeCMac, DecipherCommandData and EncipherDekBlocks, with the
 * block size and last pad mode held as members. BuildInitializeUpdate stores the host challenge
 * for later derivations, and BuildExternalAuthenticate relies on the security level and host
 * cryptogram having been set before it.
 */
#include "engine/scp/security_channel.h"

#include "engine/apdu/apdu.h"
#include "engine/settings/system_settings.h"
#include "util/log.h"
#include "util/secure.h"

#include <cstring>
#include <vector>

namespace {

// The separator line of the calculation trace: 84 hyphens and an empty line.
constexpr const char kSep[] =
    "------------------------------------------------------------------------------------\r\n\r\n";

constexpr uint8_t kClaSecureMessaging = 0x04;

} // namespace

// Any other value, such as 2, falls back to no security instead of being reported as an error.
uint32_t GPSecureChannel::NormalizeLevel(uint32_t level)
{
    return IsSecuredLevel(level) ? level : kLevelNone;
}

bool GPSecureChannel::IsSecuredLevel(uint32_t level)
{
    return level == kLevelMac || level == kLevelMacEnc;
}

// Lc is a single byte that must also count the 8 MAC bytes, so a plain Lc of 247 is the most that
// fits; 248 would give 256. On success it also traces the command, so it must be called while the
// command is still in plain form.
bool GPSecureChannel::FitsSecured(const Apdu &command, uint32_t plainLc, uint32_t securedLength)
{
    if (plainLc + 8 > 0xFF || securedLength > Apdu::kMaxBytes)
        return false;
    OutputHexLog("Apdu plaintext : ", command.GetBytes(), static_cast<int>(command.GetLength()));
    OutputLog("\r\n");
    return true;
}

void GPSecureChannel::LogHeading(const char *title)
{
    OutputLog("\r\n");
    OutputLog("%s\r\n", title);
    OutputLog("%s", kSep);
}

void GPSecureChannel::LogSeparator()
{
    OutputLog("%s", kSep);
}

void GPSecureChannel::LogKey(const char *label, const uint8_t *key, uint32_t length) const
{
    OutputLog("%s%s\r\n", label, TraceKeyText(key, length, m_alwaysShowKeys).c_str());
}

bool GPSecureChannel::CompareTraced(const char *calculatedLabel, const uint8_t *calculated,
                                    const char *receivedLabel, const uint8_t *received,
                                    const char *correctLine, const char *incorrectLine)
{
    OutputHexLog(calculatedLabel, calculated, 8);
    OutputLog("\r\n");
    OutputHexLog(receivedLabel, received, 8);
    OutputLog("\r\n");
    // The comparison takes the same time wherever the bytes differ, so timing does not show how
    // much of a value was right.
    const bool equal = ConstantTimeEqual(calculated, received, 8);
    OutputLog("%s\r\n", equal ? correctLine : incorrectLine);
    return equal;
}

int GPSecureChannel::BuildInitializeUpdate(uint8_t keyVersion, const uint8_t hostChallenge[8],
                                           Apdu &out)
{
    // Kept because session keys and cryptograms are later derived from this challenge; calling
    // this again before the card's answer is processed would break the match.
    std::memcpy(m_hostChallenge, hostChallenge, sizeof m_hostChallenge);
    uint8_t command[13] = {0x80, 0x50, keyVersion, 0x00, 0x08};
    std::memcpy(command + 5, m_hostChallenge, sizeof m_hostChallenge);
    out.SetBytes(command, sizeof command);
    return 0;
}

int GPSecureChannel::BuildExternalAuthenticate(Apdu &out)
{
    // Lc is already 0x10, the 8-byte cryptogram plus the 8-byte MAC still to come, because the MAC
    // covers the final header. It is computed over the first 13 bytes, 5 of header and 8 of
    // cryptogram.
    uint8_t command[21] = {0x84, 0x82, static_cast<uint8_t>(m_securityLevel), 0x00, 0x10};
    std::memcpy(command + 5, m_hostCryptogram, sizeof m_hostCryptogram);
    if (ComputeCMac(command, 13, command + 13) != 0)
        return 1;
    out.SetBytes(command, sizeof command);
    return 0;
}

// Reverses the wrap on a copy and stores the result only at the end, so the command stays
// unchanged on failure. At level 3 with 16-byte blocks, Lc 24 drops to 16 without the MAC, then to
// 10 if the padding took 6 bytes, leaving a 15-byte command.
int GPSecureChannel::UnwrapApdu(Apdu &command)
{
    const uint32_t length = command.GetLength();
    const uint8_t *bytes = command.GetBytes();
    OutputHexLog("Apdu secured : ", bytes, static_cast<int>(length));
    OutputLog("\r\n");

    const auto formatError = [](const char *line) {
        OutputLog("%s\r\n", line);
        OutputLog("\r\n");
        return kFormatError;
    };
    // The length test comes first so that byte 4 exists when it is read. The match must be exact,
    // so a command with a trailing Le byte is refused.
    if (length < 5 || length != bytes[4] + 5u)
        return formatError("Apdu incorrect!");
    uint8_t buffer[Apdu::kMaxBytes + 1];
    std::memcpy(buffer, bytes, length);
    uint32_t lc = buffer[4];

    if (IsSecuredLevel(m_securityLevel)) {
        if ((buffer[0] & kClaSecureMessaging) == 0)
            return formatError("Apdu secured text isn't Secure messaging");
        if (lc < 8)
            return formatError("Apdu incorrect!");
        lc -= 8;
    }
    if (m_securityLevel == kLevelMacEnc) {
        // Checked after the MAC bytes are taken off, since only the enciphered part is made of
        // whole blocks. An Lc of 0 passes and is left to DecipherCommandData.
        if (lc % m_blockSize != 0) {
            OutputLog("Apdu secured text LC isn't multiple of %u\r\n", m_blockSize);
            OutputLog("\r\n");
            return kFormatError;
        }
        uint8_t plain[Apdu::kMaxBytes + 1];
        uint32_t plainLength = 0;
        if (DecipherCommandData(buffer + 5, lc, plain, &plainLength) != 0)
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

int GPSecureChannel::EncryptWithDek(const uint8_t *data, uint32_t length, uint32_t padMode,
                                    uint8_t *out, uint32_t outCapacity, uint32_t *outLength) const
{
    *outLength = 0;
    // Rounds up to whole blocks: with 16-byte blocks, 20 becomes 32 and 16 stays 16.
    const uint32_t aligned = (length + m_blockSize - 1) / m_blockSize * m_blockSize;
    uint32_t padded = 0;
    bool marker = false;
    if (padMode <= 1) {
        padded = aligned;
    } else if (padMode == 2) {
        // Mode 2 adds the 0x80 marker only to unaligned data, so 16 bytes stay 16, whereas the
        // higher modes add it even there and grow to 32.
        marker = length % m_blockSize != 0;
        padded = aligned;
    } else if (padMode <= m_lastPadMode) {
        marker = true;
        padded = AlwaysPaddedLength(length);
    } else {
        return 1;
    }
    // Compares the padded size, not the input length, with the capacity, before anything is
    // written to out.
    if (padded > outCapacity || (length > 0 && data == nullptr) || out == nullptr)
        return 1;
    if (padded == 0)
        return 0;

    // The zero fill supplies the padding bytes, so only the marker has to be set. Its index is in
    // range because a marker is used only when the padded size exceeds the length.
    std::vector<uint8_t> block(padded, 0);
    if (length > 0)
        std::memcpy(block.data(), data, length);
    if (marker)
        block[length] = 0x80;
    int enciphered = 0;
    const int rc = EncipherDekBlocks(block.data(), padded, out, &enciphered);
    // The copy holds the plain data, so it is wiped before the result is examined, on failure as
    // well.
    SecureWipe(block.data(), block.size());
    if (rc != 0)
        return 1;
    *outLength = static_cast<uint32_t>(enciphered);
    return 0;
}

int GPSecureChannel::GetDiversificationData(uint8_t out[12]) const
{
    std::memcpy(out, m_initUpdateResponse, 12);
    return 0;
}
