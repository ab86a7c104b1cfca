// Key check values, diversified keys and session keys of kcv.vec, computed with the primitives
// the secure channels build them from.

#include "crypto/aes.h"
#include "crypto/aes_cmac.h"
#include "crypto/des.h"
#include "tests/support/vec_file.h"
#include "util/hex.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using Bytes = std::vector<uint8_t>;

// Encrypts one block of eight zero bytes under the key and keeps the first three bytes of the
// result, written as six hex digits.
std::string DesKcv(const Bytes &key)
{
    DES des;
    return ToHex(des.EcbCrypt(0, key, Bytes(8, 0))).substr(0, 6);
}

std::string AesKcv(const Bytes &key)
{
    // The AES value starts from sixteen 0x01 bytes, where the DES one starts from zeros. Pad mode
    // 1 adds nothing to a full block, so exactly one block is encrypted.
    return ToHex(AES(key).EcbCrypt(0, Bytes(16, 1), 1)).substr(0, 6);
}

// Card key number k diversified from the master key (k = 1 ENC, 2 MAC, 3 DEK).
Bytes Diversify(const std::string &method, const Bytes &master, const Bytes &kdd, uint8_t k)
{
    if (method == "emv" || method == "visa2") {
        Bytes block;
        // Each pass appends one 8-byte block: six bytes of KDD, the tag and k. The 0xF0 block
        // becomes the first half of the key and the 0x0F block the second, so the order of the
        // tags matters. KDD must hold at least 10 bytes for emv and 8 for visa2.
        for (uint8_t tag : {uint8_t(0xF0), uint8_t(0x0F)}) {
            if (method == "emv") {
                block.insert(block.end(), kdd.begin() + 4, kdd.begin() + 10);
            } else {
                // Bytes 2 and 3 of KDD are skipped here, so they have no effect on a visa2 key.
                block.insert(block.end(), kdd.begin(), kdd.begin() + 2);
                block.insert(block.end(), kdd.begin() + 4, kdd.begin() + 8);
            }
            block.push_back(tag);
            block.push_back(k);
        }
        DES des;
        return des.EcbCrypt(0, master, block);
    }
    // kdf3: AES-CMAC over i 00 00 00 k 00 KDD, concatenated and cut to the key length.
    const AES_CMAC cmac(master);
    Bytes out;
    // Each tag adds 16 bytes: a 16-byte master key takes one pass, while 24 and 32 bytes take two.
    // For 24 bytes the second tag is cut in half by the resize below.
    for (uint8_t i = 1; out.size() < master.size(); ++i) {
        Bytes input = {i, 0, 0, 0, k, 0};
        input.insert(input.end(), kdd.begin(), kdd.end());
        const auto tag = cmac.Mac(input);
        out.insert(out.end(), tag.begin(), tag.end());
    }
    out.resize(master.size());
    return out;
}

} // namespace

// Each record is recomputed according to its section and compared as hex text. Mismatches don't
// stop the loop, so one run reports every record that differs.
TEST(KcvVectors, EveryRecordOfKcvVecMatches)
{
    const VecFile file = ReadVecFile(SharedVectorPath("kcv.vec"));
    ASSERT_TRUE(file.error.empty()) << file.error;
    std::map<std::string, int> checked;
    for (const VecRecord &r : file.records) {
        SCOPED_TRACE(r.Name());
        if (r.section == "des_kcv") {
            EXPECT_EQ(DesKcv(r.Bytes("Key")), r.Text("Kcv"));
        } else if (r.section == "aes_kcv") {
            EXPECT_EQ(AesKcv(r.Bytes("Key")), r.Text("Kcv"));
        } else if (r.section == "diversification_kcv") {
            const std::string method = r.Text("Method");
            const bool aes = method == "kdf3";
            const char *names[3] = {"Enc", "Mac", "Dek"};
            for (uint8_t k = 1; k <= 3; ++k) {
                // k counts from 1 because it goes into the derivation input, so the order of names
                // has to follow the key numbers.
                const std::string name = names[k - 1];
                const Bytes key = Diversify(method, r.Bytes("MasterKey"), r.Bytes("Kdd"), k);
                EXPECT_EQ(ToHex(key), r.Text(name + "Key")) << name;
                // The check value follows the cipher of the derived key: AES for kdf3, DES for the
                // other methods.
                EXPECT_EQ(aes ? AesKcv(key) : DesKcv(key), r.Text(name + "Kcv")) << name;
            }
        } else if (r.section == "scp02_session_kcv") {
            Bytes block = r.Bytes("Constant");
            const Bytes seq = r.Bytes("SeqCounter");
            block.insert(block.end(), seq.begin(), seq.end());
            // Zeros fill the block to 16 bytes, so CBC yields a 16-byte session key with no
            // padding. A 2-byte constant and a 2-byte counter would leave 12 zeros.
            block.resize(16, 0);
            DES des;
            const Bytes key = des.CbcCrypt(0, r.Bytes("StaticKey"), Bytes(8, 0), block);
            EXPECT_EQ(ToHex(key), r.Text("SessionKey"));
            EXPECT_EQ(DesKcv(key), r.Text("Kcv"));
        } else if (r.section == "scp03_session_kcv") {
            Bytes input(11, 0);
            const Bytes constant = r.Bytes("Constant"), context = r.Bytes("Context");
            input.insert(input.end(), constant.begin(), constant.end());
            // After the constant come a zero separator, the output length in bits (0x0080 is 128)
            // and the block counter 1. One 16-byte CMAC tag is therefore the whole key.
            input.insert(input.end(), {0x00, 0x00, 0x80, 0x01});
            input.insert(input.end(), context.begin(), context.end());
            const auto tag = AES_CMAC(r.Bytes("StaticKey")).Mac(input);
            const Bytes key(tag.begin(), tag.end());
            EXPECT_EQ(ToHex(key), r.Text("SessionKey"));
            EXPECT_EQ(AesKcv(key), r.Text("Kcv"));
        } else {
            ADD_FAILURE() << "unknown section";
            continue;
        }
        ++checked[r.section];
    }
    // A section without records reads as 0 from the map and fails here, so a truncated vector file
    // can't pass by checking nothing.
    for (const char *s :
         {"des_kcv", "aes_kcv", "diversification_kcv", "scp02_session_kcv", "scp03_session_kcv"})
        EXPECT_GT(checked[s], 0) << "no record checked in section " << s;
}
