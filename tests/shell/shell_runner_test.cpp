// The shell-file runner: which lines reach the pane, in which form and order.
#include "shell_test_support.h"

#include "scripting/shell/shell_script_runner.h"

#include <gtest/gtest.h>

using namespace shelltest;

namespace {

// One row of the table: text is the whole script, and lines is what the host must have received,
// compared exactly in number, order and blanks.
struct RunnerCase
{
    const char *name;
    const char *text;
    std::vector<std::string> lines;
};

class ShellRunnerTest : public ::testing::TestWithParam<RunnerCase>
{
};

// Each row gets a new host, so the recorded lines come from that row's script alone. The result
// must be 0 for every row, even when no line is run.
TEST_P(ShellRunnerTest, HandsTheCommandLinesToThePaneInOrder)
{
    const RunnerCase &c = GetParam();
    auto host = std::make_shared<RecordingHost>();
    SetShellHost(host);
    const std::string text = c.text;
    EXPECT_EQ(RunShellScriptText(text.c_str(), static_cast<int32_t>(text.size())), 0u);
    // Detaching the host before the comparison keeps later tests from starting with this one, even
    // if the check below fails.
    SetShellHost(nullptr);
    EXPECT_EQ(host->Lines(), c.lines);
}

const RunnerCase kRunnerCases[] = {
    {"CrLfLines", "/atr\r\nauth -sl cmac\r\n", {"/atr", "auth -sl cmac"}},
    {"LoneLfIsPartOfTheLine", "/atr\nauth\n", {"/atr\nauth\n"}},
    {"LoneCrIsPartOfTheLine", "/atr\rauth\r\nclear", {"/atr\rauth", "clear"}},
    {"NoFinalCrLf", "clear\r\n/atr", {"clear", "/atr"}},
    {"EmptyLinesSkipped", "\r\n\r\nclear\r\n\r\n", {"clear"}},
    {"TabOnlyLineSkipped", "\t\t\r\nclear", {"clear"}},
    {"BlankOnlyLineRuns", "   \r\nclear", {"   ", "clear"}},
    {"CommentSkipped", "# a comment\r\nclear", {"clear"}},
    {"TabIndentedComment", "\t# still a comment\r\nclear", {"clear"}},
    {"BlankBeforeHashRuns", " # not a comment", {" # not a comment"}},
    {"TabBetweenTokensBecomesABlank",
     "auth\t-sl cmac\r\n\tload\t-path\tx.cap",
     {"auth -sl cmac", "load -path x.cap"}},
    {"Empty", "", {}},
};

// The row's name becomes part of the test's name, so names must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Table, ShellRunnerTest, ::testing::ValuesIn(kRunnerCases),
                         [](const auto &p) { return std::string(p.param.name); });

TEST(ShellRunner, WithoutAHostNothingRunsAndTheResultIsZero)
{
    // An earlier test may have set a host, so the state is put in place explicitly.
    SetShellHost(nullptr);
    EXPECT_EQ(RunShellScriptText("clear\r\n", 7), 0u);
    EXPECT_EQ(RunShellScriptText(nullptr, 5), 0u);
}

} // namespace
