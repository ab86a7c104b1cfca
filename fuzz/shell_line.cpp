// Any bytes as one command line of the shell, with no card: every parser runs, exchanges fail at
// the reader. One shell serves every input, so state kept between lines is exercised too.
#include "scripting/shell/card_command_shell.h"

#include "engine/operations/engine_globals.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool created = [] {
        CreateEngineGlobals();
        return true;
    }();
    static CardCommandShell shell;
    (void)created;

    const std::string line(reinterpret_cast<const char *>(data), size);
    ShellAction action = ShellAction::None;
    std::string apdu;
    uint32_t count = 0;
    std::string error;
    const uint32_t result = shell.ExecuteLine(line, action, apdu, count, error);
    // What the pane relies on: a result of 0 to 3, an action only on success, an error text only
    // on failure and within its limit, and an APDU text only with action 4, even and within 261
    // bytes.
    if (result > 3 || error.size() > CardCommandShell::kMaxErrorLength)
        __builtin_trap();
    if (result != 0 && action != ShellAction::None)
        __builtin_trap();
    if (action == ShellAction::SendApdu &&
        (count != 1 || apdu.size() % 2 != 0 || apdu.size() > 2 * CardCommandShell::kMaxSendBytes))
        __builtin_trap();
    if (action != ShellAction::SendApdu && (!apdu.empty() || count != 0))
        __builtin_trap();
    (void)ShellEchoText(line, false);
    return 0;
}
