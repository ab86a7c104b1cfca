// The key list of the card and PUT KEY of key sets, single keys and RSA keys.

#include "engine/builder/gp_command_builder.h"
#include "engine/operations/card_operations.h"
#include "engine/operations/card_operations_internal.h"
#include "engine/operations/card_operations_notice.h"
#include "engine/operations/engine_globals.h"
#include "engine/scp/gp_scp02.h"
#include "engine/settings/card_manager_config.h"
#include "engine/tlv/tlv_list.h"

#include "crypto/des.h"
#include "util/hex.h"
#include "util/log.h"
#include "util/random.h"
#include "util/secure.h"
#include "util/text.h"

#include <array>
#include <cstring>
#include <optional>
#include <vector>

using namespace cardops;

namespace {

// Reads the card's key list and loads DES, AES and RSA keys with PUT KEY. The text forms turn hex
// digits into self-wiping buffers and call the binary forms, which pass a build callback to PutKey
// or PutRsaKey. Those open the secure channel first and only then run the callback, so a command
// is built for the channel it is sent on. A text form still holds its OperationScope when the
// binary form creates another, so the scope must allow nesting on one thread.
constexpr size_t kDesKeyLength = 16;
// Bounds the size of the whole output vector, including records it held before parsing.
constexpr int kMaxKeyRecords = 100;

// Key bytes that are wiped when they go out of scope.
class KeyBytes
{
public:
    explicit KeyBytes(size_t n = 0) : m_bytes(n) {}
    // Wipes the bytes the vector holds at that moment; a buffer given up earlier by growing the
    // vector would not be covered, so size it once.
    ~KeyBytes() { SecureWipe(m_bytes.data(), m_bytes.size()); }
    // No copies, so key bytes are not duplicated by passing the object around.
    KeyBytes(const KeyBytes &) = delete;
    KeyBytes &operator=(const KeyBytes &) = delete;
    std::vector<uint8_t> &Get() { return m_bytes; }
    // Borrows the bytes: the view is valid only while this object lives and its vector is not
    // reassigned.
    OpBytes View() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

// Also rejects zero and negative lengths, which the callers rely on before converting the length
// to size_t.
bool IsAesKeyLength(int32_t length)
{
    return length == 16 || length == 24 || length == 32;
}

// A key text: hex digits only, an even count, and (when given) one of the allowed byte lengths.
bool KeyTextToBytes(std::string_view text, std::initializer_list<size_t> lengths, KeyBytes &out)
{
    // An empty list of lengths accepts any even number of digits, as the RSA parts need.
    bool lengthOk = lengths.size() == 0;
    // The allowed lengths are in bytes and the text has two digits for each: 48 bytes need 96
    // digits.
    for (size_t n : lengths)
        lengthOk = lengthOk || text.size() == 2 * n;
    // IsHexString returns 0 for a valid text. On failure out is left as it was.
    if (IsHexString(text) != 0 || text.size() % 2 != 0 || !lengthOk) {
        OutputLog("Key value is not a valid hex string!\r\n");
        return false;
    }
    out.Get() = FromHex(text);
    return true;
}

// ENC, MAC and DEK from one master key: each is the two-key triple-DES ECB encipherment of
// D F0 k D 0F k (k = 1, 2, 3) with D the six bytes the mode takes from the diversification data.
int DiversifyMasterKey(const uint8_t master[16], int32_t mode, const uint8_t data[12],
                       uint8_t keys[48])
{
    // For data bytes 00 01 02 ... 0B, mode 1 takes 00 01 04 05 06 07 and the other branch takes 04
    // 05 06 07 08 09. The caller admits only modes 1 and 2 here.
    uint8_t d[6];
    if (mode == 1) {
        const uint8_t picked[6] = {data[0], data[1], data[4], data[5], data[6], data[7]};
        std::memcpy(d, picked, 6);
    } else {
        std::memcpy(d, data + 4, 6);
    }
    DES des;
    for (uint8_t k = 1; k <= 3; ++k) {
        // For k = 2 the block is D F0 02 D 0F 02, and its encipherment fills keys[16] to keys[31].
        // The two halves differ in F0 and 0F, so ECB does not give the key two equal halves.
        uint8_t block[16];
        std::memcpy(block, d, 6);
        block[6] = 0xF0;
        block[7] = k;
        std::memcpy(block + 8, d, 6);
        block[14] = 0x0F;
        block[15] = k;
        int length = 0;
        // The length is checked too, so a short result cannot leave part of a key unset. A failure
        // may leave earlier keys already written to the output.
        if (des.EcbCrypt(0, master, block, 16, keys + 16 * (k - 1), &length) != 0 || length != 16)
            return 1;
    }
    return 0;
}

// No start text in these three sets: OpenForPutKey has already logged the line end. The build
// failure texts have no placeholder, so the builder's code is not shown.
constexpr StepTexts kPutKeySetTexts = {nullptr, Logged("Get Put Key APDU failed!\r\n"),
                                       Logged("Executing Put Key APDU failed!\r\n"),
                                       Logged("Executing Put Key APDU SW incorrect!\r\n")};
constexpr StepTexts kPutKeyDesTexts = {nullptr, Logged("Get Put Key (3DES) APDU failed!\r\n"),
                                       Logged("Executing Put Key (3DES) APDU failed!\r\n"),
                                       Logged("Executing Put Key APDU (3DES) SW incorrect!\r\n")};
constexpr StepTexts kPutKeyAesTexts = {nullptr, Logged("Get Put Key (AES) APDU failed!\r\n"),
                                       Logged("Executing Put Key (AES) APDU failed!\r\n"),
                                       Logged("Executing Put Key APDU (AES) SW incorrect!\r\n")};

// Every PUT KEY opens the channel and logs a line end before its commands.
bool OpenForPutKey()
{
    if (GpOpenSecurityChannel(1) != 0)
        return false;
    OutputLog("\r\n");
    return true;
}

// One PUT KEY command on a freshly opened channel.
int PutKey(const StepTexts &texts, const std::function<int(Apdu &)> &build)
{
    if (!OpenForPutKey())
        return 1;
    // Only the status word counts; the answer's data are dropped.
    CardReply reply;
    return RunStep(texts, build, SwCheck::Ok, reply);
}

// The PUT KEY series of one RSA key on a freshly opened channel.
int PutRsaKey(bool isPublic, const std::function<int(ApduList &)> &build)
{
    if (!OpenForPutKey())
        return 1;
    ApduList list;
    // The whole series is built before the first command is sent, so a build failure does not
    // leave the card with part of a key.
    if (build(list) != 0) {
        OutputLog("%s", isPublic ? "Get Put Key (RSA Public Key) APDU Set failed!\r\n"
                                 : "Get Put Key (RSA Private Key) APDU Set failed!\r\n");
        return 1;
    }
    return SendSeries(list,
                      isPublic ? "Executing Put Key (RSA Public Key) APDU (%d) failed!\r\n"
                               : "Executing Put Key (RSA Private Key) APDU (%d) failed!\r\n",
                      isPublic ? "Executing Put Key (RSA Public Key) APDU (%d) SW incorrect!\r\n"
                               : "Executing Put Key (RSA Private Key) APDU (%d) SW incorrect!\r\n");
}

} // namespace

// Appends to keys without clearing them. Only an answer that cannot be parsed at the top level
// fails; foreign tags, unreadable E0 contents and short C0 entries are skipped, so one bad entry
// does not hide the rest.
int ParseKeyInformationTemplate(const uint8_t *answer, uint32_t length,
                                std::vector<KeyInfoRecord> &keys)
{
    BerTlvList top;
    if (top.Parse(answer, static_cast<int>(length)) != 0)
        return 1;
    for (int i = 0; i < top.GetCount(); ++i) {
        const BerTlvEntry *e0 = top.GetEntry(i);
        if (e0->tagLength != 1 || e0->tag[0] != 0xE0)
            continue;
        BerTlvList inner;
        if (inner.Parse(e0->value, static_cast<int>(e0->valueLength)) != 0)
            continue;
        for (int j = 0; j < inner.GetCount(); ++j) {
            const BerTlvEntry *c0 = inner.GetEntry(j);
            // Identifier, version and type take one byte each, so fewer than three bytes cannot
            // make a record.
            if (c0->tagLength != 1 || c0->tag[0] != 0xC0 || c0->valueLength < 3)
                continue;
            const uint8_t *v = c0->value;
            // FF in the type place announces the extended form, whose type is in the next byte;
            // without that byte the entry is skipped.
            if (v[2] == 0xFF && c0->valueLength < 4)
                continue;
            // A full list is a success holding the first records, not an error.
            if (static_cast<int>(keys.size()) >= kMaxKeyRecords)
                return 0;
            KeyInfoRecord record;
            record.SetKeyId(v[0]);
            record.SetKeyVersion(v[1]);
            // The value 01 20 80 10 gives id 01, version 20, type 80; 01 30 FF 88 gives id 01,
            // version 30, type 88. Bytes after the type are not read, so a key with several
            // components is listed by its first type.
            record.SetKeyType(v[2] == 0xFF ? v[3] : v[2]);
            keys.push_back(record);
        }
    }
    return 0;
}

// Works without opening a secure channel: SELECT, GET DATA, then INITIALIZE UPDATE. If the last
// step fails, the result is 1 although keys is already filled.
int GpGetKeyInformation(std::vector<KeyInfoRecord> &keys, uint8_t &defaultKeyVersion)
{
    OperationScope scope;
    keys.clear();
    // Clears the SCP02 state before ReadDefaultKeyVersion uses that builder for its INITIALIZE
    // UPDATE.
    g_pGPSCP02->Reset();
    // Emptied first so an AID from an earlier operation cannot steer the SELECT; unless the mode
    // is 0, it goes out without one.
    g_pCommandBuilder->ClearSdAid();
    if (g_pCardManagerConfig->GetAidSelectMode() == 0)
        PutDefaultSdAidInBuilder();
    // false: a locked domain ends the operation here.
    if (SelectSdByBuilderAid(false) != 0)
        return 1;

    CardReply reply;
    if (GetDataStep(
            0xE0,
            {"\r\nGet Data (Tag = E0) : \r\n",
             {},
             Noticed("Executing Get Data APDU failed!"),
             {"\r\nGet Data (Tag = E0) fail!!\r\n", "Executing Get Data APDU SW incorrect!"}},
            reply) != 0)
        return 1;
    if (const int parsed = ParseKeyInformationTemplate(reply.data, reply.length, keys); parsed != 0)
        return parsed;

    // Key version 00 leaves the choice to the card, and the answer names the version it used,
    // which is the default.
    if (ReadDefaultKeyVersion(defaultKeyVersion) != 0)
        return 1;
    OutputLog("\r\nDefault Key Version Number : %02X\r\n", defaultKeyVersion);
    return 0;
}

// Rule 1 takes three separate keys in 48 bytes; any other rule takes one 16-byte key and makes the
// set from it. The size must match exactly.
int GpPutKeySetDes(uint8_t p1, uint8_t keyId, uint8_t newVersion, OpBytes keys, int32_t rule,
                   int32_t diversification)
{
    OperationScope scope;
    const size_t needed = rule == 1 ? 3 * kDesKeyLength : kDesKeyLength;
    if (keys.size() != needed) {
        OutputLog("Get Put Key APDU failed!\r\n");
        return 1;
    }
    // The mode is ignored under rule 1, so it is checked only where a single key is expanded.
    if (rule != 1 && (diversification < 0 || diversification > 2)) {
        OutputLog("Key diversification mode %d not supported!\r\n", diversification);
        OutputLog("Get Put Key APDU failed!\r\n");
        return 1;
    }
    // Lives outside the callback so that it lasts through PutKey and is wiped on every return.
    KeyBytes set(3 * kDesKeyLength);
    // The set is made on the open channel: the diversification data come from its opening. A
    // failure there is reported as the command's build failure.
    return PutKey(kPutKeySetTexts, [&](Apdu &a) {
        uint8_t *out = set.Get().data();
        if (rule == 1) {
            std::memcpy(out, keys.data(), 3 * kDesKeyLength);
        } else if (diversification == 0) {
            // Mode 0 uses the one key unchanged for all three places.
            for (int i = 0; i < 3; ++i)
                std::memcpy(out + i * kDesKeyLength, keys.data(), kDesKeyLength);
        } else {
            uint8_t data[12] = {};
            if (g_pCommandBuilder->GetDiversificationData(data) != 0 ||
                DiversifyMasterKey(keys.data(), diversification, data, out) != 0)
                return 1;
        }
        return g_pCommandBuilder->BuildPutKeySetDes(p1, keyId, newVersion, set.View(), a);
    });
}

int GpPutKeySetAes(uint8_t p1, uint8_t keyId, uint8_t newVersion, OpBytes keys, int32_t keyLength)
{
    OperationScope scope;
    // A longer input is accepted and only the first three keys are used: with keyLength 32 that is
    // 96 bytes. The length test comes first, so the cast never sees a negative value.
    if (!IsAesKeyLength(keyLength) || keys.size() < 3 * static_cast<size_t>(keyLength)) {
        OutputLog("Get Put Key APDU failed!\r\n");
        return 1;
    }
    const size_t n = 3 * static_cast<size_t>(keyLength);
    KeyBytes set(n);
    std::memcpy(set.Get().data(), keys.data(), n);
    return PutKey(kPutKeySetTexts, [&](Apdu &a) {
        return g_pCommandBuilder->BuildPutKeySetAes(p1, keyId, newVersion, set.View(),
                                                    static_cast<uint32_t>(keyLength), a);
    });
}

int GpPutKeyDes(uint8_t p1, uint8_t newVersion, uint8_t p2, OpBytes key)
{
    OperationScope scope;
    return PutKey(kPutKeyDesTexts, [&](Apdu &a) {
        // The builder takes p2 before newVersion, the reverse of this function. All are uint8_t,
        // so a swap would compile unnoticed.
        return g_pCommandBuilder->BuildPutKeyDes(p1, p2, newVersion, key, a);
    });
}

int GpPutKeyAes(uint8_t p1, uint8_t newVersion, uint8_t p2, OpBytes key, int32_t keyLength)
{
    OperationScope scope;
    if (!IsAesKeyLength(keyLength) || key.size() < static_cast<size_t>(keyLength)) {
        OutputLog("Get Put Key (AES) APDU failed!\r\n");
        return 1;
    }
    // A view into the caller's bytes, not a copy; that suffices because PutKey finishes before
    // this function returns.
    const OpBytes used = key.first(static_cast<size_t>(keyLength));
    return PutKey(kPutKeyAesTexts, [&](Apdu &a) {
        return g_pCommandBuilder->BuildPutKeyAes(p1, p2, newVersion, used, a);
    });
}

int GpPutKeyRsaPublic(uint8_t p1, uint8_t newVersion, uint8_t p2, OpBytes modulus, OpBytes exponent)
{
    OperationScope scope;
    return PutRsaKey(true, [&](ApduList &list) {
        // Here newVersion comes before p2, unlike in the single DES and AES key builders.
        return g_pCommandBuilder->BuildPutKeyRsaPublic(p1, newVersion, p2, modulus, exponent, list);
    });
}

int GpPutKeyRsaPrivate(uint8_t p1, uint8_t newVersion, uint8_t p2, OpBytes modulus,
                       OpBytes privateExponent, int32_t modulusInClear)
{
    OperationScope scope;
    return PutRsaKey(false, [&](ApduList &list) {
        return g_pCommandBuilder->BuildPutKeyRsaPrivate(
            p1, newVersion, p2, modulus, privateExponent,
            static_cast<uint32_t>(modulusInClear != 0 ? 1 : 0), list);
    });
}

int GpPutKeyRsaPrivateCrt(uint8_t p1, uint8_t newVersion, uint8_t p2, OpBytes p, OpBytes q,
                          OpBytes dp1, OpBytes dq1, OpBytes pq)
{
    OperationScope scope;
    return PutRsaKey(false, [&](ApduList &list) {
        // The five parts share one type, so only their order tells them apart; keep it the same
        // here, in the signature and in the text form.
        return g_pCommandBuilder->BuildPutKeyRsaPrivateCrt(p1, newVersion, p2, p, q, dp1, dq1, pq,
                                                           list);
    });
}

// --- Text forms ---

int GpPutKeySetDesHex(uint8_t p1, uint8_t keyId, uint8_t newVersion, std::string_view keys,
                      int32_t rule, int32_t diversification)
{
    OperationScope scope;
    KeyBytes bytes;
    // Rule 1 needs 96 hex digits, any other rule 32; the mode is left for the binary form to
    // check.
    if (!KeyTextToBytes(keys, {rule == 1 ? 3 * kDesKeyLength : kDesKeyLength}, bytes))
        return 1;
    return GpPutKeySetDes(p1, keyId, newVersion, bytes.View(), rule, diversification);
}

int GpPutKeySetAesHex(uint8_t p1, uint8_t keyId, uint8_t newVersion, std::string_view keys,
                      int32_t keyLength)
{
    OperationScope scope;
    KeyBytes bytes;
    // Checked before the multiplication below, where a negative length would turn into a huge
    // size_t.
    if (!IsAesKeyLength(keyLength)) {
        OutputLog("Key value is not a valid hex string!\r\n");
        return 1;
    }
    if (!KeyTextToBytes(keys, {3 * static_cast<size_t>(keyLength)}, bytes))
        return 1;
    return GpPutKeySetAes(p1, keyId, newVersion, bytes.View(), keyLength);
}

int GpPutKeyDesHex(uint8_t p1, uint8_t newVersion, uint8_t p2, std::string_view key)
{
    OperationScope scope;
    KeyBytes bytes;
    if (!KeyTextToBytes(key, {kDesKeyLength}, bytes))
        return 1;
    return GpPutKeyDes(p1, newVersion, p2, bytes.View());
}

int GpPutKeyAesHex(uint8_t p1, uint8_t newVersion, uint8_t p2, std::string_view key)
{
    OperationScope scope;
    KeyBytes bytes;
    if (!KeyTextToBytes(key, {16, 24, 32}, bytes))
        return 1;
    // The key length follows from the text: 48 digits are 24 bytes, so 24 is passed.
    return GpPutKeyAes(p1, newVersion, p2, bytes.View(), static_cast<int32_t>(bytes.View().size()));
}

int GpPutKeyRsaPublicHex(uint8_t p1, uint8_t newVersion, uint8_t p2, std::string_view modulus,
                         std::string_view exponent)
{
    OperationScope scope;
    KeyBytes n, e;
    // Any length is allowed but the digit count must be even, so an exponent of 65537 is written
    // 010001, not 10001.
    if (!KeyTextToBytes(modulus, {}, n) || !KeyTextToBytes(exponent, {}, e))
        return 1;
    return GpPutKeyRsaPublic(p1, newVersion, p2, n.View(), e.View());
}

int GpPutKeyRsaPrivateHex(uint8_t p1, uint8_t newVersion, uint8_t p2, std::string_view modulus,
                          std::string_view privateExponent, int32_t modulusInClear)
{
    OperationScope scope;
    KeyBytes n, d;
    if (!KeyTextToBytes(modulus, {}, n) || !KeyTextToBytes(privateExponent, {}, d))
        return 1;
    return GpPutKeyRsaPrivate(p1, newVersion, p2, n.View(), d.View(), modulusInClear);
}

int GpPutKeyRsaPrivateCrtHex(uint8_t p1, uint8_t newVersion, uint8_t p2, std::string_view p,
                             std::string_view q, std::string_view dp1, std::string_view dq1,
                             std::string_view pq)
{
    OperationScope scope;
    KeyBytes bp, bq, bdp, bdq, bpq;
    // All five texts are converted before the channel opens, so a typing error in the last one
    // sends nothing to the card. Parts converted by then are wiped on the return.
    if (!KeyTextToBytes(p, {}, bp) || !KeyTextToBytes(q, {}, bq) || !KeyTextToBytes(dp1, {}, bdp) ||
        !KeyTextToBytes(dq1, {}, bdq) || !KeyTextToBytes(pq, {}, bpq))
        return 1;
    return GpPutKeyRsaPrivateCrt(p1, newVersion, p2, bp.View(), bq.View(), bdp.View(), bdq.View(),
                                 bpq.View());
}
