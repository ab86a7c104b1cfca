// SET-KEY: replaces the keys of the shell's DES or AES key set for the following INIT-UPDATE and
// AUTH. Nothing is stored elsewhere and nothing is sent.
#include "scripting/shell/card_command_shell.h"

#include "util/text.h"

#include <array>
#include <cstdio>

// Checks three SET/ID/TYPE/DATA arguments as one group and loads them into the shell's DES or AES
// key set. The first key stands for the group, so the others must match its SET and TYPE, and the
// three DATA texts must have equal length. The checks all come before the first setter, so a
// refused line leaves both key sets as they were. PrepareChannel later reads the keys from these
// sets when a secure channel is opened.
uint32_t CardCommandShell::ParseSetKey(ShellAction &action)
{
    if (m_tokens.size() != 4)
        return Fail(2, "%s : 'set-key',cmd format incorrect,param data cnt must be 4", kName);
    const char *const versionMessage =
        "%s : 'set-key',cmd format incorrect,the key set version of every one must same";
    // A first pass on the first character alone: "1/..." with "2/..." stops here, while "0/..."
    // with "00/..." passes and is caught once the pieces are split.
    if (m_tokens[1][0] != m_tokens[2][0] || m_tokens[1][0] != m_tokens[3][0])
        return Fail(2, versionMessage, kName);

    // pieces[k] = SET, ID, TYPE, DATA of the ENC (0), MAC (1) and DEK (2) key.
    std::array<std::vector<std::string>, 3> pieces;
    for (size_t k = 0; k < 3; ++k)
        if (SplitString(m_tokens[k + 1], "/", pieces[k]) != 4)
            return Fail(1, "%s : 'set-key',Malformed key - expecting: SET/ID/TYPE/DATA", kName);
    // Only the first key's TYPE and SET are used below, so the three must agree.
    for (size_t k = 1; k < 3; ++k) {
        if (pieces[k][2] != pieces[0][2])
            return Fail(1,
                        "%s : 'set-key',Malformed key - expecting: SET/ID/TYPE/DATA,The 'TYPE' of "
                        "every one must same",
                        kName);
        // Compared as text, so "0" and "00" count as different sets although both are zero.
        if (pieces[k][0] != pieces[0][0])
            return Fail(2, versionMessage, kName);
    }

    const int set = KeyNumber(pieces[0][0]);
    if (set == kNotDecimal)
        return Fail(2,
                    "%s : 'set-key',Malformed key - expecting: SET/ID/TYPE/DATA,ID param data must "
                    "be a decimal Number",
                    kName);
    if (set == kAbove127)
        return Fail(2,
                    "%s : 'set-key',Malformed key - expecting: SET/ID/TYPE/DATA,ID param data must "
                    "in the range 0 ~ 127,set '00' in case of key set version is 'FF'",
                    kName);
    // Room for two hex digits and the terminator. The checks above hold set to 0 to 127, so 127
    // gives "7F" and 32 gives "20".
    char version[3] = {};
    std::snprintf(version, sizeof version, "%02X", set);

    const std::string &enc = pieces[0][3];
    const std::string &mac = pieces[1][3];
    const std::string &dek = pieces[2][3];
    if (enc.size() != mac.size() || enc.size() != dek.size())
        return Fail(1,
                    "%s : 'set-key',Malformed key - expecting: SET/ID/TYPE/DATA,The length of "
                    "'DATA' of every one must same",
                    kName);

    const std::string &type = pieces[0][2];
    if (type == "DES-ECB") {
        if (enc.size() != 32)
            return Fail(1,
                        "%s : 'set-key',Malformed key - expecting: SET/ID/TYPE/DATA,When 'TYPE' is "
                        "'DES-ECB' the length of 'DATA' must be 16 bytes",
                        kName);
    } else if (type == "AES-ECB") {
        // DATA is counted in hex digits, two to a byte, so 32, 48 and 64 stand for 16, 24 and 32
        // bytes. Testing enc is enough because the three lengths are equal.
        if (enc.size() != 32 && enc.size() != 48 && enc.size() != 64)
            return Fail(1,
                        "%s : 'set-key',Malformed key - expecting: SET/ID/TYPE/DATA,When 'TYPE' is "
                        "'AES-ECB' the length of 'DATA' must be 16 bytes or 24 bytes or 32 bytes",
                        kName);
    } else {
        return Fail(1,
                    "%s : 'set-key',Malformed key - expecting: SET/ID/TYPE/DATA,The 'TYPE' must be "
                    "'DES-ECB' or 'AES-ECB'",
                    kName);
    }
    // A key that is not hex would be converted into other bytes than the user typed.
    if (IsHexString(enc) != 0 || IsHexString(mac) != 0 || IsHexString(dek) != 0)
        return Fail(1, "%s : 'set-key',Malformed key - expecting: SET/ID/TYPE/DATA", kName);

    if (type == "DES-ECB") {
        m_desKeySet.SetVersion(version);
        m_desKeySet.SetEncHex(enc);
        m_desKeySet.SetMacHex(mac);
        m_desKeySet.SetDekHex(dek);
    } else {
        m_aesKeySet.SetVersion(version);
        m_aesKeySet.SetEncHex(enc);
        m_aesKeySet.SetMacHex(mac);
        m_aesKeySet.SetDekHex(dek);
        // The length is in bytes, so 48 digits give 24. SCP03 is told it because AES keys come in
        // three sizes, while the DES branch accepts one.
        m_aesKeySet.SetKeyLength(static_cast<uint32_t>(enc.size() / 2));
    }
    action = ShellAction::Done;
    return 0;
}
