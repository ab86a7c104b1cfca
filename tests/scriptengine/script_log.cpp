/*
 * Formats each log call of the engine into text and appends it to one string, which a mutex guards
 * because a script may log from another thread than the one reading.
 */
#include "script_log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace scripttest {

namespace {

std::mutex g_mutex;
std::string g_log;

void Capture(const char *format, ...)
{
    // One call keeps at most 8191 characters; vsnprintf cuts the rest and still ends the text with
    // a zero.
    char buffer[8192];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(g_mutex);
    g_log += buffer;
}

} // namespace

void CaptureScriptLog()
{
    {
        // Emptied before the function is registered, so no new output is lost.
        std::lock_guard<std::mutex> lock(g_mutex);
        g_log.clear();
    }
    SetLogOutFunc(Capture);
}

std::string ScriptLog()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_log;
}

RunOutcome CompileAndRun(const std::string &source, const std::string &name,
                         const std::string &folder)
{
    RunOutcome o;
    CompiledScript compiled;
    o.compileResult = Compile(name, source, compiled, o.compileMessage);
    o.error = GetCompileErr();
    // runResult stays -1 here, which tells a run that never started from one that failed.
    if (o.compileResult != 0)
        return o;
    o.runResult = Running(folder, name, compiled, o.runMessage);
    o.error = GetCompileErr();
    return o;
}

} // namespace scripttest
