// The PUT KEY builders of GPCommandBuilder: DES and AES keys and key sets, and RSA keys.

#include "engine/builder/builder_internal.h"
#include "engine/builder/gp_command_builder.h"
#include "engine/scp/security_channel.h"

#include "crypto/aes.h"
#include "crypto/des.h"
#include "util/log.h"
#include "util/secure.h"
#include "util/text.h"

#include <cstring>

using builder_detail::CeilDiv;
using builder_detail::Command;
using builder_detail::kClaGp;

namespace {

constexpr uint8_t kInsPutKey = 0xD8;
constexpr uint8_t kKeyTypeDes = 0x80;
constexpr uint8_t kKeyTypeAes = 0x88;
// Serves both as the length of the clear two-key value and as the number of enciphered bytes
// placed in a command.
constexpr uint32_t kDesKeyLength = 16;
// Largest RSA key component accepted (far above the 512 bytes of a 4096-bit modulus); keeps every
// length field within 82 xx xx and the encipherment within the channels' limits.
constexpr uint32_t kMaxRsaComponentLength = 4096;

// Rounds up to whole AES blocks: 16 stays 16, 24 gives (24 + 15) / 16 * 16 = 32.
uint32_t RoundUp16(uint32_t n)
{
    return (n + 15) / 16 * 16;
}

// First three bytes of two-key triple-DES ECB of eight 00 bytes under the clear key.
void DesCheckValue(const uint8_t *key, uint8_t out[3])
{
    // Takes the clear key, not the enciphered one, because the card compares the result with the
    // key it has deciphered. The key must have 16 readable bytes.
    const uint8_t zeros[8] = {};
    uint8_t block[8];
    DES des;
    des.TripleDes(0, key, zeros, block);
    std::memcpy(out, block, 3);
    SecureWipe(block, sizeof block);
}

// First three bytes of AES-ECB of one block of sixteen 01 bytes under the clear key.
bool AesCheckValue(const uint8_t *key, uint32_t keyLength, uint8_t out[3])
{
    AES aes(key, static_cast<int>(keyLength));
    // Without a usable key schedule there is no check value, so out is left untouched and the
    // caller must drop the command.
    if (!aes.IsValid()) {
        return false;
    }
    uint8_t block[16];
    std::memset(block, 0x01, sizeof block);
    aes.EncryptBlock(block, block);
    std::memcpy(out, block, 3);
    SecureWipe(block, sizeof block);
    return true;
}

// The three AES key sizes; callers test this first, so later casts to one byte and the rounding to
// 16 or 32 stay in range.
bool IsAesKeyLength(size_t length)
{
    return length == 16 || length == 24 || length == 32;
}

// EncryptWithDek into a buffer of its own; false (logged) when the channel refuses or gives fewer
// than `need` bytes.
bool Encipher(const SecurityChannel &channel, const uint8_t *data, uint32_t length,
              uint32_t padMode, uint32_t need, std::vector<uint8_t> &out)
{
    // The 32 spare bytes leave room for padding the channel may add; the final size comes from
    // outLength.
    out.assign(length + 32, 0);
    uint32_t outLength = 0;
    // The lower bound lets callers copy `need` bytes without another check, and the upper bound
    // keeps the resize below from passing off bytes beyond the buffer as ciphertext.
    if (channel.EncryptWithDek(data, length, padMode, out.data(), static_cast<uint32_t>(out.size()),
                               &outLength) != 0 ||
        outLength < need || outLength > out.size()) {
        OutputLog("Enciphering the key data with the secure channel's DEK failed\r\n");
        out.clear();
        return false;
    }
    out.resize(outLength);
    return true;
}

// The length field of an RSA component: one byte up to 128 (so 128 is the single byte 80), else
// the BER long form.
void AppendRsaLength(std::vector<uint8_t> &data, uint32_t n)
{
    // Examples: 128 gives 80, 129 gives 81 81, 256 gives 82 01 00.
    if (n <= 128) {
        data.push_back(static_cast<uint8_t>(n));
        return;
    }
    uint8_t length[5];
    int count = 0;
    EncodeBerLength(n, length, &count);
    data.insert(data.end(), length, length + count);
}

// The channel a single DES or AES key is put under: with none, or one of neither SCP02 nor SCP03,
// the builder's error with its log line; else 0 and its SCP number in scp.
int SingleKeyChannel(const SecurityChannel *channel, int &scp)
{
    if (!channel) {
        OutputLog("No secure channel set for the command\r\n");
        return GPCommandBuilder::kNoChannel;
    }
    // Set before the test, so scp also holds the number of a refused channel; callers use it only
    // after a return of 0.
    scp = channel->GetScpNumber();
    if (scp != 2 && scp != 3) {
        OutputLog("Put Key is not supported under SCP%02d\r\n", scp);
        return GPCommandBuilder::kNotForChannel;
    }
    return 0;
}

} // namespace

// Puts three DES keys in one command. Each key adds a block of type, length, 16 enciphered bytes,
// check value length and 3 check bytes, 22 in all, so with the version byte the data is 1 + 3 * 22
// = 67 bytes.
int GPCommandBuilder::BuildPutKeySetDes(uint8_t p1, uint8_t p2, uint8_t newVersion, Bytes keys,
                                        Apdu &apdu)
{
    if (keys.size() != 3 * kDesKeyLength) {
        OutputLog("A DES key set needs 48 key bytes, %zu given\r\n", keys.size());
        return kBadArgument;
    }
    if (!m_channel) {
        OutputLog("No secure channel set for the command\r\n");
        return kNoChannel;
    }
    // Clearing the top bit of P1 says no further PUT KEY follows; the top bit of P2 says the
    // command carries several keys. A p2 of 00 becomes 81.
    std::vector<uint8_t> cmd = Command({kClaGp, kInsPutKey, static_cast<uint8_t>(p1 & 0x7F),
                                        static_cast<uint8_t>(p2 | 0x81), 0, newVersion});
    for (int i = 0; i < 3; ++i) {
        // The keys lie end to end, so key i starts at 16 * i: 0, 16 and 32.
        const uint8_t *key = keys.data() + i * kDesKeyLength;
        std::vector<uint8_t> enciphered;
        // Encipher has already logged the failure. Since apdu is written only by StoreWrapped at
        // the end, it is untouched on this path.
        if (!Encipher(*m_channel, key, kDesKeyLength, 0, kDesKeyLength, enciphered)) {
            return 1;
        }
        uint8_t kcv[3];
        DesCheckValue(key, kcv);
        cmd.insert(cmd.end(), {kKeyTypeDes, 0x10});
        // The channel may return more than 16 bytes; the length byte 10 promises exactly 16, so
        // the rest is left out.
        cmd.insert(cmd.end(), enciphered.begin(), enciphered.begin() + kDesKeyLength);
        cmd.push_back(0x03);
        cmd.insert(cmd.end(), kcv, kcv + 3);
    }
    return StoreWrapped(cmd, apdu);
}

// The AES counterpart of the DES set, limited to SCP03. All three keys share keyLength; it is sent
// with each key because the enciphered length alone cannot tell a 24-byte key from a 32-byte one.
int GPCommandBuilder::BuildPutKeySetAes(uint8_t p1, uint8_t p2, uint8_t newVersion, Bytes keys,
                                        uint32_t keyLength, Apdu &apdu)
{
    // The product is formed as size_t after the length test, so a wild keyLength cannot wrap into
    // a match.
    if (!IsAesKeyLength(keyLength) || keys.size() != 3 * static_cast<size_t>(keyLength)) {
        OutputLog("An AES key set needs three keys of 16, 24 or 32 bytes\r\n");
        return kBadArgument;
    }
    if (!m_channel) {
        OutputLog("No secure channel set for the command\r\n");
        return kNoChannel;
    }
    if (m_channel->GetScpNumber() != 3) {
        OutputLog("An AES key set can only be put under an SCP03 secure channel\r\n");
        return kNotForChannel;
    }
    const uint32_t padded = RoundUp16(keyLength);
    std::vector<uint8_t> cmd = Command({kClaGp, kInsPutKey, static_cast<uint8_t>(p1 & 0x7F),
                                        static_cast<uint8_t>(p2 | 0x81), 0, newVersion});
    for (int i = 0; i < 3; ++i) {
        const uint8_t *key = keys.data() + i * keyLength;
        std::vector<uint8_t> enciphered;
        uint8_t kcv[3];
        // The enciphered key must fill whole AES blocks, hence `padded` as the minimum, while the
        // check value is computed over the clear key at its real length.
        if (!Encipher(*m_channel, key, keyLength, 1, padded, enciphered) ||
            !AesCheckValue(key, keyLength, kcv)) {
            return 1;
        }
        // The outer length counts the key length byte as well as the ciphertext. For a 24-byte key
        // this gives 88 21 18: 33 bytes follow, one of them the length 24, and 32 are ciphertext.
        cmd.insert(cmd.end(), {kKeyTypeAes, static_cast<uint8_t>(padded + 1),
                               static_cast<uint8_t>(keyLength)});
        cmd.insert(cmd.end(), enciphered.begin(), enciphered.begin() + padded);
        cmd.push_back(0x03);
        cmd.insert(cmd.end(), kcv, kcv + 3);
    }
    return StoreWrapped(cmd, apdu);
}

// Puts one DES key, with P2 passed on as given, unlike the set builder, which forces bits in it.
// The layout of the key block depends on the channel's SCP number.
int GPCommandBuilder::BuildPutKeyDes(uint8_t p1, uint8_t p2, uint8_t newVersion, Bytes key,
                                     Apdu &apdu)
{
    if (key.size() != kDesKeyLength) {
        OutputLog("A DES key needs 16 key bytes, %zu given\r\n", key.size());
        return kBadArgument;
    }
    int scp = 0;
    // From here on m_channel is known to be non-null and scp to be 2 or 3, so the else branch
    // below means SCP03.
    if (const int rc = SingleKeyChannel(m_channel, scp)) {
        return rc;
    }
    std::vector<uint8_t> enciphered;
    if (!Encipher(*m_channel, key.data(), kDesKeyLength, 0, kDesKeyLength, enciphered)) {
        return 1;
    }
    uint8_t kcv[3];
    DesCheckValue(key.data(), kcv);
    std::vector<uint8_t> cmd =
        Command({kClaGp, kInsPutKey, static_cast<uint8_t>(p1 & 0x7F), p2, 0, newVersion});
    if (scp == 2) {
        cmd.insert(cmd.end(), {kKeyTypeDes, 0x10});
    } else {
        // SCP03 adds the clear key length: 11 is 17 bytes, made up of the length byte 10 and 16
        // bytes of ciphertext.
        cmd.insert(cmd.end(), {kKeyTypeDes, 0x11, 0x10});
    }
    cmd.insert(cmd.end(), enciphered.begin(), enciphered.begin() + kDesKeyLength);
    cmd.push_back(0x03);
    cmd.insert(cmd.end(), kcv, kcv + 3);
    return StoreWrapped(cmd, apdu);
}

// Puts one AES key under SCP02 or SCP03. Both share the check value and the tail; they differ in
// how many enciphered bytes are needed and in whether the clear key length is sent.
int GPCommandBuilder::BuildPutKeyAes(uint8_t p1, uint8_t p2, uint8_t newVersion, Bytes key,
                                     Apdu &apdu)
{
    if (!IsAesKeyLength(key.size())) {
        OutputLog("An AES key needs 16, 24 or 32 key bytes, %zu given\r\n", key.size());
        return kBadArgument;
    }
    int scp = 0;
    if (const int rc = SingleKeyChannel(m_channel, scp)) {
        return rc;
    }
    const uint32_t length = static_cast<uint32_t>(key.size());
    const uint32_t padded = RoundUp16(length);
    std::vector<uint8_t> enciphered;
    uint8_t kcv[3];
    // The minimum must match the number of bytes copied below: for a 24-byte key, 24 under SCP02
    // and 32 under SCP03.
    if (!Encipher(*m_channel, key.data(), length, 0, scp == 2 ? length : padded, enciphered) ||
        !AesCheckValue(key.data(), length, kcv)) {
        return 1;
    }
    std::vector<uint8_t> cmd =
        Command({kClaGp, kInsPutKey, static_cast<uint8_t>(p1 & 0x7F), p2, 0, newVersion});
    if (scp == 2) {
        // One length only: a 24-byte key gives 88 18 followed by 24 enciphered bytes.
        cmd.insert(cmd.end(), {kKeyTypeAes, static_cast<uint8_t>(length)});
        cmd.insert(cmd.end(), enciphered.begin(), enciphered.begin() + length);
    } else {
        cmd.insert(cmd.end(),
                   {kKeyTypeAes, static_cast<uint8_t>(padded + 1), static_cast<uint8_t>(length)});
        cmd.insert(cmd.end(), enciphered.begin(), enciphered.begin() + padded);
    }
    cmd.push_back(0x03);
    cmd.insert(cmd.end(), kcv, kcv + 3);
    return StoreWrapped(cmd, apdu);
}

namespace {

// One component of an RSA key: type, length field(s) by protocol, bytes; enciphered with pad mode
// 3 when asked. False when the channel refuses the encipherment.
bool AppendRsaComponent(const SecurityChannel &channel, std::vector<uint8_t> &data, uint8_t type,
                        GPCommandBuilder::Bytes component, bool encipher)
{
    // Holds what is really sent, clear or enciphered, so that the lengths below are taken from it
    // and not from the component, which padding may have made shorter than the ciphertext.
    std::vector<uint8_t> value;
    if (!encipher) {
        // The minimum of 1 passed to Encipher in the other branch refuses only an empty result, as
        // the padded length is left to the channel.
        value.assign(component.begin(), component.end());
    } else if (!Encipher(channel, component.data(), static_cast<uint32_t>(component.size()), 3, 1,
                         value)) {
        return false;
    }
    const uint32_t n = static_cast<uint32_t>(value.size());
    // Nothing is added to data before this point, so a refused encipherment leaves it as it was.
    data.push_back(type);
    if (channel.GetScpNumber() == 3) {
        AppendRsaLength(data, n + 1);
    }
    AppendRsaLength(data, n);
    data.insert(data.end(), value.begin(), value.end());
    return true;
}

// Runs before the channel is used, so that a bad component is refused before any key data is
// enciphered. It also makes the later casts of component sizes to 32 bits lossless.
bool RsaComponentsFit(std::initializer_list<GPCommandBuilder::Bytes> components)
{
    for (const GPCommandBuilder::Bytes &c : components) {
        if (c.empty() || c.size() > kMaxRsaComponentLength) {
            OutputLog("RSA key component of %zu bytes refused (1 to %u bytes)\r\n", c.size(),
                      kMaxRsaComponentLength);
            return false;
        }
    }
    return true;
}

} // namespace

// Cuts finished key data into pieces with no regard to component borders, so a length field or
// value may run on into the next command. Every command carries the same P1 and P2.
int GPCommandBuilder::AppendPutKeySeries(uint8_t p1, uint8_t p2, const std::vector<uint8_t> &data,
                                         ApduList &list)
{
    const size_t pieces = CeilDiv(static_cast<uint32_t>(data.size()), kRsaPieceSize);
    const int room = ApduList::kCapacity - list.GetCount();
    // Tested before the first append, so a lack of room leaves the list unchanged; an error from
    // AppendWrapped further down does not take back the pieces already added.
    if (pieces > static_cast<size_t>(room)) {
        OutputLog("Put Key needs %zu commands, more than the %d the list can take\r\n", pieces,
                  room);
        return kTooManyCommands;
    }
    for (size_t offset = 0; offset < data.size(); offset += kRsaPieceSize) {
        // The last piece takes what is left: its size is smaller than kRsaPieceSize unless the
        // data divides evenly.
        const size_t size = std::min<size_t>(kRsaPieceSize, data.size() - offset);
        std::vector<uint8_t> cmd = Command({kClaGp, kInsPutKey, p1, p2, 0});
        cmd.insert(cmd.end(), data.begin() + offset, data.begin() + offset + size);
        if (const int result = AppendWrapped(cmd, list)) {
            return result;
        }
    }
    return 0;
}

int GPCommandBuilder::BuildPutKeyRsaPublic(uint8_t p1, uint8_t newVersion, uint8_t p2,
                                           Bytes modulus, Bytes exponent, ApduList &list)
{
    if (!RsaComponentsFit({modulus, exponent})) {
        return kBadArgument;
    }
    if (!m_channel) {
        OutputLog("No secure channel set for the command\r\n");
        return kNoChannel;
    }
    // The version stands once at the head of the data, so only the first command of the series
    // carries it.
    std::vector<uint8_t> data = {newVersion};
    // The results can be ignored: with encipher false the helper never calls the channel's
    // encipherment, its one way to fail.
    AppendRsaComponent(*m_channel, data, 0xA1, modulus, false);
    AppendRsaComponent(*m_channel, data, 0xA0, exponent, false);
    return AppendPutKeySeries(p1, p2, data, list);
}

// The private exponent is enciphered in either case; modulusInClear decides only about the
// modulus, whose type byte tells the card which form it gets.
int GPCommandBuilder::BuildPutKeyRsaPrivate(uint8_t p1, uint8_t newVersion, uint8_t p2,
                                            Bytes modulus, Bytes privateExponent,
                                            uint32_t modulusInClear, ApduList &list)
{
    if (!RsaComponentsFit({modulus, privateExponent})) {
        return kBadArgument;
    }
    if (!m_channel) {
        OutputLog("No secure channel set for the command\r\n");
        return kNoChannel;
    }
    std::vector<uint8_t> data = {newVersion};
    const bool clear = modulusInClear != 0;
    // The short-circuit matters: once the modulus is refused, the exponent is not enciphered.
    if (!AppendRsaComponent(*m_channel, data, clear ? 0xA1 : 0xA2, modulus, !clear) ||
        !AppendRsaComponent(*m_channel, data, 0xA3, privateExponent, true)) {
        return 1;
    }
    return AppendPutKeySeries(p1, p2, data, list);
}

// Takes the key as five components, each enciphered separately, with its own type and length. The
// list is touched only after all five have succeeded.
int GPCommandBuilder::BuildPutKeyRsaPrivateCrt(uint8_t p1, uint8_t newVersion, uint8_t p2, Bytes p,
                                               Bytes q, Bytes dp1, Bytes dq1, Bytes pq,
                                               ApduList &list)
{
    if (!RsaComponentsFit({p, q, dp1, dq1, pq})) {
        return kBadArgument;
    }
    if (!m_channel) {
        OutputLog("No secure channel set for the command\r\n");
        return kNoChannel;
    }
    std::vector<uint8_t> data = {newVersion};
    // The order sent follows the type bytes A4 to A8, not the parameters: pq comes last in the
    // signature but third in the data. Type and component must be moved together.
    if (!AppendRsaComponent(*m_channel, data, 0xA4, p, true) ||
        !AppendRsaComponent(*m_channel, data, 0xA5, q, true) ||
        !AppendRsaComponent(*m_channel, data, 0xA6, pq, true) ||
        !AppendRsaComponent(*m_channel, data, 0xA7, dp1, true) ||
        !AppendRsaComponent(*m_channel, data, 0xA8, dq1, true)) {
        return 1;
    }
    return AppendPutKeySeries(p1, p2, data, list);
}
