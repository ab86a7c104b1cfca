// Each family's input under tests/data/syntax/ is parsed line by line as the editor view does it
// (one blank appended to each line, the state carried across hard line breaks) and compared with
// the token stream written by hand beside it. A line "@language N" switches to language N with
// its built-in rules and keyword lists and starts again from state 0. An expected line reads
// "<input line>: <position> <class>, ... -> <end state>".

#include "scripting/editor/line_parser.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char *const kClassNames[] = {"Comment", "Syntax",        "SyntaxLan", "Normal",
                                   "Number",  "ParamSentence", "String",    "Char"};

std::string StateName(LineState state)
{
    static const std::pair<LineState, const char *> kFlags[] = {
        {LS_BLOCK_COMMENT, "BLOCK"}, {LS_LINE_COMMENT, "LINE"}, {LS_STRING, "STRING"},
        {LS_CHAR, "CHAR"},           {LS_SCRIPT, "SCRIPT"},     {LS_IN_TAG, "TAG"}};
    std::string name;
    for (const auto &[flag, text] : kFlags) {
        if (state & flag)
            name += (name.empty() ? "" : "|") + std::string(text);
    }
    return name.empty() ? "0" : name;
}

std::string Describe(int lineNumber, const ColourBlocks &blocks, LineState state)
{
    std::string text = std::to_string(lineNumber) + ":";
    for (size_t k = 0; k < blocks.size(); ++k) {
        text += (k == 0 ? " " : ", ") + std::to_string(blocks[k].position) + " " +
                kClassNames[static_cast<int>(blocks[k].colour)];
    }
    return text + " -> " + StateName(state);
}

std::vector<std::string> ReadLines(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << "cannot open " << path;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class GoldenTest : public testing::TestWithParam<const char *>
{
};

TEST_P(GoldenTest, TokenStreamMatchesTheHandWrittenOne)
{
    const std::string base = std::string(QUORVANE_TEST_DATA) + "/syntax/" + GetParam();
    const std::vector<std::string> input = ReadLines(base + ".txt");
    const std::vector<std::string> expected = ReadLines(base + ".expected");

    ParseRuleSet rules;
    KeywordList list1, list2;
    const EmptyProfile profile;
    LineState state = 0;
    std::vector<std::string> actual;
    ColourBlocks blocks;
    for (size_t n = 0; n < input.size(); ++n) {
        const std::string &line = input[n];
        if (line.rfind("@language ", 0) == 0) {
            const LanguageId id = std::stoi(line.substr(10));
            rules.SetCurrentLanguage(id);
            LoadKeywords(rules, list1, list2, id, profile);
            state = 0;
            continue;
        }
        blocks.clear();
        const LineState end = ParseLine(rules, list1, list2, state, line + " ", &blocks);
        actual.push_back(Describe(static_cast<int>(n + 1), blocks, end));
        const LanguageId language = rules.CurrentLanguage();
        state = (language == 14 || language == 36) ? end : (end & LS_BLOCK_COMMENT);
    }

    ASSERT_EQ(actual.size(), expected.size());
    for (size_t k = 0; k < actual.size(); ++k)
        EXPECT_EQ(actual[k], expected[k]);
}

INSTANTIATE_TEST_SUITE_P(Families, GoldenTest,
                         testing::Values("c_like", "c_like_no_strings", "basic", "pascal",
                                         "line_comment", "ruby_shell", "python", "markup",
                                         "plain_text"));

} // namespace
