// Every builder against the table of expected commands in commands.vec (written by the
// independent reference.py beside this file): each case runs on a fresh channel opened from the
// public session vectors at security levels 0, 1 and 3, under SCP02 and under SCP03.

#include "engine/apdu/apdu.h"
#include "engine/builder/gp_command_builder.h"
#include "engine/cap/cap_file.h"
#include "engine/status/card_status.h"
#include "tests/builder/builder_session.h"
#include "tests/support/vec_file.h"
#include "util/hex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Commands = std::vector<std::string>;
using Case = std::function<int(GPCommandBuilder &, Commands &)>;

// These inputs are part of the expected commands in commands.vec. Changing one means writing the
// table anew, or the cases that use it fail. kApp is kElf with one more byte, 01.
const Bytes kSd = FromHex("A000000151000000");
const Bytes kElf = FromHex("D0D1D2D3D4D501");
const Bytes kApp = FromHex("D0D1D2D3D4D50101");
const Bytes kKey1 = FromHex("404142434445464748494A4B4C4D4E4F");
const Bytes kKey2 = FromHex("505152535455565758595A5B5C5D5E5F");
const Bytes kKey3 = FromHex("606162636465666768696A6B6C6D6E6F");
const Bytes kAes24 = FromHex("000102030405060708090A0B0C0D0E0F1011121314151617");
const Bytes kAes32 = FromHex("202122232425262728292A2B2C2D2E2F303132333435363738393A3B3C3D3E3F");

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// Together with RotatedLeft this turns one key into three different ones of the same length, so a
// set with two keys swapped does not match the table.
Bytes Reversed(const Bytes &b)
{
    return Bytes(b.rbegin(), b.rend());
}

// Works on its own copy and needs at least one byte, because it steps past the first.
Bytes RotatedLeft(Bytes b)
{
    std::rotate(b.begin(), b.begin() + 1, b.end());
    return b;
}

// Bytes (i * mul + add) & FF, i from 0: the key components reference.py uses.
Bytes Series(size_t n, int mul, int add)
{
    Bytes out(n);
    for (size_t i = 0; i < n; ++i) {
        // The cast and mask keep the low byte. Series(128, 7, 1) starts 01, 08, 0F, and its byte
        // 37 is 37 * 7 + 1 = 260, which wraps to 04.
        out[i] = static_cast<uint8_t>((static_cast<int>(i) * mul + add) & 0xFF);
    }
    return out;
}

// A case that builds one command into an Apdu.
Case OneCase(std::function<int(GPCommandBuilder &, Apdu &)> build)
{
    // The build function is captured by copy, because the returned case lives on in the table
    // after this call has ended.
    return [build](GPCommandBuilder &b, Commands &out) {
        Apdu apdu;
        const int rc = build(b, apdu);
        // The command is added even when the build failed. The return code tells the test about
        // the failure.
        out.emplace_back(apdu.GetHex());
        return rc;
    };
}

// A case that builds a series into an ApduList.
Case ListCase(std::function<int(GPCommandBuilder &, ApduList &)> build)
{
    return [build](GPCommandBuilder &b, Commands &out) {
        ApduList list;
        const int rc = build(b, list);
        // Replaces what out held, where OneCase appends to it. Both give the same result on the
        // empty list that the test passes.
        out = ListHex(list);
        return rc;
    };
}

// Maps the Id used in commands.vec to the code that builds that case. An Id must be spelled the
// same in both places, and the tests below fail when either side has one that the other lacks. The
// map is built once, on first use.
const std::map<std::string, Case> &Cases()
{
    static const std::map<std::string, Case> cases = {
        {"select_no_aid", OneCase([](GPCommandBuilder &b, Apdu &a) { return b.BuildSelectSd(a); })},
        {"select_sd", OneCase([](GPCommandBuilder &b, Apdu &a) {
             // The AID is kept in the builder and used by the SELECT after it. The case above
             // leaves it unset and pins the form without an AID. The test makes a new builder for
             // each row, so the AID does not carry over.
             b.SetSdAid(kSd);
             return b.BuildSelectSd(a);
         })},
        {"get_data_66", OneCase([](GPCommandBuilder &, Apdu &a) {
             // The tag is passed as an array, so its length comes along: one byte here, two for
             // 9F7F below. The call is static, so the builder and its channel play no part in it.
             const uint8_t tag[] = {0x66};
             return GPCommandBuilder::BuildGetData(tag, a);
         })},
        {"get_data_9f7f", OneCase([](GPCommandBuilder &, Apdu &a) {
             const uint8_t tag[] = {0x9F, 0x7F};
             return GPCommandBuilder::BuildGetData(tag, a);
         })},
        {"get_status_isd",
         OneCase([](GPCommandBuilder &b, Apdu &a) { return b.BuildGetStatus(0x80, 0, 0, {}, a); })},
        {"get_status_next",
         OneCase([](GPCommandBuilder &b, Apdu &a) { return b.BuildGetStatus(0x80, 0, 1, {}, a); })},
        {"get_status_tags", OneCase([](GPCommandBuilder &b, Apdu &a) {
             return b.BuildGetStatus(0x40, 0x02, 0, FromHex("4F9F70CC"), a);
         })},
        {"install_for_load", OneCase([](GPCommandBuilder &b, Apdu &a) {
             return b.BuildInstallForLoad(kElf, kSd, {}, {}, {}, a);
         })},
        {"install_for_load_fields", OneCase([](GPCommandBuilder &b, Apdu &a) {
             // Fills the three fields that the case above leaves empty, which pins where each one
             // goes in the command.
             return b.BuildInstallForLoad(kElf, kSd, Pattern(20), FromHex("EF04C6020100"),
                                          FromHex("AABBCC"), a);
         })},
        {"install_for_install", OneCase([](GPCommandBuilder &b, Apdu &a) {
             return b.BuildInstallForInstall(kElf, kApp, kApp, FromHex("00"), FromHex("C900"), {},
                                             1, a);
         })},
        {"install_for_install_params200", OneCase([](GPCommandBuilder &b, Apdu &a) {
             // 200 bytes are more than the 127 that a one-byte BER length can state, so this case
             // goes past the short lengths of the one above.
             return b.BuildInstallForInstall(kElf, kApp, kApp, FromHex("00"), Series(200, 11, 0),
                                             {}, 0, a);
         })},
        {"install_make_selectable", OneCase([](GPCommandBuilder &b, Apdu &a) {
             return b.BuildInstallForMakeSelectable(kApp, FromHex("04"), {}, {}, a);
         })},
        {"install_personalization", OneCase([](GPCommandBuilder &b, Apdu &a) {
             return b.BuildInstallForPersonalization(kApp, a);
         })},
        {"install_registry_update", OneCase([](GPCommandBuilder &b, Apdu &a) {
             return b.BuildInstallForRegistryUpdate(kApp, kSd, FromHex("80"), FromHex("C900"), {},
                                                    a);
         })},
        {"install_extradition", OneCase([](GPCommandBuilder &b, Apdu &a) {
             return b.BuildInstallForExtradition(kElf, kSd, {}, {}, a);
         })},
        {"delete", OneCase([](GPCommandBuilder &b, Apdu &a) { return b.BuildDelete(kApp, 0, a); })},
        {"delete_related",
         OneCase([](GPCommandBuilder &b, Apdu &a) { return b.BuildDelete(kElf, 1, a); })},
        {"delete_key", OneCase([](GPCommandBuilder &b, Apdu &a) {
             KeyInfoRecord key;
             key.SetKeyId(0x01);
             key.SetKeyVersion(0x30);
             key.SetKeyType(0x80);
             return b.BuildDeleteKey(key, a);
         })},
        {"set_status", OneCase([](GPCommandBuilder &b, Apdu &a) {
             return b.BuildSetStatus(kApp, 0x40, 0x07, a);
         })},
        {"set_status_isd",
         OneCase([](GPCommandBuilder &b, Apdu &a) { return b.BuildSetStatus({}, 0x80, 0x7F, a); })},
        {"put_key_set_des", OneCase([](GPCommandBuilder &b, Apdu &a) {
             return b.BuildPutKeySetDes(0x00, 0x01, 0x20, Concat({kKey1, kKey2, kKey3}), a);
         })},
        {"put_key_des", OneCase([](GPCommandBuilder &b, Apdu &a) {
             return b.BuildPutKeyDes(0x81, 0x03, 0x21, kKey1, a);
         })},
        {"put_key_aes16", OneCase([](GPCommandBuilder &b, Apdu &a) {
             return b.BuildPutKeyAes(0x01, 0x02, 0x30, kKey2, a);
         })},
        {"put_key_aes24", OneCase([](GPCommandBuilder &b, Apdu &a) {
             return b.BuildPutKeyAes(0x01, 0x02, 0x30, kAes24, a);
         })},
        {"put_key_set_aes16", OneCase([](GPCommandBuilder &b, Apdu &a) {
             // The three keys come as one run of bytes and the key length tells how to split it:
             // 48 bytes are three keys of 16 here, but could also be two of 24.
             return b.BuildPutKeySetAes(0x30, 0x01, 0x31, Concat({kKey1, kKey2, kKey3}), 16, a);
         })},
        {"put_key_set_aes24", OneCase([](GPCommandBuilder &b, Apdu &a) {
             // Three keys of 24 bytes, 72 in all, each in a different byte order.
             return b.BuildPutKeySetAes(
                 0x30, 0x01, 0x31, Concat({kAes24, Reversed(kAes24), RotatedLeft(kAes24)}), 24, a);
         })},
        {"put_key_set_aes32", OneCase([](GPCommandBuilder &b, Apdu &a) {
             return b.BuildPutKeySetAes(
                 0x00, 0x01, 0x32, Concat({kAes32, Reversed(kAes32), RotatedLeft(kAes32)}), 32, a);
         })},
        {"rsa_public_128", ListCase([](GPCommandBuilder &b, ApduList &l) {
             // The RSA cases use a list because their key data may need more than one command.
             return b.BuildPutKeyRsaPublic(0x01, 0x40, 0x05, Series(128, 7, 1), FromHex("010001"),
                                           l);
         })},
        {"rsa_public_256", ListCase([](GPCommandBuilder &b, ApduList &l) {
             // A 256-byte component cannot fit in one short command, whose data field ends at 255
             // bytes, so this case has to be split.
             return b.BuildPutKeyRsaPublic(0x01, 0x40, 0x05, Series(256, 5, 3), FromHex("010001"),
                                           l);
         })},
        {"rsa_private", ListCase([](GPCommandBuilder &b, ApduList &l) {
             return b.BuildPutKeyRsaPrivate(0x02, 0x41, 0x06, Series(128, 7, 1), Series(128, 3, 11),
                                            0, l);
         })},
        {"rsa_private_clear_modulus", ListCase([](GPCommandBuilder &b, ApduList &l) {
             // The same key as in the case above. Only the flag before the list differs, so a
             // difference between the two expected series comes from that flag.
             return b.BuildPutKeyRsaPrivate(0x02, 0x41, 0x06, Series(128, 7, 1), Series(128, 3, 11),
                                            1, l);
         })},
        {"rsa_private_crt", ListCase([](GPCommandBuilder &b, ApduList &l) {
             // P, Q, DP1, DQ1, PQ: bytes i + 17 j for j = 0..4.
             return b.BuildPutKeyRsaPrivateCrt(0x03, 0x42, 0x07, Series(64, 1, 0),
                                               Series(64, 1, 17), Series(64, 1, 34),
                                               Series(64, 1, 51), Series(64, 1, 68), l);
         })},
        {"load_helloworld", ListCase([](GPCommandBuilder &b, ApduList &l) {
             CapFile cap;
             const int loaded = cap.Load(std::string(QUORVANE_SHARED_TESTDATA) + "/helloworld.cap");
             if (loaded != 0) {
                 // Moves a load error to above 100, so a failed test shows whether reading the
                 // file or building the commands went wrong.
                 return 100 + loaded;
             }
             return b.BuildLoad(cap, l);
         })},
    };
    return cases;
}

// (Id, Scp, Level) -> the expected commands in Step order.
using Key = std::tuple<std::string, int, int>;

std::map<Key, Commands> ExpectedCommands()
{
    const VecFile file = ReadVecFile(BUILDER_COMMANDS_VEC);
    // An EXPECT, because gtest's ASSERT cannot be used in a function that returns a value. With an
    // unreadable file the map can stay empty, which the first test asserts against.
    EXPECT_EQ(file.error, "");
    std::map<Key, Commands> expected;
    for (const VecRecord *r : file.Section("command")) {
        Commands &series = expected[{r->Text("Id"), r->Int("Scp"), r->Int("Level")}];
        // Steps count from 1 and must come in file order: with two commands already stored, the
        // next record must be step 3. A gap, a repeat or a swapped pair fails here.
        EXPECT_EQ(r->Int("Step"), static_cast<int>(series.size()) + 1) << r->Name();
        series.push_back(r->Text("Command"));
    }
    return expected;
}

// Goes through the table and not through the cases, so each expected series is built once with
// exactly the protocol and level it was written for.
TEST(BuilderCommands, EveryCaseMatchesTheTableAtEachLevel)
{
    const std::map<Key, Commands> expected = ExpectedCommands();
    ASSERT_FALSE(expected.empty());
    std::set<std::string> seen;
    for (const auto &[key, commands] : expected) {
        const auto &[id, scp, level] = key;
        SCOPED_TRACE(id + " SCP0" + std::to_string(scp) + " level " + std::to_string(level));
        const auto found = Cases().find(id);
        ASSERT_NE(found, Cases().end()) << "no builder case for " << id;
        seen.insert(id);
        // A new channel for each row, because the MAC of a command depends on the commands sent
        // before it. The expected bytes hold only for the first commands of a session.
        auto channel = OpenSession(scp, static_cast<uint32_t>(level));
        ASSERT_NE(channel, nullptr);
        GPCommandBuilder builder;
        // The builder gets a plain pointer, so the channel must stay alive until the case has run.
        // Both live to the end of this loop pass.
        builder.SetSecurityChannel(channel.get());
        Commands built;
        EXPECT_EQ(found->second(builder, built), 0);
        EXPECT_EQ(built, commands);
    }
    // Each id in seen was found among the cases, so equal counts mean that both sets are the same.
    EXPECT_EQ(seen.size(), Cases().size()) << "a builder case has no expected commands";
}

// Every protocol and level of the table holds every case the protocol can carry (the AES key set
// exists under SCP03 only).
TEST(BuilderCommands, TableCoversBothProtocolsAtLevelsZeroOneThree)
{
    // The test above runs only what the table holds, so a missing row would pass there unseen.
    // This one asks for each combination by name.
    const std::map<Key, Commands> expected = ExpectedCommands();
    for (const auto &entry : Cases()) {
        const std::string &id = entry.first;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test that covers all three key lengths.
        const bool aesSet = id.rfind("put_key_set_aes", 0) == 0;
        for (int scp : {2, 3}) {
            for (int level : {0, 1, 3}) {
                // The condition as a whole picks the count: 0 for an AES key set under SCP02, 1
                // otherwise. A map holds a key at most once, so 1 means present.
                EXPECT_EQ(expected.count({id, scp, level}), aesSet && scp == 2 ? 0u : 1u)
                    << id << " SCP0" << scp << " level " << level;
            }
        }
    }
}

// The key check value closing each PUT KEY key (the last three bytes of a single-key command at
// level 0) is the public one of kcv.vec.
TEST(BuilderCommands, CheckValuesMatchThePublicVectors)
{
    const VecFile file = ReadVecFile(SharedVectorPath("kcv.vec"));
    ASSERT_EQ(file.error, "");
    int checked = 0;
    for (const char *section : {"des_kcv", "aes_kcv"}) {
        const bool des = std::string(section) == "des_kcv";
        for (const VecRecord *r : file.Section(section)) {
            // DES keys are checked under SCP02 and AES keys under SCP03. At level 0 no MAC follows
            // the data, so the command ends with the check value.
            auto channel = OpenSession(des ? 2 : 3, 0);
            ASSERT_NE(channel, nullptr);
            GPCommandBuilder builder;
            builder.SetSecurityChannel(channel.get());
            Apdu apdu;
            const Bytes key = r->Bytes("Key");
            ASSERT_EQ(des ? builder.BuildPutKeyDes(0x01, 0x01, 0x20, key, apdu)
                          : builder.BuildPutKeyAes(0x01, 0x01, 0x20, key, apdu),
                      0)
                << r->Name();
            const uint8_t *end = apdu.GetBytes() + apdu.GetLength();
            // Four bytes are compared: the length 03 and the three bytes of the check value behind
            // it.
            EXPECT_EQ(Bytes(end - 4, end), Concat({{0x03}, r->Bytes("Kcv")})) << r->Name();
            ++checked;
        }
    }
    // Sections without records would skip the loop and pass without comparing anything.
    EXPECT_GE(checked, 2);
}

} // namespace
