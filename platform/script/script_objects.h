#pragma once
// Internal to the script engine: the state of one run, the log function, and the installation of
// the script objects into a heap.

#include "platform/script/script_engine.h"

#include "duktape.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace script {

struct ScriptChannel;

// One run's state. Its stop flag is the heap's user data (read by the execution-timeout hook).
struct RunState
{
    RunState();
    ~RunState();
    RunState(const RunState &) = delete;
    RunState &operator=(const RunState &) = delete;

    std::atomic<bool> stop{false};
    std::string folder;
    // The secure channels the script created, by id (their index).
    std::vector<std::unique_ptr<ScriptChannel>> channels;
};

// The function Log hands texts to; thread-safe.
void SetLogFunc(ScriptLogFunc func);
// Hands one whole text to the registered log function (nothing when none is registered).
void Log(const std::string &text);

// Defines the script objects on the heap's global object for the run. Throws a script error (as
// Duktape's calls do) when the definitions fail; call it inside a protected call.
void InstallScriptObjects(duk_context *ctx, RunState &state);

// The JavaScript half of the script objects: a function expression taking the global object and
// the native helpers.
extern const char *const kPreludeSource;
// The file name of the prelude's code in tracebacks.
inline constexpr const char *kPreludeName = "<script objects>";

} // namespace script
