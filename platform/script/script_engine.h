#pragma once
// The script engine: compiles GlobalPlatform scripts (a JavaScript dialect, run non-strict) and
// runs them on the card through the reader driver. Built on Duktape.
//
// Use: SetLogOutFunc once (the frame gives OutputLog); Compile a document's text into a
// CompiledScript; Running it. A compiled form is Duktape bytecode: Duktape does not check bytecode
// it loads, so the form never leaves the process (no way to read or write its bytes is offered)
// and Running accepts only what Compile made.
//
// Texts (name is the document's file name):
//   success                 message "<name> - 0 error(s)"
//   compile failure         message "<name> - 1 error(s)", GetCompileErr
//                           "<name>(<line>) : error : <text>"
//   run failure             message "<name> - 1 error(s)", GetCompileErr
//                           "<name>(<line>) : runtime error : <text>"
// <text> is the error as the script would print it ("SyntaxError: ...", "GPError: ...").
// An error thrown by the script and caught by it is no failure.
//
// The objects a script sees are those the automation wizard's fragments call: Print (print,
// alert), HEX, ASCII, ByteString, Card, Key, GPScp02, GPScp03, SecureChannel, GPSecurityDomain,
// GPError and File. Each GPSecurityDomain command builds its APDU with a command builder of its
// own and the script's secure channel (the engine's global builder and channels are not touched),
// sends it through the reader driver, logs " ==> " and " <== " lines through the log function,
// returns a ByteString of the response data and status word, and throws a GPError (className
// "GPError", error the status word, reason its four hex digits, message) for a status word outside
// the list the script gave (90 00 when it gave none). An SCP02 channel chains its C-MAC as the
// program's [SecurityChannel] protocol setting says (plain for the i=05 variants, enciphered
// otherwise), like the engine's own channel; an SCP03 channel checks a pseudo-random card
// challenge against the domain's AID (gpsd.aid, or the one a select without AID found). A key set
// put from one master key with CPG202 or CPG212 is diversified from the data of the SCP02 session
// the script opened. Relative file paths are taken against the run folder.
//
// Threads: Compile and Running may be called from any thread; each uses a heap of its own. A run
// holds the card-operation lock from start to end, so no card operation interleaves with it.
// InterruptRunning may be called from any thread at any time.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using ScriptLogFunc = void (*)(const char *format, ...);

// The function the script's Print lines and APDU traces go to (each text a whole line ending in
// CR LF); nullptr drops them. Thread-safe.
void SetLogOutFunc(ScriptLogFunc func);

// What Compile makes and Running takes. Movable, not copyable; its bytes stay inside.
class CompiledScript
{
public:
    CompiledScript() = default;
    CompiledScript(CompiledScript &&) = default;
    CompiledScript &operator=(CompiledScript &&) = default;
    CompiledScript(const CompiledScript &) = delete;
    CompiledScript &operator=(const CompiledScript &) = delete;

    bool Empty() const { return m_bytecode.empty(); }

private:
    friend struct CompiledScriptAccess;
    std::vector<uint8_t> m_bytecode;
};

// Compiles source (the whole text; empty is a valid script) under the file name name. 0 and the
// compiled form in out; 1 (out emptied) on a syntax error. message gets the text above.
int Compile(std::string_view name, std::string_view source, CompiledScript &out,
            std::string &message);

// The last compile or run error text ("" after a success).
std::string GetCompileErr();

// Runs the compiled form in a fresh heap. runFolder is the folder relative paths are taken
// against. 0 success; 1 the script ended with an uncaught error, or was stopped by
// InterruptRunning; 2 the compiled form is empty. message gets the text above.
int Running(std::string_view runFolder, std::string_view name, const CompiledScript &compiled,
            std::string &message);

// Stops the script running now, if any: it ends within a few hundred thousand instructions (a card
// exchange in progress finishes first) with the run failure "<name>(<line>) : runtime error : the
// script was stopped", even when the script catches the error. true when one was running; a run
// that starts after the call is not affected, so a caller that must see its worker end (closing
// the program) calls it again until the worker has ended.
bool InterruptRunning();
