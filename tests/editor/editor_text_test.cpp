// The editor's text rules without a widget: keys, words, caret status, line ranges, block
// commands, find and replace, file bytes and the painter's geometry.
#include "scripting/editor/editor_text.h"

#include <gtest/gtest.h>

using namespace editor;

namespace {

// One row of the key table. The edit is computed while the table is built, so the loop has nothing
// left to do but compare.
struct KeyCase
{
    const char *name;
    KeyEdit edit;
    std::u16string text;
    // Counted from the start of the inserted text, not of the line: 4 in "{\n\t\t\n\t}" is the end
    // of the new middle line.
    int caret;
};

TEST(EditorKeys, EditsAndCaret)
{
    // Enter repeats the line's leading TABs and adds one after an opening brace, so two TABs
    // become three; leading blanks are not repeated. The brace opens a block at column 8, the end
    // of its line, but stays a single character at column 3.
    const KeyCase cases[] = {
        {"enter after two TABs and {", EnterEdit(u"\t\tif (x) {"), u"\n\t\t\t", 4},
        {"enter on a line indented with blanks", EnterEdit(u"    x = 1;"), u"\n", 1},
        {"enter on an empty line", EnterEdit(u""), u"\n", 1},
        {"{ at the end of a TAB-indented line", OpenBraceEdit(u"\tif (x) ", 8), u"{\n\t\t\n\t}", 4},
        {"{ in the middle of a line", OpenBraceEdit(u"\tif (x) ", 3), u"{", 1},
        {"[ gives a pair", PairEdit(u'['), u"[]", 1},
        {"( gives a pair", PairEdit(u'('), u"()", 1},
    };
    for (const KeyCase &c : cases) {
        EXPECT_EQ(c.edit.text, c.text) << c.name;
        EXPECT_EQ(c.edit.caretOffset, c.caret) << c.name;
    }
}

TEST(EditorKeys, TabOverSelectedLines)
{
    // The pieces are the lines that got a TAB: three here, although the text has two line breaks.
    const TabEdit three = TabOverSelection(u"a\nb\nc");
    EXPECT_EQ(three.text, u"\ta\n\tb\n\tc");
    EXPECT_EQ(three.pieces, 3);
    // A selection that ended with a line break keeps it; no empty piece follows it.
    const TabEdit ended = TabOverSelection(u"a\nb\n");
    EXPECT_EQ(ended.text, u"\ta\n\tb\n");
    EXPECT_EQ(ended.pieces, 2);
}

TEST(EditorCaret, WordAtCaret)
{
    // The column is a caret position between characters. In "x = abc_1;" column 9 lies between the
    // 1 and the semicolon, so the word ending there is taken; column 4 has a blank before it, so
    // the word starting there is taken.
    struct Case
    {
        std::u16string line;
        int column;
        std::u16string word;
    } const cases[] = {
        {u"x = abc_1;", 9, u"abc_1"}, // right after the word
        {u"x = abc_1;", 4, u"abc_1"}, // after a blank: the word that follows
        {u"x =  abc", 4, u""},        // between two blanks: nothing
        {u"abc", 0, u"abc"},          // the line's first character
        {u"s = grüße;", 9, u"grüße"}, // letters outside ASCII
        {u"名前 = 1", 1, u"名前"},    {u"", 0, u""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WordAt(c.line, c.column), c.word) << c.column;
}

TEST(EditorCaret, StatusText)
{
    // The second and third arguments are a line and a column counted from 0 and shown plus one, so
    // 9 and 2 give Ln:10 and Col:3. The last is shown as it is. A first argument of 0 empties the
    // text whatever the others hold.
    EXPECT_EQ(CaretStatusText(1, 0, 0, 0), "Ln:1,Col:1,Sel:0");
    EXPECT_EQ(CaretStatusText(2, 9, 2, 5), "Ln:10,Col:3,Sel:5");
    EXPECT_EQ(CaretStatusText(0, 3, 3, 3), "");
}

TEST(EditorCaret, SelectedLineRange)
{
    // Line 2 to the start of line 5 (0-based 1 and 4) covers lines 2 to 4.
    EXPECT_EQ(SelectedLineRange(1, 4, true), (LineRange{1, 3}));
    // With false the last line counts as well. Where first and last are the same line, true must
    // not shorten the range to nothing, so 3 to 3 stays as it is.
    EXPECT_EQ(SelectedLineRange(1, 4, false), (LineRange{1, 4}));
    EXPECT_EQ(SelectedLineRange(3, 3, true), (LineRange{3, 3}));
}

TEST(EditorBlockCommands, LineEdits)
{
    using B = BlockCommand;
    // A LineEdit reads as offset, characters removed, text inserted. Uncommenting " \t// x" gives
    // {2, 2, ""}: skip the blank and the TAB, drop the two slashes and keep the blank after them.
    struct Case
    {
        const char *name;
        B command;
        std::u16string line;
        std::u16string token;
        // Holds nullopt when the command has to leave the line alone, for example when the comment
        // token is empty or stands behind code.
        std::optional<LineEdit> edit;
    } const cases[] = {
        {"indent", B::Indent, u"x", u"//", LineEdit{0, 0, u"\t"}},
        {"outdent a TAB", B::Outdent, u"\t\tx", u"//", LineEdit{0, 1, u""}},
        {"outdent blanks up to the tab size", B::Outdent, u"      x", u"//", LineEdit{0, 4, u""}},
        {"outdent fewer blanks", B::Outdent, u"  x", u"//", LineEdit{0, 2, u""}},
        {"outdent nothing", B::Outdent, u"x", u"//", std::nullopt},
        {"comment", B::Comment, u"x", u"//", LineEdit{0, 0, u"//"}},
        {"comment without a token", B::Comment, u"x", u"", std::nullopt},
        {"uncomment at the start", B::Uncomment, u"//x", u"//", LineEdit{0, 2, u""}},
        {"uncomment after blanks", B::Uncomment, u" \t// x", u"//", LineEdit{2, 2, u""}},
        {"uncomment code with a trailing comment", B::Uncomment, u"x // y", u"//", std::nullopt},
    };
    // The 4 is the tab size: Outdent takes four of six leading blanks, and both when there are
    // just two.
    for (const Case &c : cases)
        EXPECT_EQ(BlockLineEdit(c.command, c.line, c.token, 4), c.edit) << c.name;
}

TEST(EditorFind, ForwardBackwardAndWrap)
{
    const std::u16string text = u"abc abc";
    EXPECT_EQ(FindForward(text, u"abc", 1, {}), 4);
    // From the start after "search again from the beginning": the first character counts.
    EXPECT_EQ(FindForward(text, u"abc", 0, {}), 0);
    // The search does not wrap by itself. It returns -1, and the caller starts again from 0 or
    // from the text's length.
    EXPECT_EQ(FindForward(text, u"abc", 5, {}), -1);
    EXPECT_EQ(FindBackward(text, u"abc", 3, {}), 0);
    // From the end: the last match counts.
    EXPECT_EQ(FindBackward(text, u"abc", int(text.size()), {}), 4);
    // The first option compares letter case, the second asks for whole words. With the second set,
    // the cat at 3 in "concat cat" is passed over for the one at 7.
    EXPECT_EQ(FindForward(u"ABC", u"abc", 0, {true, false}), -1);
    EXPECT_EQ(FindForward(u"ABC", u"abc", 0, {false, false}), 0);
    EXPECT_EQ(FindForward(u"concat cat", u"cat", 0, {false, true}), 7);
    EXPECT_EQ(FindForward(u"grüßecat cat", u"cat", 0, {false, true}), 9);
}

TEST(EditorFind, ReplaceAllOnePass)
{
    const std::u16string text = u"a b a";
    // The starts are collected before anything is replaced. Otherwise the new "aa", which contains
    // the search text, could be matched again.
    const std::vector<int> starts = MatchesInRange(text, u"a", 0, int(text.size()), {});
    EXPECT_EQ(starts, (std::vector<int>{0, 4}));
    EXPECT_EQ(ReplaceMatches(text, starts, 1, u"aa"), u"aa b aa");
}

TEST(EditorFind, SelectionEdgesAreIncluded)
{
    // The selection [2, 9) of "xxab--abyy" starts and ends on a match.
    const std::u16string text = u"xxab--abyy";
    // The end of the range is exclusive: the match at 6 takes characters 6 and 7 and just fits
    // before 8. With 3 to 7 the first match starts too early and the second ends too late.
    EXPECT_EQ(MatchesInRange(text, u"ab", 2, 8, {}), (std::vector<int>{2, 6}));
    EXPECT_EQ(MatchesInRange(text, u"ab", 3, 7, {}), (std::vector<int>{}));
}

TEST(EditorFind, ReplaceNeedsTheSearchTextSelected)
{
    // The selection has to be the search text as a whole: "abcd" merely contains it, and an empty
    // selection does not match either.
    EXPECT_TRUE(SelectionMatches(u"Abc", u"abc", {false, false}));
    EXPECT_FALSE(SelectionMatches(u"Abc", u"abc", {true, false}));
    EXPECT_FALSE(SelectionMatches(u"abcd", u"abc", {}));
    EXPECT_FALSE(SelectionMatches(u"", u"abc", {}));
}

TEST(EditorFileKinds, LanguageByExtension)
{
    // The extension is known in all lower or all upper case; the mixed "a.Js" gets the fallback 5
    // passed by the loop. The last extension decides, and ".js" with no name before it has none.
    struct Case
    {
        std::u16string name;
        int language;
    } const cases[] = {
        {u"a.js", 18},        {u"a.JS", 18},    {u"a.QRVL", 37},    {u"a.qrvl", 37}, {u"a.Js", 5},
        {u"my.dir/a.js", 18}, {u"a.js.txt", 5}, {u"x.qrvl.js", 18}, {u".js", 5},     {u"noext", 5},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LanguageForFileName(c.name, 5), c.language);
}

TEST(EditorFileBytes, Utf8AndLineEnds)
{
    EXPECT_TRUE(IsValidUtf8("plain"));
    // The literal is split because a hex escape takes every hex digit that follows, so an e right
    // after \x9F would become part of it.
    EXPECT_TRUE(IsValidUtf8("gr\xC3\xBC\xC3\x9F"
                            "e"));
    EXPECT_FALSE(IsValidUtf8("caf\xE9"));      // Latin-1
    EXPECT_FALSE(IsValidUtf8("\xC3"));         // cut short
    EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));     // overlong
    EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80")); // surrogate
    // Only the pair counts as CR LF; a lone CR at the end of the text does not.
    EXPECT_TRUE(HasCrLf("a\r\nb"));
    EXPECT_FALSE(HasCrLf("a\nb\r"));
}

TEST(EditorPaintGeometry, TabStops)
{
    // a, TAB, b with tabPx 32 from 100: a 8 pixels wide puts b at 132.
    EXPECT_EQ(TabStopAfter(100, 108, 32), 132);
    // Text wider than one stop: the first stop after it.
    EXPECT_EQ(TabStopAfter(100, 140, 32), 164);
    // Stops lie at the origin plus multiples of the tab width, here 132 and 164. A position
    // already on one moves to the next, so a TAB keeps some width.
    EXPECT_EQ(TabStopAfter(100, 100, 32), 132);
}

TEST(EditorPaintGeometry, Gutter)
{
    EXPECT_EQ(DigitCount(1), 1);
    EXPECT_EQ(DigitCount(99), 2);
    EXPECT_EQ(DigitCount(100), 3);
    // Line numbers come in counted from 0 and are padded with zeros to the digits of the line
    // count: 6 of 120 lines gives "007".
    EXPECT_EQ(GutterNumber(6, DigitCount(120)), "007");
    // Going from 99 to 100 lines widens the gutter by one digit.
    EXPECT_EQ(TextLeft(9, DigitCount(100), true, 15) - TextLeft(9, DigitCount(99), true, 15), 9);
    // An empty text still counts one line.
    EXPECT_EQ(TextLeft(9, DigitCount(1), true, 15), 9 + 19);
    EXPECT_EQ(TextLeft(9, 3, false, 15), 15);
}

TEST(EditorPaintGeometry, PointInSelection)
{
    // Two equal points mean an empty selection, which contains no point, not even its own.
    const SelectionPoints none{{10, 0}, {10, 0}};
    EXPECT_FALSE(IsPointInSelection(none, 10, 0, true, 8));
    const SelectionPoints oneLine{{20, 17}, {60, 17}};
    // The answers fit a test moved by half the width 8, to the right with true and to the left
    // with false: 12 + 4 stays short of the start at 20, and 64 - 4 comes back to the end at 60.
    EXPECT_TRUE(IsPointInSelection(oneLine, 20, 17, true, 8));
    EXPECT_FALSE(IsPointInSelection(oneLine, 12, 17, true, 8));
    EXPECT_TRUE(IsPointInSelection(oneLine, 64, 17, false, 8));
    EXPECT_FALSE(IsPointInSelection(oneLine, 30, 34, true, 8));
    // This selection starts at x 40 on its first line and ends at x 20 two lines below, so each
    // edge counts on its own line alone.
    const SelectionPoints lines{{40, 17}, {20, 51}};
    EXPECT_TRUE(IsPointInSelection(lines, 36, 17, true, 8));
    EXPECT_FALSE(IsPointInSelection(lines, 30, 17, true, 8));
    EXPECT_TRUE(IsPointInSelection(lines, 0, 34, true, 8)); // a line strictly between
    EXPECT_TRUE(IsPointInSelection(lines, 10, 51, true, 8));
    EXPECT_FALSE(IsPointInSelection(lines, 20, 51, true, 8));
    // The selection must start to the right of the left bound, so 20 against 20 fails, while its
    // end may touch the right bound. A selection over several lines is refused however wide the
    // bounds are.
    EXPECT_TRUE(IsSelectionInside(oneLine, 10, 60, 17));
    EXPECT_FALSE(IsSelectionInside(oneLine, 20, 60, 17));
    EXPECT_FALSE(IsSelectionInside(lines, 0, 200, 17));
}

TEST(EditorPaintGeometry, MarkersAndInverse)
{
    // Each of the three colour bytes is taken from 255, so EF, C9 and 99 become 10, 36 and 66. The
    // top byte stays 0.
    EXPECT_EQ(InverseColor(0x00EFC999u), 0x00103666u);
    const std::vector<Point> tab = TabMarkerPixels(100, 0, 16);
    // The two chevrons' tips.
    EXPECT_NE(std::find(tab.begin(), tab.end(), Point{103, 7}), tab.end());
    EXPECT_NE(std::find(tab.begin(), tab.end(), Point{106, 7}), tab.end());
    // The count catches stray or lost pixels that the two tips would not show.
    EXPECT_EQ(tab.size(), 12u);
    const std::vector<Point> right = ReturnMarkPixels(false, 50, 0, 16);
    EXPECT_NE(std::find(right.begin(), right.end(), Point{57, 8}), right.end());
    EXPECT_NE(std::find(right.begin(), right.end(), Point{55, 11}), right.end());
    const std::vector<Point> down = ReturnMarkPixels(true, 50, 0, 16);
    EXPECT_NE(std::find(down.begin(), down.end(), Point{55, 12}), down.end());
    EXPECT_NE(std::find(down.begin(), down.end(), Point{52, 9}), down.end());
}

} // namespace
