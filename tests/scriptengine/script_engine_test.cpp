// The script engine without a card: compiling, errors and their lines, the log function, the
// dialect's leniencies, the value objects, and stopping a script that never ends.

#include "script_log.h"

#include "platform/script/script_engine.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using scripttest::CompileAndRun;
using scripttest::ScriptLog;

// Runs short scripts through the engine and checks the return codes, the messages, the stored
// error text and what the scripts logged. The fixture starts each test with an empty captured log
// and takes the log function away afterwards. A text goes through Compile into a CompiledScript
// and from there through Running, either directly or by CompileAndRun, and GetCompileErr gives the
// error text of the latest step. The endless-loop tests run the script on a second thread while
// the test thread stops it.
class ScriptEngineTest : public ::testing::Test
{
protected:
    void SetUp() override { scripttest::CaptureScriptLog(); }
    void TearDown() override { SetLogOutFunc(nullptr); }
};

TEST_F(ScriptEngineTest, GoodCompileReportsNoErrors)
{
    CompiledScript compiled;
    std::string message;
    EXPECT_EQ(Compile("good.js", "var a = 1;\r\nPrint(a + 1);\r\n", compiled, message), 0);
    EXPECT_EQ(message, "good.js - 0 error(s)");
    EXPECT_EQ(GetCompileErr(), "");
    EXPECT_FALSE(compiled.Empty());
    EXPECT_EQ(Running("", "good.js", compiled, message), 0);
    EXPECT_EQ(message, "good.js - 0 error(s)");
    EXPECT_EQ(ScriptLog(), "2\r\n");
}

TEST_F(ScriptEngineTest, SyntaxErrorNamesItsLine)
{
    CompiledScript compiled;
    std::string message;
    EXPECT_EQ(Compile("bad.js", "var a = 1;\r\nvar b = 2;\r\nvar c = (3;\r\n", compiled, message),
              1);
    EXPECT_EQ(message, "bad.js - 1 error(s)");
    EXPECT_EQ(GetCompileErr().rfind("bad.js(3) : error : SyntaxError", 0), 0u) << GetCompileErr();
    // A failed compile leaves the script empty, and Running answers an empty script with 2,
    // distinct from the 1 it returns for a runtime error.
    EXPECT_TRUE(compiled.Empty());
    // Nothing compiled: nothing runs.
    EXPECT_EQ(Running("", "bad.js", compiled, message), 2);
}

TEST_F(ScriptEngineTest, RuntimeErrorNamesItsLine)
{
    const auto o = CompileAndRun(
        "Print('before');\nvar x = 1;\nnoSuchFunction(x);\nPrint('after');\n", "run.js");
    EXPECT_EQ(o.compileResult, 0);
    EXPECT_EQ(o.runResult, 1);
    EXPECT_EQ(o.runMessage, "run.js - 1 error(s)");
    EXPECT_EQ(o.error.rfind("run.js(3) : runtime error : ReferenceError", 0), 0u) << o.error;
    EXPECT_EQ(ScriptLog(), "before\r\n");
}

TEST_F(ScriptEngineTest, EmptySourceCompilesAndRuns)
{
    const auto o = CompileAndRun("");
    EXPECT_EQ(o.compileResult, 0);
    // Both results start at -1 in RunOutcome, so 0 here shows that the empty text really reached
    // Running.
    EXPECT_EQ(o.runResult, 0);
}

TEST_F(ScriptEngineTest, PrintPrintAndAlertReachTheLogFunction)
{
    // Several arguments are joined by one space, numbers are turned into text, and each call ends
    // its own line with CR LF.
    const auto o = CompileAndRun("Print('one', 2);\r\nprint(\"two\");\r\nalert(3 + 4);\r\n");
    EXPECT_EQ(o.runResult, 0) << o.error;
    EXPECT_EQ(ScriptLog(), "one 2\r\ntwo\r\n7\r\n");
}

TEST_F(ScriptEngineTest, ImplicitGlobalsAndMissingSemicolonsAreAccepted)
{
    // Neither card nor later is declared. later is first assigned inside f, so the Print after the
    // call sees it only if the assignment made a global: 5 * 2 gives 10.
    const auto o = CompileAndRun("card = 5\r\n"
                                 "function f() { later = card * 2 }\r\n"
                                 "f()\r\n"
                                 "Print(later)\r\n"
                                 "\tvar s = 'a'\r\n"
                                 "\tPrint(s + card)\r\n");
    EXPECT_EQ(o.runResult, 0) << o.error;
    EXPECT_EQ(ScriptLog(), "10\r\na5\r\n");
}

TEST_F(ScriptEngineTest, ByteStringConvertsHexAndAscii)
{
    // Lower-case hex digits come back in upper case, and length counts bytes, not digits: 4869 is
    // the two bytes of "Hi".
    const auto o = CompileAndRun("Print(new ByteString('a0b1', HEX).toString(HEX));\n"
                                 "Print(new ByteString('', HEX).toString(HEX).length);\n"
                                 "Print(new ByteString('Hi', ASCII).toString(HEX));\n"
                                 "Print(new ByteString('4869', HEX).toString(ASCII));\n"
                                 "Print(new ByteString('4869', HEX).length);\n");
    EXPECT_EQ(o.runResult, 0) << o.error;
    EXPECT_EQ(ScriptLog(), "A0B1\r\n0\r\n4869\r\nHi\r\n2\r\n");
}

TEST_F(ScriptEngineTest, BadHexThrowsAGPErrorTheScriptCanCatch)
{
    const auto o = CompileAndRun("try { new ByteString('ABC', HEX); }\n"
                                 "catch (e) { Print(e.className + ',' + (e instanceof Error)); }\n"
                                 "new ByteString('XY', HEX);\n");
    EXPECT_EQ(o.runResult, 1);
    EXPECT_EQ(ScriptLog(), "GPError,true\r\n");
    EXPECT_EQ(o.error.rfind("test.js(3) : runtime error : GPError: ByteString", 0), 0u) << o.error;
}

TEST_F(ScriptEngineTest, CardWithoutReaderFails)
{
    // No reader is selected in this test process: the reset fails as a GPError.
    const auto o = CompileAndRun("try { new Card().reset(Card.RESET_COLD); }\n"
                                 "catch (e) { Print(e.className); }\n");
    // The script catches the error itself, so the run counts as successful.
    EXPECT_EQ(o.runResult, 0) << o.error;
    EXPECT_EQ(ScriptLog(), "GPError\r\n");
}

TEST_F(ScriptEngineTest, InterruptWithNothingRunningReportsFalse)
{
    EXPECT_FALSE(InterruptRunning());
}

// A script that never ends, also one that catches every error, is stopped by InterruptRunning
// from another thread.
class EndlessLoopTest : public ScriptEngineTest, public ::testing::WithParamInterface<const char *>
{
};

TEST_P(EndlessLoopTest, InterruptStopsIt)
{
    CompiledScript compiled;
    std::string message;
    // Stop here when the text does not compile: with nothing to run, the wait loop below would
    // never see a true result.
    ASSERT_EQ(Compile("loop.js", GetParam(), compiled, message), 0) << GetCompileErr();
    int result = -1;
    std::string runMessage;
    std::thread worker([&] { result = Running("", "loop.js", compiled, runMessage); });
    // The worker may not have entered the script yet, and a request made too early returns false,
    // so it is repeated until one reaches a running script.
    while (!InterruptRunning())
        std::this_thread::yield();
    // result and runMessage are written by the worker without a lock; they may be read only after
    // the join.
    worker.join();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(runMessage, "loop.js - 1 error(s)");
    // The error was raised on the worker thread and is read here on the test thread, so the engine
    // must not keep it per thread.
    const std::string error = GetCompileErr();
    // The interrupt can land on different lines of a loop, so the number between the parentheses
    // is left out of the check.
    EXPECT_EQ(error.rfind("loop.js(", 0), 0u) << error;
    EXPECT_NE(error.find(") : runtime error : the script was stopped"), std::string::npos) << error;
}

// The last two texts check that a script cannot catch the stop: if it could, the third would end
// normally with 0 and the fourth would go back into its loop and block the join.
INSTANTIATE_TEST_SUITE_P(
    Loops, EndlessLoopTest,
    ::testing::Values(
        "while (true) {}\n", "for (var i = 0; ; i++) { var s = 'x' + i; }\n",
        "try\r\n{\r\n\twhile (true) {}\r\n}\r\ncatch (e)\r\n{\r\n\tPrint('caught');\r\n}\r\n",
        "while (true) { try { for (;;) {} } catch (e) {} }\n"));

} // namespace
