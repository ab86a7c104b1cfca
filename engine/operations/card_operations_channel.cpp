// Opening the secure channel, selecting the security domain and reading the card's data.

#include "engine/builder/gp_command_builder.h"
#include "engine/keysets/aes_keyset_store.h"
#include "engine/keysets/keyset_store.h"
#include "engine/operations/card_operations.h"
#include "engine/operations/card_operations_internal.h"
#include "engine/operations/card_operations_notice.h"
#include "engine/operations/engine_globals.h"
#include "engine/scp/gp_scp02.h"
#include "engine/scp/gp_scp03.h"
#include "engine/settings/card_manager_config.h"
#include "engine/settings/secure_channel_protocols.h"
#include "engine/settings/security_channel_config.h"
#include "engine/tlv/tlv_list.h"

#include "platform/reader/reader_drive.h"
#include "util/log.h"
#include "util/random.h"

#include <cstring>
#include <string>

using namespace cardops;

namespace {

// Sends the one SELECT that comes before a channel opening. Aid select mode 0 selects by the
// configured default domain's AID; any other mode selects without an AID and takes the AID from
// the card's answer. Returns 0 when a domain is selected, including one that answers 62 83.
int SelectForOpening()
{
    if (g_pCardManagerConfig->GetAidSelectMode() == 0) {
        PutDefaultSdAidInBuilder();
        return SelectSdByBuilderAid(true);
    }
    OutputLog("Select...\r\n");
    uint8_t aid[GPCommandBuilder::kMaxSdAidLength] = {};
    uint32_t length = 0;
    if (GpSelectSecurityDomain(aid, length) != 0) {
        OutputLog("Get security domain AID failed!\r\n");
        return 1;
    }
    // Both the SCP03 opening and later commands read the domain's AID from the builder, so the AID
    // found by this SELECT has to be stored there.
    g_pCommandBuilder->SetSdAid(OpBytes(aid, length));
    return 0;
}

// Logs the level as text and number. Only 0, 1 and 3 have a text: another level returns early,
// without even the blank line and the separator, and the opening still goes on with it.
void LogSecurityLevel(int level)
{
    const char *format = nullptr;
    switch (level) {
    case 0:
        format = "Security Level : No Security (%02X)\r\n";
        break;
    case 1:
        format = "Security Level : Mac (%02X)\r\n";
        break;
    case 3:
        format = "Security Level : Mac and Encryption (%02X)\r\n";
        break;
    default:
        return;
    }
    OutputLog("\r\n");
    OutputLog(format, level);
    OutputLog("%s", kLongSeparator.c_str());
}

// INITIALIZE UPDATE through the channel's builder, then EXTERNAL AUTHENTICATE from its opener.
// On success reply holds the INITIALIZE UPDATE answer.
template <typename Channel>
int Authenticate(Channel &channel, uint8_t keyVersion, int level, CardReply &initReply)
{
    // This template serves both channel classes because they offer BuildInitializeUpdate and
    // OpenChannel in the same form. The challenge is drawn inside the build step, so each opening
    // gets a fresh one.
    if (RunStep(
            {"\r\nInitialize Update : \r\n",
             Logged("Get Authentication initialize update APDU failed!\r\n"),
             Logged("Executing Authentication initialize update APDU failed!\r\n"),
             Logged("Executing Authentication initialize update APDU SW incorrect!\r\n")},
            [&](Apdu &a) {
                uint8_t challenge[8];
                GetRandomBytes(8, challenge);
                return channel.BuildInitializeUpdate(keyVersion, challenge, a);
            },
            SwCheck::Ok, initReply) != 0)
        return 1;
    // OpenChannel receives the whole INITIALIZE UPDATE answer and forms the EXTERNAL AUTHENTICATE
    // command from it. A non-zero result ends the opening here, before that second command is
    // sent.
    Apdu external;
    if (channel.OpenChannel(static_cast<uint32_t>(level), initReply.data, initReply.length,
                            external) != 0) {
        OutputLog("Get External Authentication APDU failed!\r\n");
        return 1;
    }
    // The level is logged before EXTERNAL AUTHENTICATE goes out, so its line in the log does not
    // mean that the card has accepted the level.
    LogSecurityLevel(level);
    CardReply reply;
    // The build texts stay empty because SendStep takes a finished command and never reads them.
    // This step's result is the result of the whole authentication.
    return SendStep({"External Authenticate : \r\n",
                     {},
                     Logged("Executing External Authentication APDU failed!\r\n"),
                     Logged("\r\nExecuting External Authentication APDU SW incorrect!\r\n")},
                    external, SwCheck::Ok, reply);
}

// Resets the channel, makes it the builder's and copies the store's default key set into record.
template <typename Channel, typename Store, typename Record>
int TakeDefaultKeySet(Channel &channel, Store &store, Record &record)
{
    // The reset comes before the key set lookup, so a failure below leaves the builder on a reset
    // channel and not on the previous session. It also has to come before the caller puts keys
    // into the channel.
    channel.Reset();
    g_pCommandBuilder->SetSecurityChannel(&channel);
    std::string name;
    if (store.GetDefaultKeySetName(name) != 0 || name.empty()) {
        OutputLog("Get default KeySet name failed!\r\n");
        return 1;
    }
    const Record *found = store.FindByName(name);
    if (!found) {
        OutputLog("Get default KeySet failed!\r\n");
        return 1;
    }
    // The caller gets its own copy and does not depend on the store's record while the two
    // commands run.
    record = *found;
    return 0;
}

// Opens SCP02 in a fixed order: reset the channel and fetch the key set, load the keys, set the
// ICV mode, then authenticate. The keys and the mode must be in place before Authenticate, which
// passes only the key version and the level.
int OpenScp02(const SecureChannelProtocol &protocol)
{
    GPSCP02 &channel = *g_pGPSCP02;
    KeySetRecord record;
    if (TakeDefaultKeySet(channel, *g_pKeySetStore, record) != 0)
        return 1;
    // A key set with the disperse rule holds one main key, which goes to the channel together with
    // its disperse mode. A set with any other rule holds separate ENC, MAC and DEK keys, which are
    // handed over directly.
    if (record.GetRule() == KeySetRecord::kDisperseRule)
        channel.SetBaseKey(record.GetMainKey(), record.GetDisperseMode());
    else
        channel.SetStaticKeys(record.GetEncKey(), record.GetMacKey(), record.GetDekKey());
    // The i=05 variants chain the plain C-MAC; i=15 and i=55 (and the unset choice) encipher it
    // first.
    channel.SetIcvEncryption(protocol.icvEncryption);

    // The DES record gives its version in a form that needs converting, so the AES record's static
    // converter is used for it. The cast keeps the low eight bits, the width of the version in
    // INITIALIZE UPDATE.
    const uint8_t keyVersion =
        static_cast<uint8_t>(AESKeySetRecord::GetVersionValue(record.Version()));
    CardReply init;
    if (Authenticate(channel, keyVersion, g_pSecurityChannelConfig->GetSecurityLevel(), init) != 0)
        return 1;
    OutputLog("\r\n%sOpen Security Channel Successful\r\n\r\n", kLongSeparator.c_str());
    // The version logged is the one in the card's answer, not the one asked for. The two can
    // differ when version 00 was requested, since the card then picks the key set itself.
    OutputLog("Current Auth Key Set Version : %02X\r\n", init.data[kKeyVersionIndex]);
    return 0;
}

// Opens SCP03 in the same order as OpenScp02, with the AES store and its own security level
// setting. The AID and the keys go into the channel after the reset in TakeDefaultKeySet and
// before the authentication.
int OpenScp03()
{
    GPSCP03 &channel = *g_pGPSCP03;
    AESKeySetRecord record;
    if (TakeDefaultKeySet(channel, *g_pAESKeySetStore, record) != 0)
        return 1;
    // The selected domain's AID (empty when this opening did not select one) for the check of a
    // pseudo-random card challenge.
    const OpBytes sdAid = g_pCommandBuilder->GetSdAid();
    channel.SetAid(sdAid.data(), static_cast<uint32_t>(sdAid.size()));
    // The key length travels with the three keys, and the channel can refuse the set. That refusal
    // is logged with the same text as a key set that was not found, and nothing has been sent for
    // the authentication yet.
    if (channel.SetStaticKeys(record.GetEncKey(), record.GetMacKey(), record.GetDekKey(),
                              record.GetKeyLength()) != 0) {
        OutputLog("Get default KeySet failed!\r\n");
        return 1;
    }
    const uint8_t keyVersion = static_cast<uint8_t>(record.GetVersionValue());
    CardReply init;
    if (Authenticate(channel, keyVersion, g_pSecurityChannelConfig->GetSecurityLevelSCP03(),
                     init) != 0)
        return 1;
    OutputLog("\r\n%sOpen Security Channel Successful\r\n\r\n", kLongSeparator.c_str());
    // In an SCP03 answer bytes 0 to 9 are diversification data, byte 10 is the key version and
    // byte 11 the protocol number, which puts the 'i' parameter at byte 12.
    OutputLog("Secure Channel Protocol Parameter 'i' is %02X\r\n", init.data[12]);
    OutputLog("Current Auth Key Set Version : %02X\r\n", init.data[kKeyVersionIndex]);
    return 0;
}

// Walks GET DATA 66: version text and the secure-channel protocols into info.
int ParseManagementData(const CardReply &reply, KeyInfoList &info)
{
    // Logs the reason and returns 1, so that each check below can fail in a single statement.
    auto fail = [](const char *text) {
        OutputLog("\r\n%s", text);
        return 1;
    };
    // The path through the answer is 66, then 73, and inside 73 both 60 (version) and 64
    // (protocols). Each level is parsed into its own list, and length is reused for the value
    // found last.
    static const uint8_t kTag66 = 0x66, kTag73 = 0x73, kTag60 = 0x60, kTag64 = 0x64, kTag06 = 0x06;
    BerTlvList top;
    if (top.Parse(reply.data, static_cast<int>(reply.length)) != 0)
        return fail("TLV parse Security Domain Management Data fail!!\r\n");
    uint32_t length = 0;
    const uint8_t *value = top.FindValueByTag(&kTag66, 1, &length);
    if (!value)
        return fail("Parse Security Domain Management Data fail,Tag = 66 not exist!!\r\n");
    BerTlvList management;
    if (management.Parse(value, static_cast<int>(length)) != 0)
        return fail("Parse Security Domain Management Data (Tag = 66) fail!!\r\n");
    value = management.FindValueByTag(&kTag73, 1, &length);
    if (!value)
        return fail("Parse Security Domain Management Data fail,Tag = 73 not exist!!\r\n");
    BerTlvList recognition;
    if (recognition.Parse(value, static_cast<int>(length)) != 0)
        return fail("Parse Card Recognition Data Tag = 73 fail!!\r\n");
    value = recognition.FindValueByTag(&kTag60, 1, &length);
    if (!value)
        return fail("Parse Card Recognition Data fail,Tag = 60 not exist!!\r\n");
    // The value of tag 60 is read byte by byte and not through a list: byte 0 must be the tag 06
    // and byte 1 is its length. The test for at least two bytes protects both reads.
    if (length < 2 || value[0] != kTag06)
        return fail("Parse Card Recognition Data fail,Application Data Tag = 60 not contain Tag "
                    "= 06!!\r\n");
    // The object identifier has seven fixed bytes before the version, so at least eight are needed
    // to hold one version number.
    if (value[1] < 8)
        return fail("Parse Card Recognition Data fail,Version Tag = 06 length incorrect!!\r\n");
    std::string version;
    // Index 9 skips the tag, the length and the seven fixed bytes. With 06 09 2A 86 48 86 FC 6B 02
    // 02 02 the loop reads indexes 9 and 10 and forms "2.2"; three version bytes 02 01 01 give
    // "2.1.1".
    for (uint32_t i = 9; i < length; ++i) {
        if (!version.empty())
            version += ".";
        version += std::to_string(value[i]);
    }
    // The version is stored before the protocols are looked for, so a failure further down returns
    // 1 with the version text already changed.
    info.SetVersionText(version);
    value = recognition.FindValueByTag(&kTag64, 1, &length);
    if (!value)
        return fail("Parse Card Recognition Data fail,Tag = 64 not exist!!\r\n");
    BerTlvList protocols;
    if (protocols.Parse(value, static_cast<int>(length)) != 0)
        return fail("Parse SCP fail!!\r\n");
    for (int i = 0; i < protocols.GetCount(); ++i) {
        const BerTlvEntry *entry = protocols.GetEntry(i);
        // Entries with another tag are passed over without an error; a tag 64 with no 06 inside
        // adds no protocol and still succeeds.
        if (entry->tagLength != 1 || entry->tag[0] != kTag06)
            continue;
        // Nine bytes are the seven fixed ones plus the protocol number and its 'i' value, for
        // example 2A 86 48 86 FC 6B 04 02 15 for SCP02 with i=15. Protocols ahead of a short entry
        // have already been added to info.
        if (entry->valueLength < 9)
            return fail("Parse SCP fail,Tag = 06 length incorrect!!\r\n");
        info.ParseScpInfo(entry->value, entry->valueLength);
    }
    return 0;
}

} // namespace

int GpOpenSecurityChannel(uint8_t selectFirst)
{
    OperationScope scope;
    OutputLog("\r\n");
    OutputLog("Open Security Channel......\r\n");
    OutputLog("%s", kLongSeparator.c_str());
    const SecureChannelProtocol &protocol =
        SecureChannelProtocolOf(g_pSecurityChannelConfig->GetProtocol());
    if (protocol.name)
        OutputLog("%s\r\n%s", protocol.name, kLongSeparator.c_str());
    // With selectFirst 0 the caller has selected the domain and left its AID in the builder, so
    // that SCP03 can check a pseudo-random card challenge against it.
    if (selectFirst != 0) {
        // The old AID is removed first, so that a selection that yields none cannot leave SCP03
        // checking its challenge against a domain selected earlier.
        g_pCommandBuilder->ClearSdAid();
        if (SelectForOpening() != 0)
            return 1;
    }
    // Only a protocol entry with scp 3 leads to SCP03. Every other entry, the unset choice
    // included, opens SCP02 with the ICV mode that the entry carries.
    return protocol.scp == 3 ? OpenScp03() : OpenScp02(protocol);
}

int GpSelectSecurityDomain(std::span<uint8_t> aidOut, uint32_t &aidLength)
{
    OperationScope scope;
    // This check comes before the first log line, so a disconnected reader leaves no trace in the
    // log and shows no notice.
    if (!ReaderConnected())
        return 1;
    OutputLog("%s", kLongSeparator.c_str());
    Apdu apdu;
    const uint8_t select[5] = {0x00, 0xA4, 0x04, 0x00, 0x00};
    apdu.SetBytes(select, sizeof select);
    CardReply reply;
    // SwCheck::Any lets status 62 83 through: a locked domain still returns its data, and the AID
    // is read from it as usual. Other bad status words are sorted out just below.
    if (SendStep(
            {"Select......\r\n", {}, Noticed("Executing select security domain APDU failed!"), {}},
            apdu, SwCheck::Any, reply) != 0)
        return 1;
    if (reply.Is(0x62, 0x83)) {
        OutputLog("Security Domain Was Locked!\r\n");
    } else if (!reply.Ok()) {
        ShowOperationNotice("Executing select security domain APDU SW incorrect!");
        return 1;
    }
    auto fail = [](const char *text) {
        OutputLog("%s", text);
        ShowOperationNotice("Select CM response incorrect!");
        return 1;
    };
    static const uint8_t kTag6F = 0x6F, kTag84 = 0x84;
    BerTlvList top;
    if (top.Parse(reply.data, static_cast<int>(reply.length)) != 0)
        return fail("Tlv parse select response fail!!!\r\n");
    uint32_t length = 0;
    const uint8_t *value = top.FindValueByTag(&kTag6F, 1, &length);
    if (!value)
        return fail("Tlv parse select response fail,not find Tag = 6F!!!\r\n");
    BerTlvList fci;
    if (fci.Parse(value, static_cast<int>(length)) != 0)
        return fail("Tlv parse select response fail(6F)!!!\r\n");
    const uint8_t *aid = fci.FindValueByTag(&kTag84, 1, &length);
    if (!aid)
        return fail("Tlv parse select response fail,not find Tag = 84!!!\r\n");
    // The AID is bounded before it is copied: a security domain AID has 5 to 16 bytes.
    if (length < GPCommandBuilder::kMinSdAidLength || length > GPCommandBuilder::kMaxSdAidLength ||
        length > aidOut.size())
        return fail("Tlv parse select response fail,Tag = 84 length incorrect!!!\r\n");
    // aidOut and aidLength are written only here, after all checks, so a failed call leaves the
    // caller's values as they were.
    std::memcpy(aidOut.data(), aid, length);
    aidLength = length;
    OutputLog("%s", kShortSeparator.c_str());
    OutputHexLog("SD Aid : ", aid, static_cast<int>(length));
    OutputLog("\r\n");
    OutputLog("Length : %d Bytes\r\n\r\n", static_cast<int>(length));
    return 0;
}

// Runs the select, GET DATA 66, GET DATA E0 and the version queries in turn and stops at the first
// failure. What earlier steps stored in info stays there. One reply buffer is shared, so each
// answer is parsed before the next command overwrites it.
int GpReadCardData(KeyInfoList &info)
{
    OperationScope scope;
    uint8_t aid[GPCommandBuilder::kMaxSdAidLength] = {};
    uint32_t aidLength = 0;
    if (GpSelectSecurityDomain(aid, aidLength) != 0)
        return 1;
    info.SetCardData(aid, aidLength);

    CardReply reply;
    if (GetDataStep(0x66,
                    {"Get Data (Tag = 66) : \r\n",
                     {},
                     Noticed("Executing Get Data APDU failed!"),
                     Logged("\r\nGet Data fail!!\r\n")},
                    reply) != 0)
        return 1;
    if (ParseManagementData(reply, info) != 0)
        return 1;

    if (GetDataStep(0xE0,
                    {"\r\nGet Data (Tag = E0) : \r\n",
                     {},
                     {},
                     Logged("\r\nGet Data (Tag = E0) fail!!\r\n")},
                    reply) != 0)
        return 1;
    info.ParseKeyInfo(reply.data, reply.length);

    for (int i = 0; i < info.GetScpCount(); ++i) {
        KeyInfoRecord *entry = info.GetScpEntry(i);
        // For these entries keyId holds the protocol number, so only SCP02 and SCP03 are asked
        // about; others keep their values.
        if (entry->keyId != 0x02 && entry->keyId != 0x03)
            continue;
        uint8_t version = 0;
        if (ReadDefaultKeyVersion(version) != 0)
            return 1;
        OutputLog("Default Key Version Number : %02X\r\n", version);
        // In a protocol entry the key type field carries the default key version, not a key type.
        entry->SetKeyType(version);
    }
    return 0;
}

int GpGetStatusIsd(IsdStatusRecord &record)
{
    OperationScope scope;
    if (GpOpenSecurityChannel(1) != 0)
        return 1;
    // RunStep returns 1 for a build failure, a failed exchange and a bad status word alike. The
    // flag singles out the build failure, which is reported as 2; the other two give 1.
    bool buildFailed = false;
    CardReply reply;
    if (RunStep(
            {"\r\nGet Status (Type = 80)...\r\n", Noticed("Get Status APDU failed!"),
             Noticed("Executing Get Status (Type = 80) APDU failed!"),
             Noticed("Executing Get Status (Type = 80) APDU SW incorrect!")},
            [&](Apdu &a) {
                buildFailed = g_pCommandBuilder->BuildGetStatus(0x80, 0x00, 0, {}, a) != 0;
                return buildFailed ? 1 : 0;
            },
            SwCheck::Ok, reply) != 0)
        return buildFailed ? 2 : 1;
    // The answer is one length byte n, n AID bytes, one life cycle byte and one or three privilege
    // bytes. With n = 8 it must have 11 or 13 bytes, the life cycle is at index 9 and the
    // privileges start at index 10. An empty answer gives n = 0 and fails the length test.
    const uint32_t n = reply.length > 0 ? reply.data[0] : 0;
    if (n + 3 != reply.length && n + 5 != reply.length) {
        OutputLog("Get Status (Type = 80) APDU Response data length incorrect!\r\n");
        ShowOperationNotice("Get Status (Type = 80) APDU Response data length incorrect!");
        return 2;
    }
    record.SetLifeCycle(reply.data[1 + n]);
    record.SetPrivileges(reply.data + 2 + n, reply.length - n - 2);
    return 0;
}

// Matches the exact value, not single bits, so a state outside the five listed gets the default
// text and the result is still 0.
int CardLifeCycleName(uint32_t state, std::string &out)
{
    switch (state) {
    case 0x01:
        out = "OP_Ready";
        break;
    case 0x07:
        out = "Initilalized";
        break;
    case 0x0F:
        out = "Secured";
        break;
    case 0x7F:
        out = "Card_Locked";
        break;
    case 0xFF:
        out = "Terminated";
        break;
    default:
        out = "Unknow";
        break;
    }
    return 0;
}

int KeyTypeName(uint32_t type, std::string &out)
{
    static const char *const kRsa[] = {
        "RSA Public Key - public exponent e component (clear text)",
        "RSA Public Key - modulus N component (clear text)",
        "RSA Private Key - modulus N component",
        "RSA Private Key - private exponent d component",
        "RSA Private Key - Chinese Remainder P component",
        "RSA Private Key - Chinese Remainder Q component",
        "RSA Private Key - Chinese Remainder PQ component (q(- 1) mod p))",
        "RSA Private Key - Chinese Remainder DP1 component (d mod (p - 1))",
        "RSA Private Key - Chinese Remainder DQ1 component (d mod (q - 1))",
    };
    static const char *const kEcc[] = {
        "ECC public key",
        "ECC private key",
        "ECC field parameter P (field specification)",
        "ECC field parameter A (first coefficient)",
        "ECC field parameter B (second coefficient)",
        "ECC field parameter G (generator)",
        "ECC field parameter N (order of generator)",
        "ECC field parameter k (cofactor of order of generator)",
    };
    // The tests run upwards, so each range relies on the ones before it: 0x86 falls through to the
    // symmetric RFU text because 0x85 and 0x88 are matched singly. The tables are indexed from A0
    // and B0, so A3 takes entry 3, the private exponent, and the upper bounds A8 and B7 match the
    // last entries.
    if (type > 0xFF)
        out = "Unknow";
    else if (type <= 0x7F)
        out = "Reserved for private use";
    else if (type == 0x80)
        out = "DES-mode (ECB/CBC) implicitly known";
    else if (type <= 0x84)
        out = "Reserved for historical reasons";
    else if (type == 0x85)
        out = "Pre-Shared Key for Transport Layer Security";
    else if (type == 0x88)
        out = "AES (16, 24, or 32 long keys)";
    else if (type == 0x90)
        out = "HMAC-SHA1 ?length of HMAC is implicitly known";
    else if (type == 0x91)
        out = "HMAC-SHA1-160 ?length of HMAC is 160 bits";
    else if (type <= 0x9F)
        out = "RFU (symmetric algorithms)";
    else if (type <= 0xA8)
        out = kRsa[type - 0xA0];
    else if (type <= 0xAF)
        out = "RFU (asymmetric algorithms)";
    else if (type <= 0xB7)
        out = kEcc[type - 0xB0];
    else if (type == 0xF0)
        out = "ECC key parameters reference";
    else if (type == 0xFF)
        out = "Extended format (usage defined for specific APDU commands; e.g. PUT KEY)";
    else
        out = "RFU (asymmetric algorithms)";
    return 0;
}
