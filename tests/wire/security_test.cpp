/*
 * Checks how single fields are enciphered, MACed and signed, then how the message variants use
 * those functions to fill their header flags and verify answers. The security context is shared by
 * the process: a test installs it before creating a variant, because the flags are already in
 * place after construction, and installs an empty one at the end. Among the return codes, 8 stands
 * for a MAC or signature that does not match and 5 for a sign type or key that cannot be used.
 */
#include "crypto/aes.h"
#include "server/wire/field_cipher.h"
#include "server/wire/security_variants.h"
#include "wire_test_util.h"

#include <gtest/gtest.h>

namespace {

TEST(FieldCipher, SessionLengthsAndRoundTrips)
{
    const Bytes key(32, 0x42);
    struct Case
    {
        uint8_t type;
        size_t in, out;
    };
    // Padding is added even to a value that already fills its blocks: 16 bytes become 32 under
    // type 6 and 24 under type 4, whose blocks have 8 bytes, and an empty value becomes one block.
    // Type 9 leaves the length at 5.
    for (const Case &c : {Case{6, 16, 32}, Case{4, 16, 24}, Case{5, 16, 32}, Case{6, 0, 16},
                          Case{4, 7, 8}, Case{9, 5, 5}}) {
        SCOPED_TRACE(int(c.type));
        EXPECT_EQ(fieldcipher::SessionEncipheredLength(c.type, c.in), c.out);
        Bytes enc, dec;
        // The value consists of the padding marker itself, so unpadding that removed more than the
        // last 80 would shorten it.
        const Bytes plain(c.in, 0x80);
        ASSERT_EQ(fieldcipher::SessionEncipher(c.type, key, plain, enc), 0);
        EXPECT_EQ(enc.size(), c.out);
        // Type 5 is left out because its two directions do not match; the next test covers it.
        if (c.type == 4 || c.type == 6) {
            ASSERT_EQ(fieldcipher::SessionDecipher(c.type, key, enc, dec, true), 0);
            EXPECT_EQ(dec, plain) << "strict unpadding keeps trailing 80 bytes of the value";
        }
    }
}

TEST(FieldCipher, TypeFiveEnciphersEcbButDeciphersCbc)
{
    const Bytes key(16, 0x11);
    for (size_t n : {size_t(1), size_t(15), size_t(16), size_t(40)}) {
        Bytes enc, dec;
        const Bytes plain(n, 0x61);
        ASSERT_EQ(fieldcipher::SessionEncipher(5, key, plain, enc), 0);
        // Lenient unpadding is used because longer values come back garbled, and the call must
        // still return 0 for them.
        ASSERT_EQ(fieldcipher::SessionDecipher(5, key, enc, dec, false), 0);
        // Up to 15 bytes fit into one padded block, where ECB and CBC with a zero start vector
        // agree. 16 bytes already need a second block, which CBC deciphering combines with the
        // first cipher block, so the result differs.
        if (n <= 15)
            EXPECT_EQ(dec, plain) << n;
        else
            EXPECT_NE(dec, plain) << n;
    }
}

TEST(FieldCipher, StrictPaddingRefusesWhatTheLenientRuleCuts)
{
    const Bytes key(32, 0x42);
    const uint8_t zero[16] = {};
    const AES aes(key);
    struct Case
    {
        const char *name;
        std::string plain;
        int strict;
    };
    // The plain texts carry their padding already. Strict unpadding wants 80 followed by zeros
    // only: the second case ends its data in 44 with no marker, the third has a 01 after it. A
    // last block that is all padding is valid.
    const Case cases[] = {
        {"proper", "41424380000000000000000000000000", 0},
        {"no 80", "41424344000000000000000000000000", 2},
        {"80 then a non-zero", "41428000000000000000000000000001", 2},
        {"whole block of padding",
         "4142434445464748494A4B4C4D4E4F50"
         "80000000000000000000000000000000",
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Enciphering with AES directly, under the zero start vector, lets bad padding through;
        // SessionEncipher would add a correct one of its own.
        const Bytes enc = aes.CbcCrypt(0, H(c.plain), {zero, 16}, 2);
        Bytes out;
        EXPECT_EQ(fieldcipher::SessionDecipher(6, key, enc, out, true), c.strict);
    }
}

TEST(FieldCipher, MacsAndRsaSignaturesComparedAsNumbers)
{
    const Bytes key(16, 0x33), digest(20, 0x5A);
    Bytes mac3, mac4;
    ASSERT_EQ(fieldcipher::SessionMac(3, key, digest, mac3), 0);
    ASSERT_EQ(fieldcipher::SessionMac(4, key, digest, mac4), 0);
    EXPECT_EQ(mac3.size(), 8u);
    EXPECT_EQ(mac4.size(), 16u);
    EXPECT_EQ(VerifySessionMac(3, key, digest, mac3), 0);
    // The MAC is genuine for type 4 but has 16 bytes where type 3 yields 8, so it counts as a
    // mismatch.
    EXPECT_EQ(VerifySessionMac(3, key, digest, mac4), 8) << "16 bytes under sign type 3";
    // Type 2 is not a session MAC, which gives 5 before any comparison of values.
    EXPECT_EQ(VerifySessionMac(2, key, digest, mac3), 5);

    // n = 61 x 53 = 3233, e = 17, d = 2753: a digest whose value is small (leading zeros).
    RsaKeyRecord pub{H("0CA1"), H("11")}, priv{H("0CA1"), H("0AC1")};
    // The value is 41 hex, 65. Signing gives 65^2753 mod 3233 = 588, which is 02 4C, and 588^17
    // mod 3233 gives 65 again. That result has no room for the 18 leading zero bytes of the
    // digest, so the two are compared as numbers.
    const Bytes smallDigest = H("0000000000000000000000000000000000000041");
    Bytes signature;
    ASSERT_EQ(fieldcipher::RsaRaw(priv, smallDigest, signature), 0);
    EXPECT_EQ(signature.size(), 2u) << "left-padded to the modulus length";
    EXPECT_EQ(fieldcipher::RsaVerifyDigest(pub, signature, smallDigest), 0);
    Bytes other = smallDigest;
    other.back() ^= 1;
    EXPECT_EQ(fieldcipher::RsaVerifyDigest(pub, signature, other), 8);
}

// Verifies a hand-made answer through a variant's own slot.
template <typename Variant> class Probe : public Variant
{
public:
    // Deriving from the variant opens its protected members to the tests, and each variant runs
    // with the same code and version.
    Probe() : Variant("GLVI", "0.1") {}
    int VerifyAnswer(const Bytes &frame)
    {
        // One probe verifies several answers in turn, so what the last one left must go first.
        this->m_answer.Reset();
        // -1 keeps a frame that does not parse apart from the codes of Verify.
        if (this->m_answer.Parse(frame.data(), frame.size()) != 0)
            return -1;
        return this->Verify();
    }
    int Pack() { return this->PackAndSign(); }
    MessageHeader &Header() { return this->m_header; }
};

Bytes Answer(const std::string &flags, const Bytes &trailer)
{
    Bytes frame;
    // The four flag bytes are cipher type, cipher key index, sign type and sign key index:
    // 00000101 is an answer in clear, signed with type 1 and key 1.
    AppendTlv(frame, 0x00,
              H("0002 0000 0102 0001 0209 000000000000000001 0304 474C5649 "
                "0407 01010002000300 0506 010100030100 0604" +
                flags));
    AppendTlv(frame, 0x01, {});
    AppendTlv(frame, 0x02, H("0002 0000 0100"));
    Bytes t;
    AppendTlv(t, 0x01, trailer);
    AppendTlv(frame, 0x03, t);
    return frame;
}

TEST(SecurityVariants, FlagsAndVerification)
{
    // Session keys only: no key is assigned and no server key is present, which decides the
    // results for assign and appoint below.
    SecurityContext context;
    context.request.encAlgorithm = 6;
    context.request.encKey.assign(32, 1);
    context.request.macAlgorithm = 4;
    context.request.macKey.assign(32, 2);
    InstallSecurityContext(context);

    Probe<NoSecurityReq> glvi;
    EXPECT_EQ(glvi.Header().GetSignType(), 0);
    EXPECT_EQ(glvi.Header().GetCipherType(), 1);
    EXPECT_EQ(glvi.Pack(), 0) << "the unsigned query packs an empty body";
    EXPECT_EQ(glvi.VerifyAnswer(Answer("00000000", {})), 0);
    // The unsigned variant refuses a signed answer instead of ignoring the signature.
    EXPECT_EQ(glvi.VerifyAnswer(Answer("00000101", {})), 2) << "signed with type 1";

    Probe<AssignSecured> assign;
    EXPECT_EQ(assign.Header().GetCipherType(), 0) << "no key assigned";
    Probe<AppointSecured> appoint;
    EXPECT_EQ(appoint.Header().GetCipherType(), 1);
    // Any index from 1 to 3 will do, but the cipher and the signature must name the same key.
    EXPECT_GE(appoint.Header().GetCipherKeyIndex(), 1);
    EXPECT_LE(appoint.Header().GetCipherKeyIndex(), 3);
    EXPECT_EQ(appoint.Header().GetCipherKeyIndex(), appoint.Header().GetSignKeyIndex());
    EXPECT_EQ(appoint.VerifyAnswer(Answer("00000101", Bytes(128, 1))), 5) << "no server key 1";

    Probe<AuthentictedReq> authenticated;
    EXPECT_EQ(authenticated.Header().GetCipherType(), 6);
    // Index 255, FF in the flags, goes with the session keys; cipher type 6 and sign type 4 are
    // the algorithms of the installed context.
    EXPECT_EQ(authenticated.Header().GetCipherKeyIndex(), 255);
    EXPECT_EQ(authenticated.Header().GetSignType(), 4);
    EXPECT_EQ(authenticated.Pack(), 3) << "an empty body cannot be MACed";
    // The sign type is taken from the flags of the answer and not from the context, which says 4.
    // Type 3 yields 8 bytes, so 16 cannot match.
    EXPECT_EQ(authenticated.VerifyAnswer(Answer("06FF03FF", Bytes(16, 0))), 8)
        << "16 bytes under sign type 3";
    EXPECT_EQ(authenticated.VerifyAnswer(Answer("06FF05FF", Bytes(16, 0))), 5);
    InstallSecurityContext(SecurityContext());
}

} // namespace

namespace {

// A pushed-message handler that reads one field.
class LineOnAnswer : public AuthentictedRecv
{
public:
    std::string interval;
    int errors = 0;

protected:
    int ParseAnswerFields() override
    {
        // A missing field and an empty one are treated alike, as a malformed answer.
        const TlvElement *e = FindField(0x3021);
        if (e == nullptr || e->value.empty())
            return 2;
        interval.assign(e->value.begin(), e->value.end());
        return 0;
    }
    void OnError(int) override { ++errors; }
};

TEST(SecurityVariants, PushedAnswerIsCheckedWithTheReceiveMacKey)
{
    SecurityContext context;
    // The first pair is the MAC algorithm and key, the second the cipher. The same MAC key, 32
    // bytes of 09, signs the frame by hand below.
    context.InstallSessionKeys(4, Bytes(32, 9), 6, Bytes(32, 8));
    InstallSecurityContext(context);
    Bytes body;
    AppendTlv(body, 0x3021, TextBytes("30000"));
    // Builds the same frame around any MAC. The field 3021 is stored in clear although the flags
    // name cipher type 06, and the handler reads it as it stands.
    auto frameWith = [&](const Bytes &mac) {
        Bytes frame, t;
        AppendTlv(frame, 0x00,
                  H("0002 0000 0102 0001 0209 000000000000000001 0304 53554C4F "
                    "0407 01010002000300 0506 010100030100 0604 06FF04FF"));
        AppendTlv(frame, 0x01, body);
        AppendTlv(frame, 0x02, H("0002 0000 0100"));
        AppendTlv(t, 0x01, mac);
        AppendTlv(frame, 0x03, t);
        return frame;
    };
    // The digest leaves out the trailer, so a first frame with an empty MAC gives the value to
    // sign for the final one.
    ResponseFrame unsigned_;
    Bytes frame = frameWith({});
    ASSERT_EQ(unsigned_.Parse(frame.data(), frame.size()), 0);
    std::array<uint8_t, 20> digest{};
    ASSERT_EQ(ComputeAnswerDigest(unsigned_, digest), 0);
    Bytes mac;
    ASSERT_EQ(fieldcipher::SessionMac(4, Bytes(32, 9), digest, mac), 0);

    for (bool good : {true, false}) {
        Bytes m = mac;
        // A single flipped bit must be enough for a refusal.
        if (!good)
            m[0] ^= 1;
        const Bytes f = frameWith(m);
        ResponseFrame packet;
        ASSERT_EQ(packet.Parse(f.data(), f.size()), 0);
        LineOnAnswer handler;
        handler.SetPacket(&packet);
        EXPECT_EQ(handler.Run(), good ? 0 : 8);
        // The field is filled in both rounds, even with the wrong MAC. Only the return value and
        // OnError tell whether the content may be used.
        EXPECT_EQ(handler.interval, "30000");
        EXPECT_EQ(handler.errors, good ? 0 : 1);
    }

    AuthentictedSend send("SULO", "0.1");
    const uint8_t zero = 0;
    send.AddBody(0x3016, {&zero, 1});
    // Without a channel Send still returns 0, so that value alone does not prove that anything
    // went out.
    EXPECT_EQ(send.Send(), 0) << "no channel: nothing sent";
    EXPECT_EQ(send.RequestHeader().GetCipherType(), 6);
    InstallSecurityContext(SecurityContext());
}

} // namespace
