#pragma once
// The editor's text rules without a widget: file kinds and languages by name, the caret status
// text, the word under the caret, selected line ranges, the key and block-command edits, find and
// replace over a text, file bytes (line ends, UTF-8 check) and the painter's geometry.
//
// Texts are UTF-16 code units, positions and lengths count them (as the edit control does); lines
// hold no line break. Pure functions, any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace editor {

// 1 a script (".js", ".JS"), 2 a shell file (".qrvl", ".QRVL"), 0 anything else: the text after
// the last "." decides, and only when a "." stands after the first character. Mixed case ("a.Js")
// is 0.
int ScriptFileKind(std::u16string_view name);
// The colouring language of a file name: 18 for a script, 37 for a shell file, else current.
int LanguageForFileName(std::u16string_view name, int current);

// "Ln:%d,Col:%d,Sel:%d" with 0-based line and column counted from 1, for kinds 1 and 2; empty for
// kind 0.
std::string CaretStatusText(int kind, int line, int column, int selectionLength);

// Letters, digits and "_" of ASCII, and every character outside ASCII.
bool IsWordChar(char16_t c);
// The word around column (0..line length) of line: the run of word characters ending at column
// and the run starting there, joined. Empty when neither side holds a word character.
std::u16string WordAt(std::u16string_view line, int column);

struct LineRange
{
    int first;
    int last;
    bool operator==(const LineRange &) const = default;
};
// The lines a selection covers: a selection ending at the start of a later line stops on the line
// before; last is never below first.
LineRange SelectedLineRange(int startLine, int endLine, bool endsAtLineStart);

// Text that a key inserts in place of the selection, and where the caret goes: caretOffset
// characters after the insertion's start.
struct KeyEdit
{
    std::u16string text;
    int caretOffset;
    bool operator==(const KeyEdit &) const = default;
};
// The run of TABs that starts a line (blanks do not count).
std::u16string_view LeadingTabs(std::u16string_view line);
// Enter: a line break, the line's leading TABs and one more TAB when the line ends with "{".
KeyEdit EnterEdit(std::u16string_view line);
// "{": at the end of the line (column = line length) the block "{", break, indentation + TAB,
// break, indentation, "}" with the caret after the middle line's TABs; elsewhere "{".
KeyEdit OpenBraceEdit(std::u16string_view line, int column);
// "[" gives "[]" and "(" gives "()", the caret between the two.
KeyEdit PairEdit(char16_t opening);

// Tab over a selection (line breaks as "\n"): each line gets a leading TAB; the last keeps its
// break only when the selection ended with one. pieces is the number of lines.
struct TabEdit
{
    std::u16string text;
    int pieces;
};
TabEdit TabOverSelection(std::u16string_view selected);

// One change of a line for the block commands: remove removeCount characters at position, then
// insert text there.
struct LineEdit
{
    int position;
    int removeCount;
    std::u16string insert;
    bool operator==(const LineEdit &) const = default;
};
enum class BlockCommand { Indent, Outdent, Comment, Uncomment };
// The change of one line, or none. Outdent removes a leading TAB, else up to tabSize leading
// blanks; Comment inserts token at the start (nothing with an empty token); Uncomment removes the
// token at the start, else the first occurrence when the line starts with it after blanks and
// TABs.
std::optional<LineEdit> BlockLineEdit(BlockCommand command, std::u16string_view line,
                                      std::u16string_view token, int tabSize);

struct FindOptions
{
    bool matchCase = false;
    bool wholeWord = false;
};
// The first match starting at from or later, or -1.
int FindForward(std::u16string_view text, std::u16string_view needle, int from, FindOptions o);
// The last match starting at lastStart or earlier, or -1.
int FindBackward(std::u16string_view text, std::u16string_view needle, int lastStart,
                 FindOptions o);
// Whether a selection holds the search text (case as the options say).
bool SelectionMatches(std::u16string_view selected, std::u16string_view needle, FindOptions o);
// The starts of the non-overlapping matches lying wholly in [begin, end), found in one pass over
// the original text (so a replacement that contains the search text is never searched again).
std::vector<int> MatchesInRange(std::u16string_view text, std::u16string_view needle, int begin,
                                int end, FindOptions o);
// text with every match of MatchesInRange replaced.
std::u16string ReplaceMatches(std::u16string_view text, const std::vector<int> &starts,
                              int needleLength, std::u16string_view replacement);

// File bytes.
bool IsValidUtf8(std::string_view bytes);
bool HasCrLf(std::string_view bytes);

// Painter geometry.
// Decimal digits of a line count (at least 1).
int DigitCount(int lineCount);
// Line number (0-based line) as shown in the gutter: line + 1, zero-padded to digits.
std::string GutterNumber(int line, int digits);
// Left edge of the text: digitPx × digits + gap + 4 with line numbers, else gap.
int TextLeft(int digitPx, int digits, bool showLineNumbers, int gap);
// x where the text after a TAB starts, for a TAB drawn at x on a line whose text starts at
// origin: the first stop after x.
int TabStopAfter(int origin, int x, int tabPx);

struct Point
{
    int x;
    int y;
    bool operator==(const Point &) const = default;
};
// The selection's two ends as client points; equal points mean nothing is selected.
struct SelectionPoints
{
    Point start;
    Point end;
};
// Whether a cell edge at (x, y) lies in the selection, half a blank inside the cell.
bool IsPointInSelection(const SelectionPoints &sel, int x, int y, bool leftEdge, int blankPx);
// Whether a one-line selection lies strictly inside the run [x, x + width) of the row at y.
bool IsSelectionInside(const SelectionPoints &sel, int x, int width, int y);

using Rgb = uint32_t; // 0x00BBGGRR
Rgb InverseColor(Rgb colour);
// The pixels of the TAB marker at x on the row [top, bottom): two ">" side by side.
std::vector<Point> TabMarkerPixels(int x, int top, int bottom);
// The pixels of the line-end marker with its origin at x0 on the row [top, bottom): an arrow
// pointing down for a hard break, else right (a wrapped row, the last line).
std::vector<Point> ReturnMarkPixels(bool hardBreak, int x0, int top, int bottom);

} // namespace editor
