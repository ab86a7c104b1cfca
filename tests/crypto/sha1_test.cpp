// SHA-1: the known answers of sha1.vec, input in parts, and the context's result codes.

#include "crypto/sha1.h"
#include "tests/support/vec_file.h"
#include "util/hex.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using Bytes = std::vector<uint8_t>;

// Hashes the whole message with the one-call Sha1Digest and returns the 20 bytes as hex. The check
// is EXPECT_EQ because gtest's ASSERT macros return without a value and so need a void function.
std::string Digest(const Bytes &msg)
{
    uint8_t out[20];
    EXPECT_EQ(Sha1Digest(msg.data(), int(msg.size()), out), 0);
    return ToHex(Bytes(out, out + 20));
}

} // namespace

TEST(Sha1Vectors, EveryRecordOfSha1VecMatches)
{
    const VecFile file = ReadVecFile(SharedVectorPath("sha1.vec"));
    // A reader error is shown with its own text, and an empty record list fails too, since the
    // loop below would otherwise pass without checking anything.
    ASSERT_TRUE(file.error.empty()) << file.error;
    ASSERT_FALSE(file.records.empty());
    for (const VecRecord &r : file.records) {
        SCOPED_TRACE(r.Name());
        ASSERT_EQ(r.section, "sha1");
        const Bytes part = r.Bytes("Msg");
        // A record without Repeat stands for its Msg taken once.
        const int repeat = r.Int("Repeat", 1);
        Bytes msg;
        for (int i = 0; i < repeat; ++i)
            msg.insert(msg.end(), part.begin(), part.end());
        // The digests are compared as text, so sha1.vec has to write them in the letter case that
        // ToHex produces.
        EXPECT_EQ(Digest(msg), r.Text("Digest"));

        // The same message fed one repetition at a time.
        SHA1Context ctx;
        ASSERT_EQ(SHA1Reset(&ctx), shaSuccess);
        for (int i = 0; i < repeat; ++i)
            ASSERT_EQ(SHA1Input(&ctx, part.data(), unsigned(part.size())), shaSuccess);
        uint8_t out[20];
        ASSERT_EQ(SHA1Result(&ctx, out), shaSuccess);
        EXPECT_EQ(ToHex(Bytes(out, out + 20)), r.Text("Digest"));
    }
}

TEST(Sha1, InputInPartsEqualsOneCall)
{
    // The fixed seed gives the same bytes and the same cuts on each run, so a failing trial can be
    // repeated.
    std::mt19937 rng(47);
    // Padding adds one byte and an 8-byte length. 55 + 1 + 8 fills one 64-byte block exactly,
    // while 56 needs a second block; 119 and 120 are the same pair one block later.
    for (int length : {0, 1, 55, 56, 63, 64, 65, 119, 120, 1000}) {
        Bytes msg(static_cast<size_t>(length));
        for (auto &b : msg)
            b = uint8_t(rng());
        const std::string whole = Digest(msg);
        for (int trial = 0; trial < 5; ++trial) {
            SCOPED_TRACE(std::to_string(length) + " trial " + std::to_string(trial));
            SHA1Context ctx;
            SHA1Reset(&ctx);
            size_t off = 0;
            while (off < msg.size()) {
                // The part is 0 to 79 bytes: 0 tries an empty input in mid-message, and more than
                // 64 crosses a block edge.
                size_t take = std::min<size_t>(msg.size() - off, rng() % 80);
                ASSERT_EQ(SHA1Input(&ctx, msg.data() + off, unsigned(take)), shaSuccess);
                off += take;
            }
            uint8_t out[20];
            ASSERT_EQ(SHA1Result(&ctx, out), shaSuccess);
            EXPECT_EQ(ToHex(Bytes(out, out + 20)), whole);
        }
    }
}

TEST(Sha1, ContextResultCodes)
{
    const uint8_t abc[] = {'a', 'b', 'c'};
    uint8_t out[20];
    EXPECT_EQ(SHA1Reset(nullptr), shaNull);

    SHA1Context ctx;
    SHA1Reset(&ctx);
    EXPECT_EQ(SHA1Input(&ctx, nullptr, 0), shaSuccess) << "a count of 0 returns at once";
    // The null calls must leave ctx usable, because the abc digest further down is taken from this
    // same context.
    EXPECT_EQ(SHA1Input(&ctx, nullptr, 3), shaNull);
    EXPECT_EQ(SHA1Input(nullptr, abc, 3), shaNull);
    EXPECT_EQ(SHA1Result(nullptr, out), shaNull);
    EXPECT_EQ(SHA1Result(&ctx, nullptr), shaNull);

    ASSERT_EQ(SHA1Input(&ctx, abc, 3), shaSuccess);
    ASSERT_EQ(SHA1Result(&ctx, out), shaSuccess);
    EXPECT_EQ(ToHex(Bytes(out, out + 20)), "A9993E364706816ABA3E25717850C26C9CD0D89D");
    uint8_t again[20];
    ASSERT_EQ(SHA1Result(&ctx, again), shaSuccess) << "the result may be taken twice";
    EXPECT_EQ(ToHex(Bytes(again, again + 20)), ToHex(Bytes(out, out + 20)));

    // Once the result is taken, more input is a state error. The code stays in Corrupted, so even
    // SHA1Result, which had just worked twice, now returns it.
    EXPECT_EQ(SHA1Input(&ctx, abc, 3), shaStateError);
    EXPECT_EQ(ctx.Corrupted, shaStateError);
    EXPECT_EQ(SHA1Result(&ctx, out), shaStateError);
    EXPECT_EQ(SHA1Input(&ctx, abc, 3), shaStateError);

    // A bit length beyond 64 bits corrupts the context with code 1.
    SHA1Reset(&ctx);
    // Three bytes add 24 bits: 0xFFFFFFF0 + 0x18 passes 32 bits, and the carry finds Length_High
    // already full.
    ctx.Length_High = 0xFFFFFFFFu;
    ctx.Length_Low = 0xFFFFFFF0u;
    EXPECT_EQ(SHA1Input(&ctx, abc, 3), 1);
    EXPECT_EQ(SHA1Result(&ctx, out), 1);

    // Sha1Digest answers with 0 or -1 instead of the context's codes. A null message is refused
    // for length 3 but accepted for length 0.
    EXPECT_EQ(Sha1Digest(abc, -1, out), -1);
    EXPECT_EQ(Sha1Digest(nullptr, 3, out), -1);
    EXPECT_EQ(Sha1Digest(abc, 3, nullptr), -1);
    EXPECT_EQ(Sha1Digest(nullptr, 0, out), 0);
    EXPECT_EQ(ToHex(Bytes(out, out + 20)), "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
}
