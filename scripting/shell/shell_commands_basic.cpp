// CLEAR, /ATR, SELECT, /SELECT and /SEND: commands that talk to no card themselves. They ask the
// caller to clear the log or to connect the reader, or prepare one APDU for the caller to send.
#include "scripting/shell/card_command_shell.h"

#include "engine/apdu/apdu.h"
#include "engine/builder/gp_command_builder.h"
#include "engine/scp/security_channel.h"
#include "util/text.h"

#include <cstdio>

// Turns five typed commands into a request for the caller. Each parser checks m_tokens, where
// token 0 is the command itself, and sets action only after its checks, so a refused line leaves
// action untouched. The two SELECT forms and /SEND also fill apdu with hex text and set count to
// 1. The parsers pass nothing to each other, but /SEND with "-t wrap" depends on a secure channel
// opened earlier by INIT-UPDATE and EXT-AUTH, or by AUTH.
uint32_t CardCommandShell::ParseClear(ShellAction &action)
{
    if (m_tokens.size() != 1)
        return Fail(2, "%s : 'Clear', This command can not any param", kName);
    action = ShellAction::ClearLog;
    return 0;
}

uint32_t CardCommandShell::ParseAtr(ShellAction &action)
{
    if (m_tokens.size() != 1)
        return Fail(2, "%s : '/atr', This command can not any param", kName);
    action = ShellAction::ConnectReader;
    return 0;
}

uint32_t CardCommandShell::ParseSelect(ShellAction &action, std::string &apdu, uint32_t &count)
{
    if (m_tokens.size() != 1)
        return Fail(2, "%s : 'Select', Select cmd format incorrect", kName);
    // A SELECT by name (P1 04) that carries no name; "/select -t cm" builds the same text.
    apdu = "00A4040000";
    count = 1;
    action = ShellAction::SendApdu;
    return 0;
}

uint32_t CardCommandShell::ParseSelectId(ShellAction &action, std::string &apdu, uint32_t &count)
{
    const size_t n = m_tokens.size();
    std::string p1 = "04";
    std::string id;
    if (n == 2) {
        id = m_tokens[1];
    } else if (n == 3) {
        // Three tokens allow just "-t cm", which leaves id empty and P1 at 04.
        if (m_tokens[1] != "-t")
            return Fail(2,
                        "%s : '/Select',cmd format incorrect,2 count param,but '-t' not exist or "
                        "position incorrect",
                        kName);
        if (m_tokens[2] != "cm")
            return Fail(2,
                        "%s : '/Select',cmd format incorrect,2 count param,but '-t' param data "
                        "incorrect",
                        kName);
    } else if (n == 4) {
        // The option may stand before or after the identifier: "-t fid 3F00" and "3F00 -t fid"
        // give the same result.
        std::string type;
        if (m_tokens[1] == "-t") {
            type = m_tokens[2];
            id = m_tokens[3];
        } else if (m_tokens[2] == "-t") {
            type = m_tokens[3];
            id = m_tokens[1];
        } else {
            return Fail(2, "%s : '/Select',cmd format incorrect,'-t' not exist", kName);
        }
        if (type == "aid")
            p1 = "04";
        else if (type == "fid")
            p1 = "00";
        else
            return Fail(2, "%s : '/Select',cmd format incorrect,'-t' param incorrect", kName);
    } else {
        return Fail(2, "%s : '/Select',cmd format incorrect", kName);
    }

    // Spaces go first, because the digit count below decides both the even-length check and Lc.
    EraseAll(id, " ");
    if (!id.empty() && IsHexString(id) != 0)
        return Fail(2, "%s : '/Select', The AID must be '0'~'F'", kName);
    // An empty id is valid only for "-t cm", the three-token form.
    if (id.empty() && n != 3)
        return Fail(2, "%s : '/Select', Not contain AID", kName);
    if (id.size() % 2 != 0)
        return Fail(2, "%s : '/Select', The length of AID must be a even number", kName);
    // Lc is one byte.
    if (id.size() / 2 > kMaxSelectIdBytes)
        return Fail(2, "%s : '/Select', The length of AID must not exceed %zu bytes", kName,
                    kMaxSelectIdBytes);

    if (id.empty()) {
        apdu = "00A4" + p1 + "0000";
    } else {
        char lc[3] = {};
        // Lc counts bytes, not digits: "-t fid 3F00" has four digits, so Lc is "02" and the APDU
        // becomes 00A40000023F00.
        std::snprintf(lc, sizeof lc, "%02X", static_cast<unsigned>(id.size() / 2));
        apdu = "00A4" + p1 + "00" + lc + id;
    }
    count = 1;
    action = ShellAction::SendApdu;
    return 0;
}

uint32_t CardCommandShell::ParseSend(ShellAction &action, std::string &apdu, uint32_t &count)
{
    const size_t n = m_tokens.size();
    if (n != 2 && n != 4)
        return Fail(2, "%s : '/Send', /Send cmd format incorrect", kName);
    const int t = FindOption("-t");
    bool wrap = false;
    if (t >= 0) {
        if (static_cast<size_t>(t) + 1 >= n || m_tokens[static_cast<size_t>(t) + 1] != "wrap")
            return Fail(2,
                        "%s : '/Send', /Send cmd format incorrect,'-t' param data not exist or "
                        "format incorrect",
                        kName);
        wrap = true;
    }
    // With "-t" at 1 its value is at 2 and the APDU at 3; with "-t" at 2 the APDU is at 1. Token 3
    // exists when t is 1, since a two-token line with "-t" at 1 was refused above.
    const std::string &text = t == 1 ? m_tokens[3] : m_tokens[1];
    if (IsHexString(text) != 0)
        return Fail(2, "%s : '/Send', The APDU must be '0'~'F'", kName);
    if (text.size() % 2 != 0)
        return Fail(2, "%s : '/Send', The length of APDU must be a even number", kName);
    // The reader takes commands of at most 261 bytes.
    if (text.size() / 2 > kMaxSendBytes)
        return Fail(2, "%s : '/Send', The length of APDU must not exceed %zu bytes", kName,
                    kMaxSendBytes);

    if (!wrap) {
        apdu = text;
    } else {
        GPCommandBuilder *builder = Builder();
        SecurityChannel *channel = builder ? builder->GetSecurityChannel() : nullptr;
        // OpenSession sets state 2 once the card has accepted EXTERNAL AUTHENTICATE. State 1,
        // reached after INIT-UPDATE alone, is not enough to wrap.
        if (!channel || builder->GetChannelState() != 2)
            return Fail(2, "%s : '/Send', The state of Security Channel not satisfied to 'wrap'",
                        kName);
        Apdu command;
        // WrapApdu works on command in place, so GetHex afterwards returns the wrapped form. If
        // SetHex fails, the || skips the wrap.
        if (command.SetHex(text.c_str()) != 0 || channel->WrapApdu(command) != 0)
            return Fail(2, "%s : '/Send', 'wrap' error,please check APDU", kName);
        apdu = command.GetHex();
    }
    count = 1;
    action = ShellAction::SendApdu;
    return 0;
}
