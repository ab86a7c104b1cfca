/*
 * Pins how the splitters and the command-line tokenizer treat empty pieces, missing delimiters and
 * quotes. The functions look alike but differ at the end of the text and in what their return
 * value means, so each table lists both the return value and the resulting container. Results left
 * behind on failure are checked too, because callers can see them.
 */
#include "util/text.h"

#include <gtest/gtest.h>

namespace {

using Pieces = std::vector<std::string>;

// One input with the expected result of both splitters, so that their difference shows side by
// side: for "x-y-" only the second returns the empty piece after the last hyphen.
struct SplitCase
{
    std::string text;
    std::string delimiter;
    Pieces pieces;    // SplitString
    Pieces keepEmpty; // SplitKeepTrailingEmpty
};

TEST(Split, StringAndKeepTrailingEmpty)
{
    // The delimiter matters for the trailing empty piece: SplitKeepTrailingEmpty returns it for
    // "x-y-" but not for "a|b|". Empty text gives no piece from either function.
    const SplitCase cases[] = {
        {"a--b", "-", {"a", "", "b"}, {"a", "", "b"}},
        {"x-y-", "-", {"x", "y"}, {"x", "y", ""}},
        {"", "-", {}, {}},
        {"-", "-", {""}, {"", ""}},
        {"abc", "-", {"abc"}, {"abc"}},
        {"-a", "-", {"", "a"}, {"", "a"}},
        {"a|b|", "|", {"a", "b"}, {"a", "b"}},
    };
    for (const SplitCase &c : cases) {
        // SplitString appends to the list, and its return value counts just the new pieces, not
        // "kept".
        Pieces out = {"kept"};
        EXPECT_EQ(SplitString(c.text, c.delimiter, out), static_cast<int>(c.pieces.size()))
            << c.text;
        Pieces expected = {"kept"};
        expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
        EXPECT_EQ(out, expected) << c.text;

        Pieces keep;
        EXPECT_EQ(SplitKeepTrailingEmpty(c.text, c.delimiter, keep),
                  static_cast<int>(c.keepEmpty.size()))
            << c.text;
        EXPECT_EQ(keep, c.keepEmpty) << c.text;
    }
}

TEST(Split, ToIndexMapNeedsEveryPieceEnded)
{
    struct
    {
        std::string text;
        int result;
        std::map<int, std::string> map;
    } cases[] = {
        {"a|b|", 2, {{0, "a"}, {1, "b"}}},
        {"a|b", 0, {{0, "a"}}}, // the rest "b" has lost its bar: the list reads as empty
        {"", 0, {}},
        {"||", 2, {{0, ""}, {1, ""}}},
        {"name-A000000003|", 1, {{0, "name-A000000003"}}},
    };
    for (const auto &c : cases) {
        std::map<int, std::string> map;
        EXPECT_EQ(SplitToIndexMap(c.text, "|", map), c.result) << c.text;
        // The failing case is compared as well: "a|b" returns 0 yet leaves entry 0 in the map, so
        // the return value and the map size can disagree.
        EXPECT_EQ(map, c.map) << c.text;
    }
}

TEST(Split, TwoDelimitersMoveOneCharacterOn)
{
    struct
    {
        std::string text;
        Pieces pieces;
    } cases[] = {
        {"", {}},
        {"a\rb", {"a", "b"}},
        {"a\r", {"a"}},
        {"a\r\nb", {"a", "\nb"}}, // the position moves one character past the found delimiter
        {"one", {"one"}},
        {"a\r\rb", {"a", "", "b"}},
    };
    // In "a\r\nb" the delimiter is found at index 1 and the search resumes at index 2, which
    // leaves the line feed at the head of the next piece.
    for (const auto &c : cases) {
        Pieces out;
        EXPECT_EQ(SplitStringTwoDelims(c.text, "\r\n", "\r", out),
                  static_cast<int>(c.pieces.size()));
        EXPECT_EQ(out, c.pieces);
    }
}

TEST(Split, AtFirst)
{
    std::string left = "L";
    std::string right = "R";
    // Only the first hyphen splits; the later one stays in the right part.
    EXPECT_EQ(SplitAtFirst("name-A000000003-x", "-", left, right), 0);
    EXPECT_EQ(left, "name");
    EXPECT_EQ(right, "A000000003-x");

    left = "L";
    right = "R";
    EXPECT_EQ(SplitAtFirst("nohyphen", "-", left, right), -1);
    // Without a delimiter both outputs keep their old values, so only the result tells a caller
    // that they are stale.
    EXPECT_EQ(left, "L");
    EXPECT_EQ(right, "R");

    // A lone delimiter is a success with two empty parts, unlike a missing one.
    EXPECT_EQ(SplitAtFirst("-", "-", left, right), 0);
    EXPECT_EQ(left, "");
    EXPECT_EQ(right, "");
}

TEST(Tokenize, QuoteRules)
{
    // Quotes come off when a space follows the closing quote or lies between the quotes: 'a b' at
    // the end of the line gives a b, while 'abc' there keeps its quotes. A result of 0 stands for
    // bad quoting as well as for an empty line, and tokens read before the fault stay in the list.
    struct
    {
        std::string line;
        std::string quote;
        int result;
        Pieces tokens; // what is in the list afterwards, also on failure
    } cases[] = {
        {"  a   b ", "'", 2, {"a", "b"}},
        {"a 'b c' d", "'", 3, {"a", "b c", "d"}},
        {"a'b c'", "'", 0, {}},        // quote glued to the text before it
        {"a 'b", "'", 2, {"a", "'b"}}, // the last token keeps its quote
        {"a 'b c", "'", 0, {"a"}},     // no closing quote
        {"put 'abc'", "'", 2, {"put", "'abc'"}},
        {"put 'a b'", "'", 2, {"put", "a b"}},
        {"x 'a b'c d", "'", 0, {"x"}}, // closing quote glued to the text after it
        {"x '' y", "'", 3, {"x", "", "y"}},
        {"send \"00 A4\" 9000", "\"", 3, {"send", "00 A4", "9000"}},
        {"", "'", 0, {}},
    };
    for (const auto &c : cases) {
        Pieces out;
        EXPECT_EQ(TokenizeCommandLine(c.line, " ", c.quote, out), c.result) << c.line;
        EXPECT_EQ(out, c.tokens) << c.line;
    }
}

} // namespace
