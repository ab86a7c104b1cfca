#pragma once
// CardCommandShell: the interpreter of the command language typed in the APDU Controller pane and
// read from shell files (.qrvl), one line at a time. ExecuteLine cuts a line into tokens (blank
// separated, single quotes, else double quotes), matches token 0 case-insensitively against the
// command table and runs that command's parser. A parser either prepares one command APDU for the
// caller to send (action SendApdu), asks the caller to clear the APDU log or to connect the reader
// (ClearLog, ConnectReader), or performs the whole card exchange itself through the global
// GPCommandBuilder and SendAPDU, logging each step with OutputLog (Done).
//
// Results of ExecuteLine: 0 with the action set; 1 the line yields no token, is longer than
// kMaxLineLength, or a SET-KEY key is malformed; 2 a format error found by a parser (nothing was
// sent); 3 an unknown command, or a card exchange of the command failed. Messages begin with
// "quorshell : "; failure texts of card exchanges are the executors' own.
//
// The shell keeps between lines: its own SCP02 and SCP03 key sets (the [System] default keys until
// SET-KEY replaces them), the security level, the SD AID text, the last INITIALIZE UPDATE response
// and the protocol, and its own two secure channels, one of which INIT-UPDATE and AUTH make the
// global builder's current channel.
//
// Threads: no lock of its own. The caller runs one line at a time under CardOperationLock
// (engine/card_operations_lock.h), since the shell shares the global builder and the reader with
// the card operations. Needs CreateEngineGlobals() before a line that talks to the card.

#include "engine/keysets/aes_keyset_store.h"
#include "engine/scp/gp_scp02.h"
#include "engine/scp/gp_scp03.h"
#include "engine/keysets/keyset_store.h"

#include <cstdint>
#include <string>
#include <vector>

class Apdu;
class CapFile;
class GPCommandBuilder;
class GPSecureChannel;
class KeyInfoRecord;
struct AidListEntry;
struct InstallRequest;
struct LoadRequest;

// What the caller does after a successful line.
enum class ShellAction : uint32_t {
    None = 0,
    ClearLog = 1,      // empty the APDU log
    Done = 2,          // the parser has performed the command
    ConnectReader = 3, // connect the reader chosen in the reader box and reset the card
    SendApdu = 4,      // send the APDU hex text (count times, always 1)
};

class CardCommandShell
{
public:
    static constexpr const char *kName = "quorshell";
    // Longest line run; a longer one is refused, not cut.
    static constexpr size_t kMaxLineLength = 1023;
    // Longest error text (longer texts are cut).
    static constexpr size_t kMaxErrorLength = 1023;
    // Largest APDU /SEND prepares and largest id /SELECT takes, in bytes.
    static constexpr size_t kMaxSendBytes = 261;
    static constexpr size_t kMaxSelectIdBytes = 255;
    // Largest AID an option takes (bytes), and largest load or install parameters and token.
    static constexpr size_t kMaxAidBytes = 16;
    static constexpr size_t kMaxParameterBytes = 255;

    // Protocols of the protocol field.
    static constexpr uint32_t kProtocolNone = 0;
    static constexpr uint32_t kProtocolScp02 = 1;
    static constexpr uint32_t kProtocolScp03 = 2;

    CardCommandShell();
    ~CardCommandShell();
    CardCommandShell(const CardCommandShell &) = delete;
    CardCommandShell &operator=(const CardCommandShell &) = delete;

    // Runs one line (see the results above). action, apdu and count are set on every call (None,
    // empty, 0 unless the line asks for something); error is replaced.
    uint32_t ExecuteLine(const std::string &line, ShellAction &action, std::string &apdu,
                         uint32_t &count, std::string &error);

    // The DES set "Specify rule DES key set" and the AES set "Specify rule AES key set", version
    // "00", ENC = MAC = DEK = [System] DefaultDesKey / DefaultAesKey. Returns 0.
    int SetDefaultKeySets();

    // State, for the caller and the tests.
    const KeySetRecord &DesKeySet() const { return m_desKeySet; }
    const AESKeySetRecord &AesKeySet() const { return m_aesKeySet; }
    uint32_t SecurityLevel() const { return m_securityLevel; }
    const std::string &SdAid() const { return m_strSdAid; }
    uint32_t Protocol() const { return m_protocol; }
    GPSCP02 &Scp02() { return m_scp02; }
    GPSCP03 &Scp03() { return m_scp03; }

private:
    // --- Dispatch and options (card_command_shell.cpp) ---
    // Sets the error text ("%s : " with the shell's name is part of the format where the message
    // has it) and returns the given result.
    uint32_t Fail(uint32_t result, const char *format, ...) __attribute__((format(printf, 3, 4)));
    // Index of the first token after token 0 equal to name, else -1.
    int FindOption(const char *name) const;
    // 0 the option is absent; 1 present with its value in value; -1 present as the last token.
    int OptionValue(const char *name, std::string &value) const;
    // Brings the Console page to the front (the parsers that log their exchanges).
    static void ShowConsole();

    // --- Executor conventions ---
    // The builder failure: error := text, log "%s!\r\n"; returns 1.
    int ExecutorFailed(const std::string &text);
    // Logs " ==> hex", sends it, logs " <== data SW". 0 with sw (and the response data) when the
    // exchange took place; 1 after ExecutorFailed(sendFailure) otherwise.
    int Exchange(const Apdu &command, const std::string &sendFailure, uint16_t &sw,
                 std::vector<uint8_t> *response = nullptr);
    static void LogSeparator();
    static GPCommandBuilder *Builder();
    // A key version or identifier: decimal digits, 0 to 127; else kNotDecimal or kAbove127.
    static constexpr int kNotDecimal = -1;
    static constexpr int kAbove127 = -2;
    static int KeyNumber(const std::string &text);
    // An AID value as the options take it: 5 to kMaxAidBytes bytes of hex digits.
    static bool IsAidText(const std::string &text);

    // --- CLEAR, /ATR, SELECT, /SELECT, /SEND (shell_commands_basic.cpp) ---
    uint32_t ParseClear(ShellAction &action);
    uint32_t ParseAtr(ShellAction &action);
    uint32_t ParseSelect(ShellAction &action, std::string &apdu, uint32_t &count);
    uint32_t ParseSelectId(ShellAction &action, std::string &apdu, uint32_t &count);
    uint32_t ParseSend(ShellAction &action, std::string &apdu, uint32_t &count);

    // --- INIT-UPDATE, EXT-AUTH, AUTH (shell_commands_channel.cpp) ---
    uint32_t ParseInitUpdate(ShellAction &action);
    uint32_t ParseExtAuth(ShellAction &action);
    uint32_t ParseAuth(ShellAction &action);
    // The options of the channel commands (command: the name their messages carry). Each returns
    // false after writing its message (the parser then returns 2). LevelOption sets the security
    // level and SdAidOption the SD AID text as soon as they are read.
    bool KeyVersionOption(const char *command, uint8_t &version);
    bool ProtocolOption(const char *command, uint32_t &protocol);
    bool LevelOption(const char *command);
    bool SdAidOption(const char *command, const char *missingMessage);
    int ExecInitUpdate(uint8_t keyVersion, uint32_t protocol);
    int ExecExtAuth();
    int ExecAuth(uint8_t selectCardManager, uint8_t keyVersion, uint32_t protocol);
    // The lines that open every channel command's log.
    static void LogChannelHeader(uint32_t protocol);
    // The channel of the protocol reset, made current and given the key set (SCP03: aidHex).
    GPSecureChannel &PrepareChannel(uint32_t protocol, uint8_t keyVersion,
                                    const std::string &aidHex);
    // INITIALIZE UPDATE on the channel: 0 with the status word and the response, 1 on a build or
    // send failure (reported).
    int SendInitializeUpdate(GPSecureChannel &channel, uint8_t keyVersion, uint16_t &sw,
                             std::vector<uint8_t> &response);
    // EXTERNAL AUTHENTICATE over the response of INITIALIZE UPDATE: 0 and state 2, or 1.
    int OpenSession(uint32_t protocol, const std::vector<uint8_t> &response, uint8_t paramI);

    // --- LOAD, INSTALL, DELETE (shell_commands_content.cpp) ---
    uint32_t ParseLoad(ShellAction &action);
    uint32_t ParseInstall(ShellAction &action);
    uint32_t ParseDelete(ShellAction &action);
    // An AID option of command: absent (when required), missing, odd, short, long or non-hex
    // values are refused with the option's messages; false then (result 2).
    bool AidOption(const char *command, const char *option, bool required,
                   std::vector<uint8_t> &aid);
    // "y" sets, "n" clears the flag; false after the option's message for anything else.
    bool YesNoOption(const char *command, const char *option, uint8_t &flag);
    // The status word of one delete step: 90 00 goes on, 6A 88 logs "Referenced data not found"
    // and goes on, any other logs failLine; 0 to go on, 1 to fail.
    static int CheckDeleteStatus(uint16_t sw, const std::string &failLine);
    int ExecLoad(uint8_t deleteSameElf, const LoadRequest &request, const CapFile &cap);
    int ExecInstall(uint8_t deleteSameApp, const InstallRequest &request);
    int ExecDeleteAid(const std::vector<AidListEntry> &entries, uint32_t related);
    int ExecDeleteKey(const std::vector<KeyInfoRecord> &records);

    // --- SET-KEY (shell_command_set_key.cpp) ---
    uint32_t ParseSetKey(ShellAction &action);

    std::string *m_pError = nullptr;
    std::vector<std::string> m_tokens;
    KeySetRecord m_desKeySet;
    AESKeySetRecord m_aesKeySet;
    GPSCP02 m_scp02;
    GPSCP03 m_scp03;
    uint32_t m_securityLevel = 0;
    std::string m_strSdAid;
    std::vector<uint8_t> m_initUpdateResponse;
    uint8_t m_paramI = 0;
    uint32_t m_protocol = kProtocolNone;
};

// The line as the pane echoes it: each SET-KEY DATA piece replaced by asterisks of its length
// unless showKeys; any other line unchanged.
std::string ShellEchoText(const std::string &line, bool showKeys);
