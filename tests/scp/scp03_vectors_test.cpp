// The public SCP03 sessions of scp03.vec replayed through GPSCP03: pseudo-random card challenges,
// session keys, cryptograms, EXTERNAL AUTHENTICATE, the encryption counter and MAC chaining value
// of each command, the wrapped commands in order and the R-MAC of the answers.

#include "crypto/aes_cmac.h"
#include "engine/scp/gp_scp03.h"
#include "scp_test_support.h"
#include "tests/support/vec_file.h"

#include <algorithm>
#include <map>

namespace {

class Scp03Vectors : public ScpTest
{
};

TEST_F(Scp03Vectors, ReplaysEverySession)
{
    const VecFile file = ReadVecFile(SharedVectorPath("scp03.vec"));
    ASSERT_TRUE(file.error.empty()) << file.error;

    auto wraps = BySession(file, "scp03_wrap");
    auto responses = BySession(file, "scp03_response");
    int sessions = 0;
    int wrapped = 0;
    int answers = 0;
    int rmacs = 0;
    for (const VecRecord *s : file.Section("scp03_session")) {
        SCOPED_TRACE(s->Name());
        const std::string id = s->Text("Id");
        const Bytes enc = s->Bytes("KeyEnc");
        GPSCP03 ch;
        ch.Reset();
        ASSERT_EQ(0,
                  ch.SetStaticKeys(enc.data(), s->Bytes("KeyMac").data(), s->Bytes("KeyDek").data(),
                                   static_cast<uint32_t>(enc.size())));
        const Bytes aid = s->Bytes("InvokingAid");
        ASSERT_EQ(0, ch.SetAid(aid.data(), static_cast<uint32_t>(aid.size())));

        ASSERT_NO_FATAL_FAILURE(ExpectInitializeUpdate(ch, *s));

        // The command side of the vector's level; bits 10 and 20 (R-MAC, R-ENC) are the card's.
        const uint32_t level = static_cast<uint32_t>(std::stoul(s->Text("SecurityLevel"), 0, 16));
        const Bytes response = s->Bytes("InitUpdateResp");
        Apdu extAuth;
        m_log->Clear();
        ASSERT_EQ(0, ch.OpenChannel(level & 0x03, response.data(),
                                    static_cast<uint32_t>(response.size()), extAuth));
        // i = 70: the pseudo-random card challenge was checked against the AID.
        EXPECT_NE(std::string::npos, m_log->Console().find("Card Challenge is Correct\r\n"));

        const uint32_t n = ch.GetKeyLength();
        EXPECT_EQ(s->Bytes("SessionEnc"), View(ch.GetSessionEncKey(), n));
        EXPECT_EQ(s->Bytes("SessionMac"), View(ch.GetSessionMacKey(), n));
        EXPECT_EQ(s->Bytes("SessionRMac"), View(ch.GetSessionRmacKey(), n));
        ASSERT_NO_FATAL_FAILURE(ExpectSessionIdentity(ch, *s));

        const Bytes expectedExtAuth = s->Bytes("ExtAuthCmd");
        ASSERT_NO_FATAL_FAILURE(
            ExpectExternalAuthenticate(ch, expectedExtAuth, level, extAuth, [&] {
                const uint8_t zero[16] = {};
                ch.SetMacChainingValue(zero);
            }));
        EXPECT_EQ(s->Bytes("MacChain"), View(ch.GetMacChainingValue(), 16));
        ++sessions;

        std::map<int, Bytes> chainOfStep;
        for (const VecRecord *w : wraps[id]) {
            SCOPED_TRACE(w->Name());
            const Bytes counter = View(ch.GetEncryptionCounter(), 16);
            // The counter is used, and moved, only when commands are enciphered.
            if ((level & 0x03) == 3) {
                EXPECT_EQ(w->Bytes("EncCounter"), counter);
            }
            const SplitCommand plain = SplitForWrap(w->Bytes("Plain"));
            Apdu command = MakeApdu(plain.body);
            ASSERT_EQ(0, ch.WrapApdu(command));
            EXPECT_EQ(w->Bytes("Wrapped"), Cat(ApduBytes(command), plain.le));
            const Bytes chain = View(ch.GetMacChainingValue(), 16);
            EXPECT_EQ(w->Bytes("MacChain"), chain);
            chainOfStep[w->Int("Step")] = chain;

            // Unwrapping under the counter the command was wrapped with gives back the plain
            // command; neither the counter nor the chaining value moves.
            const Bytes counterAfter = View(ch.GetEncryptionCounter(), 16);
            ch.SetEncryptionCounter(counter.data());
            ASSERT_EQ(0, ch.UnwrapApdu(command));
            EXPECT_EQ(plain.body, ApduBytes(command));
            EXPECT_EQ(counter, View(ch.GetEncryptionCounter(), 16));
            EXPECT_EQ(chain, View(ch.GetMacChainingValue(), 16));
            ch.SetEncryptionCounter(counterAfter.data());
            ++wrapped;
        }

        // The card's R-MAC over its answer chains from the C-MAC of the command answered, under
        // the channel's S-RMAC. (The channel itself computes no R-MAC and deciphers no answer.)
        for (const VecRecord *r : responses[id]) {
            SCOPED_TRACE(r->Name());
            ASSERT_EQ(1u, chainOfStep.count(r->Int("Step")));
            EXPECT_EQ(r->Bytes("MacChain"), chainOfStep[r->Int("Step")]);
            ++answers;
            if (!r->Has("RMac"))
                continue;
            const Bytes data = r->Bytes("Resp");
            ASSERT_GE(data.size(), 8u);
            const Bytes received(data.begin(), data.end() - 8);
            const Bytes input = Cat(Cat(chainOfStep[r->Int("Step")], received), r->Bytes("SW"));
            const AES_CMAC cmac(ch.GetSessionRmacKey(), static_cast<int>(n));
            uint8_t tag[16];
            ASSERT_EQ(0, cmac.Mac(input.data(), static_cast<int>(input.size()), tag));
            EXPECT_EQ(r->Bytes("RMac"), View(tag, 8));
            EXPECT_EQ(r->Bytes("RMac"), Bytes(data.end() - 8, data.end()));
            ++rmacs;
        }
    }

    // The pseudo-random card challenges on their own: the channel's derivation from the sequence
    // counter and the AID under the static ENC key.
    int challenges = 0;
    for (const VecRecord *c : file.Section("scp03_card_challenge")) {
        SCOPED_TRACE(c->Name());
        const Bytes key = c->Bytes("KeyEnc");
        const Bytes aid = c->Bytes("Aid");
        GPSCP03 ch;
        ASSERT_EQ(0, ch.SetStaticKeys(key.data(), key.data(), key.data(),
                                      static_cast<uint32_t>(key.size())));
        ASSERT_EQ(0, ch.SetAid(aid.data(), static_cast<uint32_t>(aid.size())));
        ch.SetCheckChallenge(0);
        Bytes response(29, 0x00);
        response[12] = 0x70;
        response = Cat(response, c->Bytes("SeqCounter"));
        const uint8_t hostChallenge[8] = {};
        Apdu out;
        ch.BuildInitializeUpdate(0, hostChallenge, out);
        // The response is kept; its zero cryptogram does not match.
        EXPECT_EQ(GPSCP03::kMismatch,
                  ch.OpenChannel(3, response.data(), static_cast<uint32_t>(response.size()), out));
        uint8_t challenge[8];
        ASSERT_EQ(0, ch.ComputePseudoRandomChallenge(challenge));
        EXPECT_EQ(c->Bytes("CardChallenge"), View(challenge, 8));
        ++challenges;
    }

    EXPECT_EQ(5, sessions);
    EXPECT_EQ(16, wrapped);
    EXPECT_EQ(3, answers);
    EXPECT_EQ(2, rmacs);
    EXPECT_EQ(5, challenges);
    ExpectOnlySections(file,
                       {"scp03_session", "scp03_wrap", "scp03_response", "scp03_card_challenge"});
}

} // namespace
