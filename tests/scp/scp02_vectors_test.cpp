// The public SCP02 sessions of scp02.vec replayed through GPSCP02: session keys, cryptograms,
// EXTERNAL AUTHENTICATE, the ICV before each command and the wrapped commands in order.

#include "engine/scp/gp_scp02.h"
#include "scp_test_support.h"
#include "tests/support/vec_file.h"

#include <algorithm>
#include <map>

namespace {

class Scp02Vectors : public ScpTest
{
};

// The level the channel secures commands with: the command-side bits of the vector's level (its
// R-MAC bit 10 belongs to the response side, which the channel does not handle).
uint32_t CommandLevel(uint32_t level)
{
    return level & 0x03;
}

TEST_F(Scp02Vectors, ReplaysEverySession)
{
    const VecFile file = ReadVecFile(SharedVectorPath("scp02.vec"));
    ASSERT_TRUE(file.error.empty()) << file.error;

    auto wraps = BySession(file, "scp02_wrap");

    std::map<std::string, GPSCP02> channels;
    std::map<std::string, Bytes> extAuthMacs;
    int sessions = 0;
    int wrapped = 0;
    for (const VecRecord *s : file.Section("scp02_session")) {
        SCOPED_TRACE(s->Name());
        const std::string id = s->Text("Id");
        GPSCP02 &ch = channels[id];
        ch.Reset();
        ch.SetStaticKeys(s->Bytes("KeyEnc").data(), s->Bytes("KeyMac").data(),
                         s->Bytes("KeyDek").data());
        // i=15 and i=55 encipher the ICV; the session that does not state i has no later command.
        ch.SetIcvEncryption(!s->Has("I") || s->Text("I") != "05");

        ASSERT_NO_FATAL_FAILURE(ExpectInitializeUpdate(ch, *s));

        const uint32_t level = static_cast<uint32_t>(std::stoul(s->Text("SecurityLevel"), 0, 16));
        const Bytes response = s->Bytes("InitUpdateResp");
        Apdu extAuth;
        ASSERT_EQ(0, ch.OpenChannel(CommandLevel(level), response.data(),
                                    static_cast<uint32_t>(response.size()), extAuth));

        EXPECT_EQ(s->Bytes("SessionEnc"), View(ch.GetSessionEncKey(), 16));
        EXPECT_EQ(s->Bytes("SessionCMac"), View(ch.GetSessionMacKey(), 16));
        EXPECT_EQ(s->Bytes("SessionDek"), View(ch.GetSessionDekKey(), 16));
        ASSERT_NO_FATAL_FAILURE(ExpectSessionIdentity(ch, *s));

        const Bytes expectedExtAuth = s->Bytes("ExtAuthCmd");
        ASSERT_NO_FATAL_FAILURE(
            ExpectExternalAuthenticate(ch, expectedExtAuth, level, extAuth, [&] {
                const uint8_t zeroIcv[8] = {};
                ch.SetIcv(zeroIcv);
            }));
        extAuthMacs[id] = Bytes(expectedExtAuth.end() - 8, expectedExtAuth.end());
        ++sessions;

        for (const VecRecord *w : wraps[id]) {
            SCOPED_TRACE(w->Name());
            EXPECT_EQ(w->Bytes("Icv"), View(ch.GetIcv(), 8));
            const SplitCommand plain = SplitForWrap(w->Bytes("Plain"));
            Apdu command = MakeApdu(plain.body);
            ASSERT_EQ(0, ch.WrapApdu(command));
            EXPECT_EQ(w->Bytes("Wrapped"), Cat(ApduBytes(command), plain.le));

            // Unwrapping gives back the plain command and leaves the chaining as it was.
            const Bytes icvAfter = View(ch.GetIcv(), 8);
            ASSERT_EQ(0, ch.UnwrapApdu(command));
            EXPECT_EQ(plain.body, ApduBytes(command));
            EXPECT_EQ(icvAfter, View(ch.GetIcv(), 8));
            ++wrapped;
        }
    }

    // The response side: the R-MAC of the first answer chains from the C-MAC of EXTERNAL
    // AUTHENTICATE, as the channel computed it. (The channel computes no R-MAC itself.)
    int responses = 0;
    for (const VecRecord *r : file.Section("scp02_response")) {
        SCOPED_TRACE(r->Name());
        ASSERT_EQ(1u, extAuthMacs.count(r->Text("Session")));
        ASSERT_EQ(1, r->Int("Step"));
        EXPECT_EQ(r->Bytes("RIcv"), extAuthMacs[r->Text("Session")]);
        ++responses;
    }

    // Key values of PUT KEY enciphered under the session DEK.
    int putKeys = 0;
    for (const VecRecord *k : file.Section("scp02_put_key")) {
        SCOPED_TRACE(k->Name());
        ASSERT_EQ(1u, channels.count(k->Text("Session")));
        const GPSCP02 &ch = channels[k->Text("Session")];
        EXPECT_EQ(k->Bytes("SessionDek"), View(ch.GetSessionDekKey(), 16));
        const Bytes clear = k->Bytes("ClearKey");
        uint8_t out[32];
        uint32_t outLength = 0;
        ASSERT_EQ(0, ch.EncryptWithDek(clear.data(), static_cast<uint32_t>(clear.size()), 0, out,
                                       sizeof out, &outLength));
        EXPECT_EQ(k->Bytes("EncryptedKey"), View(out, outLength));
        ++putKeys;
    }

    EXPECT_EQ(3, sessions);
    EXPECT_EQ(5, wrapped);
    EXPECT_EQ(1, responses);
    EXPECT_EQ(1, putKeys);
    ExpectOnlySections(file, {"scp02_session", "scp02_wrap", "scp02_response", "scp02_put_key"});
}

} // namespace
