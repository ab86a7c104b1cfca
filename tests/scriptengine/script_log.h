#pragma once
// A log function for the script engine that keeps what it is given, and helpers that compile and
// run a script text in one step.

#include "platform/script/script_engine.h"

#include <string>

namespace scripttest {

// Registers the capturing log function and empties what it kept.
void CaptureScriptLog();
// Everything logged since CaptureScriptLog.
std::string ScriptLog();

struct RunOutcome
{
    int compileResult = -1;
    int runResult = -1;
    std::string compileMessage;
    std::string runMessage;
    std::string error; // GetCompileErr after the last step
};

// Compiles source as name and, when that succeeded, runs it with folder as the run folder.
RunOutcome CompileAndRun(const std::string &source, const std::string &name = "test.js",
                         const std::string &folder = "");

} // namespace scripttest
