/*
 * Compiles script text to bytecode in one heap and later loads and runs it in another, so no
 * script state passes from one run to the next. Both steps do their Duktape work in a body
 * function under duk_safe_call, which leaves either a result or the error value on the stack top
 * for ErrorText. Two pieces of state are shared between threads, each with its own mutex: the last
 * error text and a pointer to the current run's stop flag.
 */
#include "platform/script/script_engine.h"

#include "platform/script/script_objects.h"

#include "engine/operations/card_operations_lock.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

// The class befriends this struct alone, which gives this file the bytes without a public
// accessor.
struct CompiledScriptAccess
{
    static std::vector<uint8_t> &Bytes(CompiledScript &s) { return s.m_bytecode; }
    static const std::vector<uint8_t> &Bytes(const CompiledScript &s) { return s.m_bytecode; }
};

namespace {

std::mutex g_errorMutex;
std::string g_lastError;

// Guards the pointer and also the life of the flag behind it: InterruptRunning writes the flag
// under this mutex, and a run must take the mutex to withdraw the pointer before its flag is
// destroyed.
std::mutex g_runMutex;
std::atomic<bool> *g_runningStop = nullptr;

void SetLastError(const std::string &text)
{
    std::lock_guard<std::mutex> lock(g_errorMutex);
    g_lastError = text;
}

// Reached only for an error outside every protected call, which this file never lets happen.
void FatalHandler(void *, const char *msg)
{
    std::fprintf(stderr, "script engine fatal error: %s\n", msg ? msg : "");
    std::abort();
}

// One Duktape heap, destroyed with the object.
class DukHeap
{
public:
    // udata reaches the timeout check as the stop flag. Compile passes null, so a compilation
    // cannot be interrupted. The context is null when the heap could not be created, so callers
    // test Get first.
    explicit DukHeap(void *udata)
        : m_ctx(duk_create_heap(nullptr, nullptr, nullptr, udata, FatalHandler))
    {
    }
    ~DukHeap()
    {
        if (m_ctx)
            duk_destroy_heap(m_ctx);
    }
    DukHeap(const DukHeap &) = delete;
    DukHeap &operator=(const DukHeap &) = delete;

    duk_context *Get() const { return m_ctx; }

private:
    duk_context *m_ctx;
};

// The run whose stop flag InterruptRunning sets, for the guard's lifetime.
class RunningGuard
{
public:
    explicit RunningGuard(std::atomic<bool> &stop)
    {
        std::lock_guard<std::mutex> lock(g_runMutex);
        g_runningStop = &stop;
    }
    ~RunningGuard()
    {
        std::lock_guard<std::mutex> lock(g_runMutex);
        g_runningStop = nullptr;
    }
    RunningGuard(const RunningGuard &) = delete;
    RunningGuard &operator=(const RunningGuard &) = delete;
};

// The line of the script's own code where the error arose: the innermost traceback entry
// "(<name>:<line>)", so an error thrown inside the script objects is placed at the script's call;
// else the error's own line number; 0 when neither is known.
long ErrorLine(duk_context *ctx, std::string_view name)
{
    // A script may throw any value; throw "x" leaves a plain string, which carries no line.
    if (!duk_is_object(ctx, -1))
        return 0;
    long line = 0;
    duk_get_prop_string(ctx, -1, "lineNumber");
    if (duk_is_number(ctx, -1))
        line = static_cast<long>(duk_get_number(ctx, -1));
    duk_pop(ctx);
    duk_get_prop_string(ctx, -1, "stack");
    if (duk_is_string(ctx, -1)) {
        const std::string stack = duk_get_string(ctx, -1);
        // For the name a.js the key is "(a.js:", so a stack entry "f (a.js:12)" gives 12, strtol
        // stopping at the bracket. The first match is the innermost call.
        const std::string key = "(" + std::string(name) + ":";
        const size_t at = stack.find(key);
        if (at != std::string::npos)
            line = std::strtol(stack.c_str() + at + key.size(), nullptr, 10);
    }
    duk_pop(ctx);
    return line;
}

// "<name>(<line>) : <kind> : <text>" for the error value on the stack top.
std::string ErrorText(duk_context *ctx, std::string_view name, const char *kind)
{
    // The line must be read first, because duk_safe_to_string replaces the error object on the
    // stack with its text.
    const long line = ErrorLine(ctx, name);
    const char *text = duk_safe_to_string(ctx, -1);
    return std::string(name) + "(" + std::to_string(line) + ") : " + kind + " : " + text;
}

std::string Summary(std::string_view name, int errors)
{
    return std::string(name) + " - " + std::to_string(errors) + " error(s)";
}

struct CompileJob
{
    std::string_view name;
    std::string_view source;
    std::vector<uint8_t> *out;
};

duk_ret_t CompileBody(duk_context *ctx, void *udata)
{
    auto *job = static_cast<CompileJob *>(udata);
    duk_push_lstring(ctx, job->name.data(), job->name.size());
    duk_compile_lstring_filename(ctx, 0, job->source.data(), job->source.size());
    duk_dump_function(ctx);
    duk_size_t size = 0;
    const auto *bytes = static_cast<const uint8_t *>(duk_get_buffer(ctx, -1, &size));
    // The dumped buffer belongs to the heap, so its bytes are copied out before Compile destroys
    // that heap.
    job->out->assign(bytes, bytes + size);
    return 0;
}

struct RunJob
{
    script::RunState *state;
    const std::vector<uint8_t> *bytecode;
};

duk_ret_t RunBody(duk_context *ctx, void *udata)
{
    auto *job = static_cast<RunJob *>(udata);
    // Installing the objects inside the protected call turns an error raised there into an
    // ordinary run failure instead of a call to FatalHandler.
    script::InstallScriptObjects(ctx, *job->state);
    void *buffer = duk_push_fixed_buffer(ctx, job->bytecode->size());
    std::memcpy(buffer, job->bytecode->data(), job->bytecode->size());
    duk_load_function(ctx);
    duk_call(ctx, 0);
    return 0;
}

} // namespace

void SetLogOutFunc(ScriptLogFunc func)
{
    script::SetLogFunc(func);
}

int Compile(std::string_view name, std::string_view source, CompiledScript &out,
            std::string &message)
{
    SetLastError("");
    std::vector<uint8_t> &bytes = CompiledScriptAccess::Bytes(out);
    bytes.clear();
    DukHeap heap(nullptr);
    if (!heap.Get()) {
        SetLastError(std::string(name) + "(0) : error : out of memory");
        message = Summary(name, 1);
        return 1;
    }
    CompileJob job{name, source, &bytes};
    // With no arguments and one result, exactly one value is on the stack afterwards: undefined
    // after success, the error after a failure.
    if (duk_safe_call(heap.Get(), CompileBody, &job, 0, 1) != DUK_EXEC_SUCCESS) {
        SetLastError(ErrorText(heap.Get(), name, "error"));
        bytes.clear();
        message = Summary(name, 1);
        return 1;
    }
    message = Summary(name, 0);
    return 0;
}

std::string GetCompileErr()
{
    std::lock_guard<std::mutex> lock(g_errorMutex);
    return g_lastError;
}

int Running(std::string_view runFolder, std::string_view name, const CompiledScript &compiled,
            std::string &message)
{
    SetLastError("");
    const std::vector<uint8_t> &bytecode = CompiledScriptAccess::Bytes(compiled);
    // Tested before the card lock is taken, so an empty form fails at once without waiting for a
    // card operation.
    if (bytecode.empty()) {
        SetLastError(std::string(name) + "(0) : runtime error : nothing compiled");
        message = Summary(name, 1);
        return 2;
    }
    // The order of these locals matters, as they are destroyed in reverse: the guard withdraws the
    // stop pointer, the heap that refers to the flag goes next, then the state holding the flag,
    // and the card lock is released last. The single running pointer also relies on this lock to
    // keep runs from overlapping.
    CardOperationLock cardLock;
    script::RunState state;
    state.folder = std::string(runFolder);
    DukHeap heap(&state.stop);
    if (!heap.Get()) {
        SetLastError(std::string(name) + "(0) : runtime error : out of memory");
        message = Summary(name, 1);
        return 1;
    }
    RunningGuard running(state.stop);
    RunJob job{&state, &bytecode};
    const bool failed = duk_safe_call(heap.Get(), RunBody, &job, 0, 1) != DUK_EXEC_SUCCESS;
    // The flag is tested even after a normal end, since a script can catch the stop error and
    // finish by itself.
    if (!failed && !state.stop.load()) {
        message = Summary(name, 0);
        return 0;
    }
    if (state.stop.load()) {
        // Stopped from outside, whether the script let the stop end it or caught it and ended by
        // itself: a stopped run, at the line where it was stopped when that is known.
        const long line = failed ? ErrorLine(heap.Get(), name) : 0;
        SetLastError(std::string(name) + "(" + std::to_string(line) +
                     ") : runtime error : the script was stopped");
    } else {
        SetLastError(ErrorText(heap.Get(), name, "runtime error"));
    }
    message = Summary(name, 1);
    return 1;
}

bool InterruptRunning()
{
    // The mutex is held through the store, so the run cannot end and destroy its flag in between.
    std::lock_guard<std::mutex> lock(g_runMutex);
    if (!g_runningStop)
        return false;
    g_runningStop->store(true);
    return true;
}
