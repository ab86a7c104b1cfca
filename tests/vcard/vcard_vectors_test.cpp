// The public SCP02 and SCP03 sessions replayed from the card's side: given the vector's keys,
// counter and challenge, the card gives the recorded INITIALIZE UPDATE answer, accepts the
// recorded EXTERNAL AUTHENTICATE and the MAC of every recorded command.

#include "vcard_test_util.h"

#include "platform/vcard/card_crypto.h"
#include "tests/support/vec_file.h"

#include <algorithm>
#include <map>

using namespace vcardtest;

namespace {

// Reads the bytes as one big-endian number: 90 00 gives 0x9000 and 00 00 2A gives 42. An empty
// field gives 0, and of more than four bytes just the last four remain, since the older ones are
// shifted out.
uint32_t Number(const Bytes &b)
{
    uint32_t v = 0;
    for (uint8_t x : b)
        v = (v << 8) | x;
    return v;
}

// The result holds pointers and no copies, so the records must outlive it. Step order matters to
// the callers: the MAC of each wrapped command chains on the one before, so a command replayed out
// of turn would be refused.
std::vector<const VecRecord *> StepsOf(const VecFile &file, const std::string &section,
                                       const std::string &id)
{
    std::vector<const VecRecord *> steps;
    for (const VecRecord *r : file.Section(section))
        if (r->Text("Session") == id)
            steps.push_back(r);
    // Steps are compared as numbers, so step 10 comes after step 9, which a comparison of their
    // text would not give.
    std::sort(steps.begin(), steps.end(), [](const VecRecord *a, const VecRecord *b) {
        return a->Int("Step") < b->Int("Step");
    });
    return steps;
}

// The INITIALIZE UPDATE of the record, with P1 00 when the record asked for a key version other
// than the one the card answered with (the card then answers from its default key set).
Bytes InitUpdateFor(const VecRecord &s)
{
    Bytes iu = s.Bytes("InitUpdateCmd");
    Bytes kv = s.Bytes("KeyVersion");
    // Index 2 is P1, the key version asked for. With KeyVersion 01, a command 80 50 20 00 is sent
    // as 80 50 00 00, while P1 00 or 01 stays as recorded. The host challenge is not touched, so
    // the recorded answer still applies.
    if (iu.size() > 2 && iu[2] != 0 && iu[2] != kv[0])
        iu[2] = 0x00;
    return iu;
}

} // namespace

TEST(VcardVectors, Scp02SessionsReplayFromTheCardSide)
{
    VecFile file = ReadVecFile(SharedVectorPath("scp02.vec"));
    ASSERT_TRUE(file.error.empty()) << file.error;
    auto sessions = file.Section("scp02_session");
    // Without this check a section that is missing or renamed would let the test pass with nothing
    // replayed.
    ASSERT_FALSE(sessions.empty());
    for (const VecRecord *s : sessions) {
        SCOPED_TRACE(s->Name());
        vcard::CardProfile p = vcard::BaseProfile();
        p.keyDiversificationData = s->Bytes("KeyDivData");
        p.scp02I = s->Has("I") ? s->Bytes("I")[0] : 0x15;
        vcard::ProfileKeySet set;
        set.version = s->Bytes("KeyVersion")[0];
        set.type = vcard::kKeyTypeDes;
        set.enc = s->Bytes("KeyEnc");
        set.mac = s->Bytes("KeyMac");
        set.dek = s->Bytes("KeyDek");
        p.keySets.push_back(set);
        p.defaultKeyVersion = set.version;
        // Each session gets a card of its own, so no counter, open channel or log entry carries
        // over from the session before.
        vcard::VirtualCard card(p);
        // The SCP02 counter goes first and the SCP03 counter second; the 1 fills the place this
        // session does not use.
        card.SetSequenceCounters(static_cast<uint16_t>(Number(s->Bytes("SeqCounter"))), 1);
        // This has to come before INITIALIZE UPDATE: the recorded answer contains the challenge,
        // and the host cryptogram in the recorded EXTERNAL AUTHENTICATE was computed over it.
        card.SetNextCardChallenge(s->Bytes("CardChallenge"));

        Reply iu = Send(card, InitUpdateFor(*s));
        ASSERT_EQ(iu.sw, 0x9000);
        // The answer ends in the card cryptogram, so a wrongly derived session key already shows
        // here.
        EXPECT_EQ(ToHex(iu.data), s->Text("InitUpdateResp"));
        ASSERT_EQ(Send(card, s->Bytes("ExtAuthCmd")).sw, 0x9000);
        EXPECT_EQ(card.GetSecureChannel().GetLevel(), s->Bytes("SecurityLevel")[0]);

        for (const VecRecord *w : StepsOf(file, "scp02_wrap", s->Text("Id"))) {
            SCOPED_TRACE(w->Name());
            Reply r = Send(card, w->Bytes("Wrapped"));
            // The card may refuse a command for reasons of its own, such as an object it does not
            // hold, so 9000 is not required. 6982 would mean that the secure messaging failed.
            EXPECT_NE(r.sw, 0x6982);
            EXPECT_EQ(card.GetSecureChannel().GetPhase(), vcard::CardSecureChannel::Phase::Open);
            // The plain form the card worked on is the recorded one.
            Bytes plain = w->Bytes("Plain");
            EXPECT_EQ(ToHex(card.GetCommandLog().back().plain), ToHex(plain));
        }
    }
}

TEST(VcardVectors, Scp03SessionsReplayFromTheCardSide)
{
    VecFile file = ReadVecFile(SharedVectorPath("scp03.vec"));
    ASSERT_TRUE(file.error.empty()) << file.error;
    auto sessions = file.Section("scp03_session");
    ASSERT_FALSE(sessions.empty());
    for (const VecRecord *s : sessions) {
        SCOPED_TRACE(s->Name());
        vcard::CardProfile p = vcard::BaseProfile();
        // The AID is set along with the keys because SCP03 can derive the card challenge from the
        // key, the counter and the AID.
        p.isdAid = s->Bytes("InvokingAid");
        p.keyDiversificationData = s->Bytes("KeyDivData");
        p.scp03I = s->Bytes("I")[0];
        vcard::ProfileKeySet set;
        set.version = s->Bytes("KeyVersion")[0];
        set.type = vcard::kKeyTypeAes;
        set.enc = s->Bytes("KeyEnc");
        set.mac = s->Bytes("KeyMac");
        set.dek = s->Bytes("KeyDek");
        p.keySets.push_back(set);
        p.defaultKeyVersion = set.version;
        vcard::VirtualCard card(p);
        card.SetSequenceCounters(1, Number(s->Bytes("SeqCounter")));
        card.SetNextCardChallenge(s->Bytes("CardChallenge"));

        Reply iu = Send(card, InitUpdateFor(*s));
        ASSERT_EQ(iu.sw, 0x9000);
        EXPECT_EQ(ToHex(iu.data), s->Text("InitUpdateResp"));
        ASSERT_EQ(Send(card, s->Bytes("ExtAuthCmd")).sw, 0x9000);
        // Bit 10 stands for R-MAC and bit 20 for R-ENC. Level 33 takes both branches below, 11
        // just the first, and 03 neither.
        const uint8_t level = s->Bytes("SecurityLevel")[0];

        const Bytes sEnc = s->Bytes("SessionEnc");
        const Bytes sRmac = s->Bytes("SessionRMac");
        for (const VecRecord *w : StepsOf(file, "scp03_wrap", s->Text("Id"))) {
            SCOPED_TRACE(w->Name());
            Bytes raw = card.ProcessApdu(w->Bytes("Wrapped"));
            ASSERT_GE(raw.size(), 2u);
            // The status word is kept as bytes because it goes into the R-MAC input as it stands.
            Bytes sw(raw.end() - 2, raw.end());
            Bytes data(raw.begin(), raw.end() - 2);
            ASSERT_NE(ToHex(sw), "6982");
            EXPECT_EQ(ToHex(card.GetCommandLog().back().plain), w->Text("Plain"));
            // 61, 62 and 63 count as success or warning, so an answer with 6310 is still checked
            // for protection, while 6A88 is an error.
            const bool error = sw[0] != 0x90 && sw[0] != 0x61 && sw[0] != 0x62 && sw[0] != 0x63;
            if (error) {
                // An error answer (here: a command the card does not know) is its status word
                // alone, without R-MAC or R-ENC.
                EXPECT_TRUE(data.empty()) << ToHex(data);
                continue;
            }
            if (level & 0x10) {
                // R-MAC over the command's chaining value, the answer and its status word.
                ASSERT_GE(data.size(), 8u);
                // An answer of exactly 8 bytes is an R-MAC without data: the body is then empty
                // and the R-ENC step is skipped.
                Bytes body(data.begin(), data.end() - 8);
                Bytes input = w->Bytes("MacChain");
                input.insert(input.end(), body.begin(), body.end());
                input.insert(input.end(), sw.begin(), sw.end());
                Bytes tag = vcard::AesCmac(sRmac, input);
                // CMAC gives 16 bytes, of which the answer carries the first 8.
                EXPECT_EQ(ToHex(std::span(data).last(8)), ToHex(std::span(tag).first(8)));
                // The R-MAC covers the enciphered data, so it is checked first and then cut off.
                // CBC needs whole blocks: an answer of 40 bytes leaves 32 to decipher.
                data = body;
            }
            if ((level & 0x20) && !data.empty()) {
                // R-ENC under the command's counter with its first byte set to 80.
                Bytes counter = w->Bytes("EncCounter");
                counter[0] = 0x80;
                // The leading flag selects deciphering: false enciphers the counter block into the
                // IV, true deciphers the answer with it.
                Bytes iv = vcard::AesEcb(false, sEnc, counter);
                Bytes clear = vcard::AesCbc(true, sEnc, iv, data);
                ASSERT_TRUE(vcard::Unpad80(clear, 16));
                // The answer to GET DATA 66, or the tagged GET STATUS record of the ISD.
                const uint8_t ins = w->Bytes("Plain")[1];
                // The content depends on this card's own state, so just the leading tag is
                // compared.
                EXPECT_EQ(clear.at(0), ins == 0xCA ? 0x66 : 0xE3);
            }
        }
    }
}

// The card's R-MAC and R-ENC against the recorded answers: the channel, opened with the session's
// values and given the recorded command, protects the recorded plain answer as the card did.
TEST(VcardVectors, ResponseProtectionMatchesTheRecords)
{
    {
        VecFile file = ReadVecFile(SharedVectorPath("scp02.vec"));
        ASSERT_TRUE(file.error.empty()) << file.error;
        for (const VecRecord *r : file.Section("scp02_response")) {
            SCOPED_TRACE(r->Name());
            const VecRecord *s = nullptr;
            for (const VecRecord *c : file.Section("scp02_session"))
                if (c->Text("Id") == r->Text("Session"))
                    s = c;
            ASSERT_NE(s, nullptr);
            // The channel is used without a card, so the recorded answer can be fed in whatever
            // data a virtual card would return.
            vcard::CardSecureChannel ch;
            vcard::ChannelKeys keys{s->Bytes("KeyVersion")[0], s->Bytes("KeyEnc"),
                                    s->Bytes("KeyMac"), s->Bytes("KeyDek")};
            Bytes answer =
                ch.BeginScp02(keys, s->Bytes("KeyDivData"), 0x15,
                              static_cast<uint16_t>(Number(s->Bytes("SeqCounter"))),
                              s->Bytes("HostChallenge"), s->Bytes("CardChallenge"), kIsdAid, false);
            ASSERT_EQ(ToHex(answer), s->Text("InitUpdateResp"));
            ASSERT_EQ(ch.ExternalAuthenticate(s->Bytes("ExtAuthCmd")), 0x9000);
            // The R-MAC of SCP02 covers the command too, so its plain form is passed along. In
            // these records Plain is the command and RespData the answer.
            Bytes resp = ch.WrapResponse(r->Bytes("Plain"), r->Bytes("RespData"),
                                         static_cast<uint16_t>(Number(r->Bytes("SW"))));
            EXPECT_EQ(ToHex(resp), r->Text("Resp"));
        }
    }
    VecFile file = ReadVecFile(SharedVectorPath("scp03.vec"));
    ASSERT_TRUE(file.error.empty()) << file.error;
    for (const VecRecord *r : file.Section("scp03_response")) {
        SCOPED_TRACE(r->Name());
        const VecRecord *s = nullptr;
        const VecRecord *w = nullptr;
        for (const VecRecord *c : file.Section("scp03_session"))
            if (c->Text("Id") == r->Text("Session"))
                s = c;
        for (const VecRecord *c : StepsOf(file, "scp03_wrap", r->Text("Session")))
            if (c->Int("Step") == r->Int("Step"))
                w = c;
        ASSERT_NE(s, nullptr);
        ASSERT_NE(w, nullptr);
        vcard::CardSecureChannel ch;
        vcard::ChannelKeys keys{s->Bytes("KeyVersion")[0], s->Bytes("KeyEnc"), s->Bytes("KeyMac"),
                                s->Bytes("KeyDek")};
        // No card challenge is passed, so the one in the recorded answer has to follow from the
        // other arguments.
        Bytes answer = ch.BeginScp03(keys, s->Bytes("KeyDivData"), s->Bytes("I")[0],
                                     Number(s->Bytes("SeqCounter")), s->Bytes("HostChallenge"), {},
                                     s->Bytes("InvokingAid"), false);
        ASSERT_EQ(ToHex(answer), s->Text("InitUpdateResp"));
        ASSERT_EQ(ch.ExternalAuthenticate(s->Bytes("ExtAuthCmd")), 0x9000);
        Bytes plain;
        // Unwrapping moves on the chaining value and the counter that the answer's protection
        // uses. No other command goes before it, so the record must name the first command after
        // EXTERNAL AUTHENTICATE; the MAC of a later one would not verify.
        ASSERT_EQ(ch.UnwrapCommand(w->Bytes("Wrapped"), plain), 0x9000);
        // Here Plain of the response record is the clear answer, not the command.
        Bytes resp = ch.WrapResponse(plain, r->Bytes("Plain"),
                                     static_cast<uint16_t>(Number(r->Bytes("SW"))));
        // Resp has no status word in these records, while WrapResponse returns one at the end, so
        // it is added before comparing.
        Bytes expected = r->Bytes("Resp");
        Bytes sw = r->Bytes("SW");
        expected.insert(expected.end(), sw.begin(), sw.end());
        EXPECT_EQ(ToHex(resp), ToHex(expected));
    }
}
