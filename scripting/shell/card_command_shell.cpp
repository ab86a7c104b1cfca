/*
 * Turns a typed line into a parser call and supplies the helpers for parsers: option lookup, value
 * checks, error texts and one logged APDU exchange. ExecuteLine resets the outputs, points
 * m_pError at the caller's error string and fills m_tokens; the option and error helpers then work
 * on these members, so they belong inside a running line. Failures leave on two paths: Fail
 * returns the result code it is given, while ExecutorFailed also logs the text and returns 1.
 * ShellEchoText stands apart and works from the raw line without any shell state.
 */
#include "scripting/shell/card_command_shell.h"

#include "scripting/shell/shell_host.h"

#include "engine/apdu/apdu.h"
#include "engine/operations/engine_globals.h"
#include "engine/builder/gp_command_builder.h"
#include "engine/settings/system_settings.h"
#include "platform/reader/reader_drive.h"
#include "util/hex.h"
#include "util/log.h"
#include "util/text.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

CardCommandShell::CardCommandShell()
{
    SetDefaultKeySets();
}

CardCommandShell::~CardCommandShell()
{
    // The builder must not keep a channel that goes with this object.
    if (GPCommandBuilder *builder = Builder()) {
        SecurityChannel *current = builder->GetSecurityChannel();
        // A channel that another owner has set is left in place.
        if (current == &m_scp02 || current == &m_scp03)
            builder->SetSecurityChannel(nullptr);
    }
}

int CardCommandShell::SetDefaultKeySets()
{
    // The settings are read anew on every call, and a later call overwrites key values set since.
    const SystemSettings settings;
    const std::string desKey = settings.GetDefaultDesKey();
    const std::string aesKey = settings.GetDefaultAesKey();
    m_desKeySet.SetName("Specify rule DES key set");
    m_desKeySet.SetVersion("00");
    m_desKeySet.SetRule(KeySetRecord::kSpecifyRule);
    m_desKeySet.SetEncHex(desKey);
    m_desKeySet.SetMacHex(desKey);
    m_desKeySet.SetDekHex(desKey);
    m_aesKeySet.SetName("Specify rule AES key set");
    m_aesKeySet.SetVersion("00");
    m_aesKeySet.SetEncHex(aesKey);
    m_aesKeySet.SetMacHex(aesKey);
    m_aesKeySet.SetDekHex(aesKey);
    return 0;
}

uint32_t CardCommandShell::ExecuteLine(const std::string &line, ShellAction &action,
                                       std::string &apdu, uint32_t &count, std::string &error)
{
    action = ShellAction::None;
    count = 0;
    apdu.clear();
    error.clear();
    // Must be set before the first Fail, which writes through it. It points at the caller's
    // string, so it is meaningful just while this call runs.
    m_pError = &error;
    m_tokens.clear();
    if (line.size() > kMaxLineLength)
        return Fail(1, "%s : The command line is longer than %zu characters", kName,
                    kMaxLineLength);

    // Single quotes are tried first; a result of 0 leads to a second pass with double quotes. The
    // list is emptied in between so that tokens of the first pass cannot mix in.
    if (TokenizeCommandLine(line, " ", "'", m_tokens) == 0) {
        m_tokens.clear();
        if (TokenizeCommandLine(line, " ", "\"", m_tokens) == 0) {
            m_tokens.clear();
            return Fail(1, "%s : This command incorrect", kName);
        }
    }

    // Matched in this order.
    std::string command = m_tokens[0];
    StrToUpper(command.data());
    if (command == "CLEAR")
        return ParseClear(action);
    if (command == "/ATR")
        return ParseAtr(action);
    if (command == "/SEND")
        return ParseSend(action, apdu, count);
    if (command == "/SELECT")
        return ParseSelectId(action, apdu, count);
    if (command == "SELECT")
        return ParseSelect(action, apdu, count);
    if (command == "INIT-UPDATE")
        return ParseInitUpdate(action);
    if (command == "EXT-AUTH")
        return ParseExtAuth(action);
    if (command == "AUTH")
        return ParseAuth(action);
    if (command == "LOAD")
        return ParseLoad(action);
    if (command == "INSTALL")
        return ParseInstall(action);
    if (command == "DELETE")
        return ParseDelete(action);
    if (command == "SET-KEY")
        return ParseSetKey(action);
    return Fail(3, "%s : No such command -- '%s'", kName, m_tokens[0].c_str());
}

uint32_t CardCommandShell::Fail(uint32_t result, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    char text[kMaxErrorLength + 1] = {};
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (m_pError)
        *m_pError = text;
    return result;
}

int CardCommandShell::FindOption(const char *name) const
{
    // Token 0 is the command, so the search starts at 1. Option names must match in case, unlike
    // the command.
    for (size_t i = 1; i < m_tokens.size(); ++i)
        if (m_tokens[i] == name)
            return static_cast<int>(i);
    return -1;
}

int CardCommandShell::OptionValue(const char *name, std::string &value) const
{
    const int index = FindOption(name);
    if (index < 0)
        return 0;
    if (static_cast<size_t>(index) + 1 >= m_tokens.size())
        return -1;
    // The next token is taken as it stands, even when it looks like another option.
    value = m_tokens[static_cast<size_t>(index) + 1];
    return 1;
}

void CardCommandShell::ShowConsole()
{
    ShellShowConsolePage();
}

GPCommandBuilder *CardCommandShell::Builder()
{
    return g_pCommandBuilder;
}

int CardCommandShell::KeyNumber(const std::string &text)
{
    if (IsDecimalString(text) != 0)
        return kNotDecimal;
    // The length test comes first, so atoi never sees a number too large for int. It also turns
    // "0001" into kAbove127 although its value is 1.
    if (text.size() > 3 || std::atoi(text.c_str()) > 127)
        return kAbove127;
    return std::atoi(text.c_str());
}

bool CardCommandShell::IsAidText(const std::string &text)
{
    // With kMaxAidBytes at 16 this admits 10 to 32 digits; IsHexString reports success as 0.
    return text.size() % 2 == 0 && text.size() >= 10 && text.size() <= 2 * kMaxAidBytes &&
           IsHexString(text) == 0;
}

void CardCommandShell::LogSeparator()
{
    OutputLog("%s\r\n\r\n", std::string(84, '-').c_str());
}

int CardCommandShell::ExecutorFailed(const std::string &text)
{
    std::string cut = text.substr(0, kMaxErrorLength);
    if (m_pError)
        *m_pError = cut;
    OutputLog("%s!\r\n", cut.c_str());
    return 1;
}

int CardCommandShell::Exchange(const Apdu &command, const std::string &sendFailure, uint16_t &sw,
                               std::vector<uint8_t> *response)
{
    OutputLog(" ==> %s\r\n", command.GetHex());
    uint8_t answer[kResponseBufferSize] = {};
    uint32_t answerLength = 0;
    uint8_t status[2] = {};
    if (SendAPDU(command.GetBytes(), command.GetLength(), answer, &answerLength, status) != 0)
        return ExecutorFailed(sendFailure);
    // Bounds the log and the copy below, whatever length was reported.
    answerLength = std::min<uint32_t>(answerLength, kResponseBufferSize);
    OutputLog(" <== %s %s\r\n", ToHex({answer, answerLength}).c_str(), ToHex({status, 2}).c_str());
    // Status bytes 90 and 00 give 0x9000. An error status from the card also ends in a return of
    // 0, so the caller has to test sw.
    sw = static_cast<uint16_t>(status[0] << 8 | status[1]);
    if (response)
        response->assign(answer, answer + answerLength);
    return 0;
}

std::string ShellEchoText(const std::string &line, bool showKeys)
{
    if (showKeys)
        return line;
    size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos)
        return line;
    size_t end = line.find(' ', start);
    // With no blank after the command, end is npos and the rest of the line is taken.
    std::string command = line.substr(start, end == std::string::npos ? end : end - start);
    StrToUpper(command.data());
    if (command != "SET-KEY")
        return line;
    // Every word after the command: what follows its third '/' is a key value (a closing quote
    // stays visible).
    std::string out = line;
    // Masking swaps characters one for one, so positions found in out stay valid while it changes.
    size_t pos = end;
    while (pos != std::string::npos && pos < out.size()) {
        const size_t wordStart = out.find_first_not_of(' ', pos);
        if (wordStart == std::string::npos)
            break;
        size_t wordEnd = out.find(' ', wordStart);
        if (wordEnd == std::string::npos)
            wordEnd = out.size();
        size_t slash = wordStart;
        int slashes = 0;
        // Counting stops at the third slash, so later slashes are masked with the value: in
        // "a/b/c/12/4" the last four characters become asterisks. A word with fewer than three
        // slashes stays readable.
        for (size_t i = wordStart; i < wordEnd && slashes < 3; ++i)
            if (out[i] == '/') {
                ++slashes;
                slash = i;
            }
        if (slashes == 3) {
            size_t dataEnd = wordEnd;
            while (dataEnd > slash + 1 && (out[dataEnd - 1] == '\'' || out[dataEnd - 1] == '"'))
                --dataEnd;
            for (size_t i = slash + 1; i < dataEnd; ++i)
                out[i] = '*';
        }
        pos = wordEnd;
    }
    return out;
}
