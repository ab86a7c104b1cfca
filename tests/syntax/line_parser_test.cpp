// The line parser: numbers per language, the block list, and UTF-8 bytes.

#include "scripting/editor/line_parser.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using C = ColourClass;

// A view's rule set and lists for one language with the built-in values.
struct View
{
    // LoadKeywords fills the parse rules as well as the two lists, so no separate LoadParseRules
    // call is needed here.
    explicit View(LanguageId id)
    {
        rules.SetCurrentLanguage(id);
        LoadKeywords(rules, list1, list2, id, EmptyProfile());
    }
    LineState Parse(std::string_view line, LineState state = 0)
    {
        // ParseLine appends to the list it is given, so blocks left from an earlier line would mix
        // with the new ones.
        blocks.clear();
        return ParseLine(rules, list1, list2, state, line, &blocks);
    }
    ParseRuleSet rules;
    KeywordList list1, list2;
    ColourBlocks blocks;
};

TEST(NumberWords, PerLanguage)
{
    struct Case
    {
        LanguageId language;
        const char *word;
        bool number;
    };
    // The accepted prefix depends on the language: "0x" counts for 8 and 18 but not for 17 or 29,
    // "&H" for 3, "$" for 23 and "#" for 14. Prefix letters are case sensitive ("0X1F" and "&h1F"
    // fail). Plain numbers are checked loosely, so "1.2.3" and "7e-" pass, while 38 and -3 accept
    // not even "1".
    const Case cases[] = {
        {8, "0x1F", true},  {8, "0xZZ", false},  {8, "0X1F", false},    {8, "0x", false},
        {18, "0xab", true}, {17, "0x1F", false}, {3, "&H1F", true},     {3, "&O17", true},
        {3, "&HZZ", false}, {3, "&h1F", false},  {3, "&H", false},      {23, "$", true},
        {23, "$1f", true},  {23, "$G", false},   {14, "#FF0000", true}, {14, "#FG", false},
        {14, "#F", false},  {0, "1.2.3", true},  {0, "7e-", true},      {0, "1E+5", true},
        {0, "12a", false},  {0, "", false},      {0, "x1", false},      {38, "1", false},
        {-3, "1", false},   {29, "0x1F", false},
    };
    for (const Case &c : cases) {
        ParseRuleSet rules;
        rules.SetCurrentLanguage(c.language);
        EXPECT_EQ(IsNumberWord(rules, c.word), c.number) << c.language << " " << c.word;
    }
}

TEST(LineParser, EmptyLineKeepsItsStateAndGivesNoBlocks)
{
    for (LanguageId id : {18, 14}) {
        View view(id);
        // An empty line hands back both state bits and adds no block, not even one at position 0.
        EXPECT_EQ(view.Parse("", LS_BLOCK_COMMENT | LS_STRING), LS_BLOCK_COMMENT | LS_STRING);
        EXPECT_TRUE(view.blocks.empty());
    }
}

TEST(LineParser, WithoutABlockListTheStateIsTheSame)
{
    View view(18);
    for (const char *line : {"a /* b", "\"open", "x // y", "*/ z"}) {
        for (LineState state : {0, LS_BLOCK_COMMENT}) {
            const LineState withList = view.Parse(line, state);
            EXPECT_EQ(ParseLine(view.rules, view.list1, view.list2, state, line, nullptr), withList)
                << line;
        }
    }
}

TEST(LineParser, WordAtTheVeryEndIsColouredOnlyWhenKeywordOrNumber)
{
    View view(18);
    view.Parse("end */ var", LS_BLOCK_COMMENT);
    // The closer takes bytes 4 and 5, so Normal starts at 6. "var" at 7 touches the end of the
    // line with no blank after it and still gets its keyword colour.
    EXPECT_EQ(view.blocks, (ColourBlocks{{0, C::Comment}, {6, C::Normal}, {7, C::SyntaxLan}}));
    view.Parse("x = y");
    // "x" at 0 is followed by a blank and becomes ParamSentence. "y" at 4 ends the line, is
    // neither keyword nor number, and so gets no block of its own. This is why callers append a
    // blank to each line.
    EXPECT_EQ(view.blocks, (ColourBlocks{{0, C::Normal}, {0, C::ParamSentence}, {1, C::Normal}}));
}

TEST(LineParser, OpenersAndClosersAreNotPaired)
{
    View view(23);
    // A comment opened by "{" is ended by "*)", the closer of another pair. The closer takes bytes
    // 10 and 11, so Normal resumes at 12 and the end state is 0.
    EXPECT_EQ(view.Parse("{ comment *) "), 0);
    EXPECT_EQ(view.blocks, (ColourBlocks{{0, C::Normal}, {0, C::Comment}, {12, C::Normal}}));
}

TEST(LineParser, FreedRulesParseWithoutDelimiters)
{
    View view(18);
    view.rules.FreeParseRules();
    // With the delimiter texts gone, the comment marks and quotes are ordinary characters. What is
    // left is the word "x" at 4, and the line ends in state 0 instead of inside a comment.
    EXPECT_EQ(view.Parse("/* \"x\" // "), 0);
    EXPECT_EQ(view.blocks, (ColourBlocks{{0, C::Normal}, {4, C::ParamSentence}, {5, C::Normal}}));
}

TEST(LineParser, AppendDropsABlockThatGoesBack)
{
    View view(18);
    // The caller's list already ends further on: nothing before it is appended.
    view.blocks = {{30, C::Normal}};
    // Blocks for this line would start at 0, which lies before the 30 already in the list, so
    // positions in the list never go backwards.
    ParseLine(view.rules, view.list1, view.list2, 0, "var x ", &view.blocks);
    EXPECT_EQ(view.blocks, (ColourBlocks{{30, C::Normal}}));
}

TEST(MarkupParser, EveryTagKeepsItsBlocks)
{
    View view(14);
    EXPECT_EQ(view.Parse("<><><>"), 0);
    // One Normal block opens the line. Each "<>" then adds three: Syntax for "<", Syntax for ">"
    // and Normal right after it, which gives 1 + 3 * 3 = 10.
    EXPECT_EQ(view.blocks, (ColourBlocks{{0, C::Normal},
                                         {0, C::Syntax},
                                         {1, C::Syntax},
                                         {2, C::Normal},
                                         {2, C::Syntax},
                                         {3, C::Syntax},
                                         {4, C::Normal},
                                         {4, C::Syntax},
                                         {5, C::Syntax},
                                         {6, C::Normal}}));
    const std::string many(2000, '>');
    view.Parse(many);
    // A ">" without its "<" still gives a Syntax and a Normal block, so 2000 of them make 4001
    // blocks, and the list must grow with the line.
    EXPECT_EQ(view.blocks.size(), 1 + 2 * many.size());
}

TEST(MarkupParser, NoOpenerAndNoListReturnsTheStateUnchanged)
{
    View view(36);
    view.rules.FreeParseRules();
    // Without delimiter texts neither the ">" nor the "<" is recognised, so LS_IN_TAG survives the
    // line both without a list and, below, with one.
    EXPECT_EQ(ParseMarkupLine(view.rules, view.list1, LS_IN_TAG, "x> <a", nullptr), LS_IN_TAG);
    EXPECT_EQ(view.Parse("x> <a", LS_IN_TAG), LS_IN_TAG);
}

TEST(Utf8, AMultiByteCharacterStaysInsideItsWord)
{
    View view(18);
    // "Kéy" is one word (and so no keyword); "é" alone starts no word.
    view.Parse("K\xC3\xA9y \xC3\xA9 Key ");
    // Positions count bytes, not characters: "Kéy" takes bytes 0 to 3, the lone "é" bytes 5 and 6,
    // and "Key" starts at 8.
    EXPECT_EQ(view.blocks, (ColourBlocks{{0, C::Normal},
                                         {0, C::ParamSentence},
                                         {4, C::Normal},
                                         {8, C::Syntax},
                                         {11, C::Normal}}));
}

TEST(Utf8, QuoteAfterAMultiByteCharacterClosesTheString)
{
    View view(18);
    EXPECT_EQ(view.Parse("\"\xE2\x82\xAC\" x"), 0);
    // The euro sign fills bytes 1 to 3 and the closing quote is byte 4, so Normal starts at 5.
    EXPECT_EQ(view.blocks, (ColourBlocks{{0, C::Normal}, {0, C::String}, {5, C::Normal}}));
}

TEST(Utf8, BrokenSequencesNeverSwallowAsciiOrRunPastTheLine)
{
    View view(18);
    // A three-byte lead followed by a quote: the quote still opens a string.
    EXPECT_EQ(view.Parse("\xE2\"a"), LS_STRING);
    // The string starts at byte 1, directly after the broken lead byte, which takes no following
    // bytes with it.
    EXPECT_EQ(view.blocks, (ColourBlocks{{0, C::Normal}, {1, C::String}}));
    // A lead byte as the last byte of a keyword-like word.
    view.Parse("Key\xF0");
    // The stray byte belongs to the word, so "Key" no longer matches the keyword. The same happens
    // to the number "0x1" below.
    EXPECT_EQ(view.blocks, (ColourBlocks{{0, C::Normal}}));
    view.Parse("0x1\xC3");
    EXPECT_EQ(view.blocks, (ColourBlocks{{0, C::Normal}}));
}

} // namespace
