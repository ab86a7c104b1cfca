// INIT-UPDATE, EXT-AUTH and AUTH: open a secure channel with the shell's own key sets and channels
// and make that channel the global builder's current one.
#include "scripting/shell/card_command_shell.h"

#include "engine/apdu/apdu.h"
#include "engine/operations/card_operations.h"
#include "engine/builder/gp_command_builder.h"
#include "util/hex.h"
#include "util/log.h"
#include "util/random.h"
#include "util/text.h"

#include <array>
#include <cstdio>

namespace {

// Opens an SCP02 or SCP03 session in two card exchanges, INITIALIZE UPDATE and then EXTERNAL
// AUTHENTICATE. INIT-UPDATE does the first, keeps the response, protocol and 'i' parameter in
// members and puts the channel in state 1; EXT-AUTH requires that state and finishes from those
// members. AUTH does both in one go with a local response. Both paths go through PrepareChannel,
// SendInitializeUpdate and OpenSession, which ends in state 2. The security level and the SD AID
// are members too, so a value given on one line still applies to later ones.
const char *ProtocolLine(uint32_t protocol)
{
    return protocol == CardCommandShell::kProtocolScp03 ? "SCP03\r\n" : "SCP02\r\n";
}

} // namespace

// Returns false only after Fail has reported the reason, so callers just return 2. OptionValue
// gives a negative result for an option without a usable value, zero for an absent option and a
// positive result when value was filled. An absent option leaves version as the caller set it; the
// other option readers here follow the same pattern.
bool CardCommandShell::KeyVersionOption(const char *command, uint8_t &version)
{
    std::string value;
    const int found = OptionValue("-kcv", value);
    if (found < 0) {
        Fail(2, "%s : '%s',cmd format incorrect,'-kcv' param data not exist or format incorrect",
             kName, command);
        return false;
    }
    if (found == 0)
        return true;
    const int number = KeyNumber(value);
    if (number == kNotDecimal)
        Fail(2, "%s : '%s',cmd format incorrect,'-kcv' param data must be a decimal Number", kName,
             command);
    else if (number == kAbove127)
        Fail(2,
             "%s : '%s',cmd format incorrect,'-kcv' param data must in the range 0 ~ 127,set '00' "
             "in case of key set version is 'FF'",
             kName, command);
    else
        version = static_cast<uint8_t>(number);
    // Both refusal values of KeyNumber have to be negative for this test to work. Zero is a valid
    // version and gives true.
    return number >= 0;
}

// The value is matched as text, so "02" and "03" are accepted but "2" is refused. Without "-scp"
// the caller's default, SCP02, stands.
bool CardCommandShell::ProtocolOption(const char *command, uint32_t &protocol)
{
    std::string value;
    const int found = OptionValue("-scp", value);
    if (found < 0) {
        Fail(2, "%s : '%s',cmd format incorrect,'-scp' param data not exist or format incorrect",
             kName, command);
        return false;
    }
    if (found == 0)
        return true;
    if (value == "02") {
        protocol = kProtocolScp02;
    } else if (value == "03") {
        protocol = kProtocolScp03;
    } else {
        Fail(2,
             "%s : '%s',cmd format incorrect,the protocol for '-scp' param data specify not "
             "support",
             kName, command);
        return false;
    }
    return true;
}

// Writes straight to m_securityLevel instead of an output parameter, so without "-sl" the level
// set by an earlier line remains in force.
bool CardCommandShell::LevelOption(const char *command)
{
    std::string value;
    const int found = OptionValue("-sl", value);
    if (found < 0) {
        Fail(2, "%s : '%s',cmd format incorrect,'-sl' param data not exist or format incorrect",
             kName, command);
        return false;
    }
    if (found == 0)
        return true;
    if (value == "non") {
        m_securityLevel = SecurityChannel::kLevelNone;
    } else if (value == "cmac") {
        m_securityLevel = SecurityChannel::kLevelMac;
    } else if (value == "cmac+dek") {
        // Despite the option's spelling, this level is MAC plus encryption of commands, as the log
        // line in OpenSession shows.
        m_securityLevel = SecurityChannel::kLevelMacEnc;
    } else {
        Fail(2,
             "%s : '%s',cmd format incorrect,the protocol for '-sl' param data specify not "
             "support",
             kName, command);
        return false;
    }
    return true;
}

// The two callers word the missing-value error differently, so they pass the format. It must hold
// two %s, filled with kName and then command. Without "-sdaid" the AID kept from an earlier line
// is used.
bool CardCommandShell::SdAidOption(const char *command, const char *missingMessage)
{
    std::string value;
    const int found = OptionValue("-sdaid", value);
    if (found < 0) {
        Fail(2, missingMessage, kName, command);
        return false;
    }
    if (found == 0)
        return true;
    // Kept even when refused below: a later line runs with it.
    m_strSdAid = value;
    if (IsAidText(value))
        return true;
    Fail(2, "%s : '%s',cmd format incorrect,'-sdaid' param data SD AID incorrect", kName, command);
    return false;
}

uint32_t CardCommandShell::ParseInitUpdate(ShellAction &action)
{
    ShowConsole();
    const char *const cmd = "Init-update";
    uint8_t version = 0;
    // The short form takes the version without an option name: "init-update 32" asks for key
    // version 32, which is 20 in hex. With more tokens the version comes from "-kcv" or stays 0.
    if (m_tokens.size() == 2) {
        const int number = KeyNumber(m_tokens[1]);
        if (number == kNotDecimal)
            return Fail(2,
                        "%s : 'Init-update',cmd format incorrect,The default '-kcv' param data "
                        "must be a decimal Number",
                        kName);
        if (number == kAbove127)
            return Fail(2,
                        "%s : 'Init-update',cmd format incorrect,The default '-kcv' param data "
                        "must in the range 0 ~ 127,set '00' in case of key set version is 'FF'",
                        kName);
        version = static_cast<uint8_t>(number);
    }
    uint32_t protocol = kProtocolScp02;
    // The || chain stops at the first refused option, so one line reports one error.
    if (!KeyVersionOption(cmd, version) || !ProtocolOption(cmd, protocol) ||
        !SdAidOption(cmd, "%s : '%s', Select cmd format incorrect,'-sdaid' param data not exist "
                          "or format incorrect"))
        return 2;
    // This command selects nothing on the card, so it cannot learn the AID that PrepareChannel
    // hands to the SCP03 channel. An AID kept from an earlier line also satisfies the check.
    if (protocol == kProtocolScp03 && m_strSdAid.empty())
        return Fail(2,
                    "%s : 'Init-update',cmd format incorrect,when 'SCP03' must have SD AID specify "
                    "by '-sdaid' param data",
                    kName);

    m_protocol = protocol;
    // Code 3 marks a failure while running the command; 2 marks a line that was refused.
    if (ExecInitUpdate(version, protocol) != 0)
        return 3;
    action = ShellAction::Done;
    return 0;
}

// Reads only "-sl". Protocol, response and 'i' parameter come from the preceding INIT-UPDATE, so
// they cannot be changed at this point.
uint32_t CardCommandShell::ParseExtAuth(ShellAction &action)
{
    ShowConsole();
    if (!LevelOption("Ext-Auth"))
        return 2;
    if (ExecExtAuth() != 0)
        return 3;
    action = ShellAction::Done;
    return 0;
}

// With no options this selects the card manager, asks for key version 0 and uses SCP02. The
// options are looked up by name, so their order on the line does not matter.
uint32_t CardCommandShell::ParseAuth(ShellAction &action)
{
    ShowConsole();
    const char *const cmd = "Auth";
    uint8_t selectCardManager = 1;
    uint8_t version = 0;
    uint32_t protocol = kProtocolScp02;

    std::string value;
    const int found = OptionValue("-t", value);
    if (found < 0)
        return Fail(
            2, "%s : 'Auth',cmd format incorrect,'-t' param data not exist or format incorrect",
            kName);
    if (found > 0) {
        if (value == "ncm")
            selectCardManager = 0;
        else if (value == "cm")
            selectCardManager = 1;
        else
            return Fail(2, "%s : 'Auth',cmd format incorrect,'-t' param data incorrect", kName);
    }
    // The level is set as soon as it is read: it stays for later lines even when a later check
    // refuses this one.
    if (!KeyVersionOption(cmd, version) || !LevelOption(cmd) || !ProtocolOption(cmd, protocol) ||
        !SdAidOption(cmd, "%s : '%s',cmd format incorrect,'-sdaid' param data not exist or format "
                          "incorrect"))
        return 2;
    // With "-t cm" the AID comes from the selection in ExecAuth, so it must be given only when "-t
    // ncm" skips that step.
    if (selectCardManager == 0 && protocol == kProtocolScp03 && m_strSdAid.empty())
        return Fail(2,
                    "%s : 'Auth',cmd format incorrect,when 'SCP03' and not auto select Card "
                    "Manager must have SD AID specify by '-sdaid' param data",
                    kName);

    if (ExecAuth(selectCardManager, version, protocol) != 0)
        return 3;
    action = ShellAction::Done;
    return 0;
}

void CardCommandShell::LogChannelHeader(uint32_t protocol)
{
    OutputLog("\r\n");
    OutputLog("Open Security Channel......\r\n");
    LogSeparator();
    OutputLog("%s", ProtocolLine(protocol));
    LogSeparator();
}

// Makes the member channel for the protocol current in the builder and loads it with keys.
// Builder() is used without a null check, so callers must have tested it first, as both do. Any
// protocol other than SCP03 takes the SCP02 path. The returned reference is to m_scp03 or m_scp02,
// so the next call for the same protocol resets the same object.
GPSecureChannel &CardCommandShell::PrepareChannel(uint32_t protocol, uint8_t keyVersion,
                                                  const std::string &aidHex)
{
    char versionText[3] = {};
    std::snprintf(versionText, sizeof versionText, "%02X", keyVersion);
    GPCommandBuilder *builder = Builder();
    if (protocol == kProtocolScp03) {
        m_scp03.Reset();
        builder->SetSecurityChannel(&m_scp03);
        // The version given with this command replaces the one SET-KEY stored in the key set; the
        // keys themselves stay.
        m_aesKeySet.SetVersion(versionText);
        m_scp03.SetAidHex(aidHex.c_str());
        m_scp03.SetStaticKeys(m_aesKeySet.GetEncKey(), m_aesKeySet.GetMacKey(),
                              m_aesKeySet.GetDekKey(), m_aesKeySet.GetKeyLength());
        return m_scp03;
    }
    m_scp02.Reset();
    builder->SetSecurityChannel(&m_scp02);
    m_desKeySet.SetVersion(versionText);
    // Under the disperse rule the channel gets one main key and a mode instead of three separate
    // keys. The SCP03 path above has no such choice.
    if (m_desKeySet.GetRule() == KeySetRecord::kDisperseRule)
        m_scp02.SetBaseKey(m_desKeySet.GetMainKey(), m_desKeySet.GetDisperseMode());
    else
        m_scp02.SetStaticKeys(m_desKeySet.GetEncKey(), m_desKeySet.GetMacKey(),
                              m_desKeySet.GetDekKey());
    return m_scp02;
}

// Returns nonzero when the APDU could not be built or exchanged. The status word goes back in sw
// untested, because ExecInitUpdate and ExecAuth report a bad one differently.
int CardCommandShell::SendInitializeUpdate(GPSecureChannel &channel, uint8_t keyVersion,
                                           uint16_t &sw, std::vector<uint8_t> &response)
{
    OutputLog("\r\n");
    OutputLog("Initialize Update : \r\n");
    uint8_t challenge[8] = {};
    // A new host challenge is requested on each call, so that two sessions do not share the same
    // cryptograms.
    GetRandomBytes(8, challenge);
    Apdu command;
    if (channel.BuildInitializeUpdate(keyVersion, challenge, command) != 0)
        return ExecutorFailed("Get Authentication initialize update APDU failed");
    return Exchange(command, "Executing Authentication initialize update APDU failed", sw,
                    &response);
}

// Runs the first half of the handshake. Only a 9000 answer replaces the stored response and raises
// the channel to state 1, which EXT-AUTH looks for.
int CardCommandShell::ExecInitUpdate(uint8_t keyVersion, uint32_t protocol)
{
    GPCommandBuilder *builder = Builder();
    if (!builder)
        return ExecutorFailed("Get Authentication initialize update APDU failed");
    m_protocol = protocol;
    LogChannelHeader(protocol);
    builder->ClearSdAid();
    GPSecureChannel &channel = PrepareChannel(protocol, keyVersion, m_strSdAid);
    uint16_t sw = 0;
    std::vector<uint8_t> response;
    if (SendInitializeUpdate(channel, keyVersion, sw, response) != 0)
        return 1;
    if (sw != 0x9000) {
        OutputLog("Executing Authentication initialize update APDU SW incorrect!\r\n");
        return 1;
    }
    m_initUpdateResponse = response;
    // In an SCP03 response, 10 bytes of diversification data, the key version and the protocol
    // number come first, so 'i' is at index 12 and at least 13 bytes are needed. SCP02 has no such
    // byte there.
    if (protocol == kProtocolScp03 && response.size() > 12)
        m_paramI = response[12];
    channel.SetState(1);
    return 0;
}

// Second half of the handshake, shared by EXT-AUTH and AUTH. The channel's OpenChannel takes the
// INITIALIZE UPDATE response and fills command with the EXTERNAL AUTHENTICATE APDU. The response
// and 'i' are parameters so that AUTH can pass its own without touching the values INIT-UPDATE
// stored.
int CardCommandShell::OpenSession(uint32_t protocol, const std::vector<uint8_t> &response,
                                  uint8_t paramI)
{
    Apdu command;
    GPSecureChannel *channel = nullptr;
    // Starting at failure means an unknown protocol returns below, before the null channel pointer
    // could be used.
    int rc = 1;
    const uint32_t length = static_cast<uint32_t>(response.size());
    if (protocol == kProtocolScp03) {
        channel = &m_scp03;
        rc = m_scp03.OpenChannel(m_securityLevel, response.data(), length, command);
    } else if (protocol == kProtocolScp02) {
        channel = &m_scp02;
        rc = m_scp02.OpenChannel(m_securityLevel, response.data(), length, command);
    }
    if (rc != 0)
        return ExecutorFailed("Get External Authentication APDU failed");

    OutputLog("\r\n");
    if (m_securityLevel == SecurityChannel::kLevelMac)
        OutputLog("Security Level : Mac (%02X)\r\n", m_securityLevel);
    else if (m_securityLevel == SecurityChannel::kLevelMacEnc)
        OutputLog("Security Level : Mac and Encryption (%02X)\r\n", m_securityLevel);
    else
        OutputLog("Security Level : No Security (%02X)\r\n", m_securityLevel);
    LogSeparator();

    OutputLog("External Authenticate : \r\n");
    uint16_t sw = 0;
    if (Exchange(command, "Executing External Authentication APDU failed", sw) != 0)
        return 1;
    if (sw != 0x9000) {
        OutputLog("\r\n");
        OutputLog("Executing External Authentication APDU SW incorrect!\r\n");
        return 1;
    }
    OutputLog("\r\n");
    LogSeparator();
    OutputLog("Open Security Channel Successful\r\n");
    OutputLog("\r\n");
    if (protocol == kProtocolScp03)
        OutputLog("Secure Channel Protocol Parameter 'i' is %02X\r\n", paramI);
    OutputLog("Current Auth Key Set Version : %02X\r\n", channel->GetKeyVersion());
    // Set last, after the card's 9000, because "/send -t wrap" takes state 2 as proof of an open
    // session.
    channel->SetState(2);
    return 0;
}

// State 1 shows that INIT-UPDATE succeeded and its response is stored. After a successful run the
// state is 2, so a second EXT-AUTH is refused until INIT-UPDATE runs again.
int CardCommandShell::ExecExtAuth()
{
    GPCommandBuilder *builder = Builder();
    if (!builder || builder->GetChannelState() != 1)
        return ExecutorFailed("Security Channel State not initialize,can't execute authentication");
    return OpenSession(m_protocol, m_initUpdateResponse, m_paramI);
}

// Runs the whole handshake, by default after selecting the security domain. Each step returns
// early on failure, so a later exchange is never sent after a failed one.
int CardCommandShell::ExecAuth(uint8_t selectCardManager, uint8_t keyVersion, uint32_t protocol)
{
    GPCommandBuilder *builder = Builder();
    if (!builder)
        return ExecutorFailed("Get security domain AID failed");
    LogChannelHeader(protocol);
    builder->ClearSdAid();
    // A local copy, so an AID found by the selection serves this run and leaves the "-sdaid" value
    // in place for later lines.
    std::string aidHex = m_strSdAid;
    if (selectCardManager) {
        OutputLog("Select...\r\n");
        std::array<uint8_t, GPCommandBuilder::kMaxSdAidLength> aid{};
        uint32_t aidLength = 0;
        // The selection fills aid and aidLength, so it must come first; || keeps SetSdAid from
        // running on an AID that was not obtained.
        if (GpSelectSecurityDomain(aid, aidLength) != 0 ||
            builder->SetSdAid({aid.data(), aidLength}) != 0)
            return ExecutorFailed("Get security domain AID failed");
        aidHex = ToHex({aid.data(), aidLength});
    }
    GPSecureChannel &channel = PrepareChannel(protocol, keyVersion, aidHex);
    uint16_t sw = 0;
    std::vector<uint8_t> response;
    if (SendInitializeUpdate(channel, keyVersion, sw, response) != 0)
        return 1;
    if (sw != 0x9000) {
        if (protocol == kProtocolScp02)
            return ExecutorFailed("Executing Authentication initialize update APDU SW incorrect");
        OutputLog("Executing Authentication initialize update APDU SW incorrect!\r\n");
        return 1;
    }
    // This response serves this command only.
    const uint8_t paramI = response.size() > 12 ? response[12] : 0;
    return OpenSession(protocol, response, paramI);
}
