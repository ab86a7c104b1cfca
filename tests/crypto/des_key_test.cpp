// DesKey, the key with its round keys kept: every operation gives what DES gives for the same key
// and input, including its refusals, and an object without a key refuses everything.

#include "crypto/des.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Keeps the low eight bits of each draw. The generator is passed by reference and moves on, so
// successive calls return different bytes.
Bytes RandomBytes(size_t n, std::mt19937 &rng)
{
    Bytes b(n);
    for (auto &x : b)
        x = uint8_t(rng());
    return b;
}

// The result code and the output bytes (and out length where there is one) of one operation.
struct Outcome
{
    int rc = 0;
    int outLength = 0;
    Bytes out;
    // Compares the result code, the length and the whole buffer, so a difference behind the
    // expected output counts too.
    bool operator==(const Outcome &) const = default;
};

using ViaDes = Outcome (*)(const Bytes &key, const Bytes &iv, const Bytes &data);
using ViaKey = Outcome (*)(const DesKey &key, const Bytes &iv, const Bytes &data);

// Both sides of a comparison start from the same fill, so bytes that neither writes are equal.
// 4200 bytes hold the largest output the cases produce, 4096. The fill also lets a refused call be
// recognised by an unchanged buffer.
Outcome Fresh()
{
    Outcome o;
    o.out.assign(4200, 0xA5);
    return o;
}

// Pairs the same operation on DES, which is given the key at each call, with that on DesKey, which
// already holds it. The lambdas capture nothing, so they convert to the plain function pointers.
struct Case
{
    const char *name;
    ViaDes des;
    ViaKey key;
    // These rows need at least 8 bytes of data, and their rc stays at the 0 it was initialised
    // with.
    bool block = false; // one 8-byte block, no result code
};

// The order of the rows matters: a test below picks RetailMac by its index, 10, so a row inserted
// before it means changing that index too.
const Case kCases[] = {
    {"Des encrypt",
     [](const Bytes &k, const Bytes &, const Bytes &d) {
         Outcome o = Fresh();
         // Single DES uses 8 key bytes, the first half of the 16 passed here, so DesKey::Des has
         // to work with that half of its own key.
         DES().Des(0, k.data(), d.data(), o.out.data());
         return o;
     },
     [](const DesKey &k, const Bytes &, const Bytes &d) {
         Outcome o = Fresh();
         k.Des(0, d.data(), o.out.data());
         return o;
     },
     true},
    {"Des decrypt",
     [](const Bytes &k, const Bytes &, const Bytes &d) {
         Outcome o = Fresh();
         DES().Des(1, k.data(), d.data(), o.out.data());
         return o;
     },
     [](const DesKey &k, const Bytes &, const Bytes &d) {
         Outcome o = Fresh();
         k.Des(1, d.data(), o.out.data());
         return o;
     },
     true},
    {"TripleDes encrypt",
     [](const Bytes &k, const Bytes &, const Bytes &d) {
         Outcome o = Fresh();
         DES().TripleDes(0, k.data(), d.data(), o.out.data());
         return o;
     },
     [](const DesKey &k, const Bytes &, const Bytes &d) {
         Outcome o = Fresh();
         k.TripleDes(0, d.data(), o.out.data());
         return o;
     },
     true},
    {"TripleDes decrypt",
     [](const Bytes &k, const Bytes &, const Bytes &d) {
         Outcome o = Fresh();
         DES().TripleDes(1, k.data(), d.data(), o.out.data());
         return o;
     },
     [](const DesKey &k, const Bytes &, const Bytes &d) {
         Outcome o = Fresh();
         k.TripleDes(1, d.data(), o.out.data());
         return o;
     },
     true},
    {"EcbCrypt encrypt",
     [](const Bytes &k, const Bytes &, const Bytes &d) {
         Outcome o = Fresh();
         // EcbCrypt and CbcDecryptUnpad are the operations that report a length. In the other rows
         // outLength stays 0 on both sides and has no influence on the comparison.
         o.rc = DES().EcbCrypt(0, k.data(), d.data(), int(d.size()), o.out.data(), &o.outLength);
         return o;
     },
     [](const DesKey &k, const Bytes &, const Bytes &d) {
         Outcome o = Fresh();
         o.rc = k.EcbCrypt(0, d.data(), int(d.size()), o.out.data(), &o.outLength);
         return o;
     }},
    {"EcbCrypt decrypt",
     [](const Bytes &k, const Bytes &, const Bytes &d) {
         Outcome o = Fresh();
         o.rc = DES().EcbCrypt(1, k.data(), d.data(), int(d.size()), o.out.data(), &o.outLength);
         return o;
     },
     [](const DesKey &k, const Bytes &, const Bytes &d) {
         Outcome o = Fresh();
         o.rc = k.EcbCrypt(1, d.data(), int(d.size()), o.out.data(), &o.outLength);
         return o;
     }},
    {"CbcEncryptPad",
     [](const Bytes &k, const Bytes &iv, const Bytes &d) {
         Outcome o = Fresh();
         o.rc = DES().CbcEncryptPad(k.data(), iv.data(), d.data(), int(d.size()), o.out.data());
         return o;
     },
     [](const DesKey &k, const Bytes &iv, const Bytes &d) {
         Outcome o = Fresh();
         o.rc = k.CbcEncryptPad(iv.data(), d.data(), int(d.size()), o.out.data());
         return o;
     }},
    {"CbcEncrypt",
     [](const Bytes &k, const Bytes &iv, const Bytes &d) {
         Outcome o = Fresh();
         o.rc = DES().CbcEncrypt(k.data(), iv.data(), d.data(), int(d.size()), o.out.data());
         return o;
     },
     [](const DesKey &k, const Bytes &iv, const Bytes &d) {
         Outcome o = Fresh();
         o.rc = k.CbcEncrypt(iv.data(), d.data(), int(d.size()), o.out.data());
         return o;
     }},
    {"CbcDecrypt",
     [](const Bytes &k, const Bytes &iv, const Bytes &d) {
         Outcome o = Fresh();
         o.rc = DES().CbcDecrypt(k.data(), iv.data(), d.data(), int(d.size()), o.out.data());
         return o;
     },
     [](const DesKey &k, const Bytes &iv, const Bytes &d) {
         Outcome o = Fresh();
         o.rc = k.CbcDecrypt(iv.data(), d.data(), int(d.size()), o.out.data());
         return o;
     }},
    {"CbcDecryptUnpad",
     [](const Bytes &k, const Bytes &iv, const Bytes &d) {
         Outcome o = Fresh();
         o.rc = DES().CbcDecryptUnpad(k.data(), iv.data(), d.data(), int(d.size()), o.out.data(),
                                      &o.outLength);
         return o;
     },
     [](const DesKey &k, const Bytes &iv, const Bytes &d) {
         Outcome o = Fresh();
         o.rc = k.CbcDecryptUnpad(iv.data(), d.data(), int(d.size()), o.out.data(), &o.outLength);
         return o;
     }},
    {"RetailMac",
     [](const Bytes &k, const Bytes &iv, const Bytes &d) {
         Outcome o = Fresh();
         // The MAC calls take the data and its length before the IV, while the CBC calls take the
         // IV first. Both are byte pointers, so the compiler would not notice an exchange.
         o.rc = DES().RetailMac(k.data(), d.data(), int(d.size()), iv.data(), o.out.data());
         return o;
     },
     [](const DesKey &k, const Bytes &iv, const Bytes &d) {
         Outcome o = Fresh();
         o.rc = k.RetailMac(d.data(), int(d.size()), iv.data(), o.out.data());
         return o;
     }},
    {"CbcMac",
     [](const Bytes &k, const Bytes &iv, const Bytes &d) {
         Outcome o = Fresh();
         o.rc = DES().CbcMac(k.data(), d.data(), int(d.size()), iv.data(), o.out.data());
         return o;
     },
     [](const DesKey &k, const Bytes &iv, const Bytes &d) {
         Outcome o = Fresh();
         o.rc = k.CbcMac(d.data(), int(d.size()), iv.data(), o.out.data());
         return o;
     }},
};

TEST(DesKey, EveryOperationEqualsDesUnderTheSameKey)
{
    std::mt19937 rng(29);
    // Aligned, unaligned, empty, the limit and past it (refused alike by both).
    const int lengths[] = {8, 0, 1, 7, 16, 23, 240, 4095, 4096, 4097};
    for (const Case &c : kCases) {
        for (int length : lengths) {
            // The block operations read 8 bytes whatever the length, so the lengths 0, 1 and 7
            // would make them read past the data.
            if (c.block && length < 8)
                continue;
            const Bytes key = RandomBytes(16, rng);
            const Bytes iv = RandomBytes(8, rng);
            const Bytes data = RandomBytes(size_t(length), rng);
            const DesKey keyed(key.data());
            // Comparing inside EXPECT_TRUE keeps the 4200-byte buffers out of the failure message;
            // the name and the length identify the case instead.
            EXPECT_TRUE(c.des(key, iv, data) == c.key(keyed, iv, data))
                << c.name << ", length " << length;
        }
    }
}

// Holds checks the key that is stored, and the MAC checks the round keys made from it, so after
// copying and after SetKey both have to follow.
TEST(DesKey, KeepsItsKeyWhenCopiedAndForgetsItOnClear)
{
    std::mt19937 rng(31);
    const Bytes key = RandomBytes(16, rng);
    const Bytes other = RandomBytes(16, rng);
    const Bytes iv(8, 0);
    const Bytes data = RandomBytes(40, rng);

    DesKey keyed(key.data());
    EXPECT_TRUE(keyed.IsSet());
    EXPECT_TRUE(keyed.Holds(key.data()));
    EXPECT_FALSE(keyed.Holds(other.data()));

    const DesKey copy = keyed;
    // The retail MAC uses both halves of the key, so a copy that lost the round keys of either
    // half would give a different result.
    const Case &mac = kCases[10]; // RetailMac
    EXPECT_TRUE(mac.des(key, iv, data) == mac.key(copy, iv, data));

    keyed.SetKey(other.data());
    EXPECT_TRUE(keyed.Holds(other.data()));
    EXPECT_TRUE(mac.des(other, iv, data) == mac.key(keyed, iv, data));

    // After Clear the object must not even match the key it held last.
    keyed.Clear();
    EXPECT_FALSE(keyed.IsSet());
    EXPECT_FALSE(keyed.Holds(other.data()));
}

TEST(DesKey, WithoutAKeyEveryOperationRefusesAndWritesNothing)
{
    const DesKey none;
    // A null pointer is accepted and gives the same state as the default constructor, no key set.
    const DesKey fromNull(nullptr);
    const Bytes iv(8, 0);
    // Sixteen bytes are aligned and within the limit, so the operations have no reason other than
    // the missing key to refuse them.
    const Bytes data(16, 0x11);
    for (const DesKey *k : {&none, &fromNull}) {
        EXPECT_FALSE(k->IsSet());
        for (const Case &c : kCases) {
            const Outcome o = c.key(*k, iv, data);
            // Comparing with a new fill shows that no byte of the buffer was changed.
            EXPECT_TRUE(o.out == Fresh().out) << c.name;
            // The block operations return nothing; every other one returns -1.
            EXPECT_EQ(o.rc, c.block ? 0 : -1) << c.name;
        }
    }
}

} // namespace
