/*
 * Turns text, positions and sizes handed in by the caller into answers it can act on: edits are
 * returned as data describing the change, and the painter's helpers return coordinates, pixels or
 * colours. Both search directions and the range search go through MatchAt, which compares with
 * EqualAt and then, for whole words, looks at the neighbouring characters with IsWordChar.
 * Replacing takes two calls in order: MatchesInRange collects starts in the unchanged text, then
 * ReplaceMatches rebuilds that same text from them. The view must therefore not alter the text
 * between the two.
 */
#include "scripting/editor/editor_text.h"

#include <algorithm>
#include <cstdio>

namespace editor {
namespace {

// Folds ASCII letters only, one unit to one unit, so match lengths and positions hold; "Ä" and "ä"
// stay different even when case is ignored.
char16_t Lower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

bool EqualAt(std::u16string_view text, size_t at, std::u16string_view needle, bool matchCase)
{
    // This bound lets the loop index without further checks. A needle that would run past the end
    // is simply no match.
    if (at + needle.size() > text.size())
        return false;
    for (size_t i = 0; i < needle.size(); ++i) {
        const char16_t a = text[at + i], b = needle[i];
        if (matchCase ? a != b : Lower(a) != Lower(b))
            return false;
    }
    return true;
}

bool MatchAt(std::u16string_view text, int at, std::u16string_view needle, FindOptions o)
{
    if (at < 0 || !EqualAt(text, size_t(at), needle, o.matchCase))
        return false;
    if (!o.wholeWord)
        return true;
    // Only the characters just outside the match count, and the edges of the text count as
    // boundaries: "cat" matches in "cat." but not in "cat1" or "_cat".
    const size_t end = size_t(at) + needle.size();
    const bool before = at > 0 && IsWordChar(text[size_t(at) - 1]);
    const bool after = end < text.size() && IsWordChar(text[end]);
    return !before && !after;
}

} // namespace

int ScriptFileKind(std::u16string_view name)
{
    const size_t dot = name.rfind(u'.');
    // A name such as ".js" is refused here because its only dot comes first. A name ending in a
    // dot passes but leaves an empty extension, which gives 0.
    if (dot == std::u16string_view::npos || dot == 0)
        return 0;
    const std::u16string_view ext = name.substr(dot + 1);
    if (ext == u"js" || ext == u"JS")
        return 1;
    if (ext == u"qrvl" || ext == u"QRVL")
        return 2;
    return 0;
}

int LanguageForFileName(std::u16string_view name, int current)
{
    switch (ScriptFileKind(name)) {
    case 1:
        return 18;
    case 2:
        return 37;
    default:
        return current;
    }
}

std::string CaretStatusText(int kind, int line, int column, int selectionLength)
{
    if (kind != 1 && kind != 2)
        return {};
    char text[64];
    // With 32-bit ints the longest result is 46 characters, three numbers of 11 plus the labels,
    // so 64 bytes hold it with its terminator.
    std::snprintf(text, sizeof text, "Ln:%d,Col:%d,Sel:%d", line + 1, column + 1, selectionLength);
    return text;
}

bool IsWordChar(char16_t c)
{
    return c >= 0x80 || (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') ||
           (c >= u'A' && c <= u'Z') || c == u'_';
}

std::u16string WordAt(std::u16string_view line, int column)
{
    // Clamping first keeps both loops inside the line for any column. In "foo bar", column 3 grows
    // only to the left and gives "foo"; column 4 grows only to the right and gives "bar".
    size_t at = size_t(std::clamp(column, 0, int(line.size())));
    size_t begin = at, end = at;
    while (begin > 0 && IsWordChar(line[begin - 1]))
        --begin;
    while (end < line.size() && IsWordChar(line[end]))
        ++end;
    return std::u16string(line.substr(begin, end - begin));
}

LineRange SelectedLineRange(int startLine, int endLine, bool endsAtLineStart)
{
    int last = endLine;
    if (endsAtLineStart && endLine > startLine)
        --last;
    return {startLine, std::max(startLine, last)};
}

std::u16string_view LeadingTabs(std::u16string_view line)
{
    size_t n = 0;
    while (n < line.size() && line[n] == u'\t')
        ++n;
    return line.substr(0, n);
}

KeyEdit EnterEdit(std::u16string_view line)
{
    std::u16string text = u"\n";
    text += LeadingTabs(line);
    // For "\tif {" the result is a break and two TABs, with the caret offset 3. A blank after the
    // brace prevents the extra TAB, as only the last character is tested.
    if (!line.empty() && line.back() == u'{')
        text += u'\t';
    return {text, int(text.size())};
}

KeyEdit OpenBraceEdit(std::u16string_view line, int column)
{
    if (column != int(line.size()))
        return {u"{", 1};
    const std::u16string_view indent = LeadingTabs(line);
    std::u16string text = u"{\n";
    text += indent;
    text += u'\t';
    // The caret is taken before the closing lines are appended. With one TAB of indentation it is
    // 4: the brace, the break and two TABs.
    const int caret = int(text.size());
    text += u'\n';
    text += indent;
    text += u'}';
    return {text, caret};
}

KeyEdit PairEdit(char16_t opening)
{
    std::u16string text(1, opening);
    // Anything but "[" is closed with ")", so callers should pass only the two openers.
    text += opening == u'[' ? u']' : u')';
    return {text, 1};
}

TabEdit TabOverSelection(std::u16string_view selected)
{
    std::vector<std::u16string_view> pieces;
    size_t start = 0;
    // The loop ends once start reaches the size, so a final break adds no empty piece: "a\nb\n"
    // gives 2 pieces, while "a\n\nb" gives 3 and its empty middle line gets a TAB too. An empty
    // selection gives none.
    while (start < selected.size()) {
        const size_t nl = selected.find(u'\n', start);
        if (nl == std::u16string_view::npos) {
            pieces.push_back(selected.substr(start));
            break;
        }
        pieces.push_back(selected.substr(start, nl - start));
        start = nl + 1;
    }
    const bool endedWithBreak = !selected.empty() && selected.back() == u'\n';
    TabEdit edit{{}, int(pieces.size())};
    for (size_t i = 0; i < pieces.size(); ++i) {
        edit.text += u'\t';
        edit.text += pieces[i];
        if (i + 1 < pieces.size() || endedWithBreak)
            edit.text += u'\n';
    }
    return edit;
}

std::optional<LineEdit> BlockLineEdit(BlockCommand command, std::u16string_view line,
                                      std::u16string_view token, int tabSize)
{
    switch (command) {
    case BlockCommand::Indent:
        return LineEdit{0, 0, u"\t"};
    case BlockCommand::Outdent: {
        if (!line.empty() && line[0] == u'\t')
            return LineEdit{0, 1, {}};
        int blanks = 0;
        // The limit turns a negative tab size into 0 and stops at the line's end. Five leading
        // blanks with a tab size of 4 lose four; with 0 nothing is removed.
        const int limit = std::min(std::max(tabSize, 0), int(line.size()));
        while (blanks < limit && line[size_t(blanks)] == u' ')
            ++blanks;
        if (blanks == 0)
            return std::nullopt;
        return LineEdit{0, blanks, {}};
    }
    case BlockCommand::Comment:
        if (token.empty())
            return std::nullopt;
        return LineEdit{0, 0, std::u16string(token)};
    case BlockCommand::Uncomment: {
        if (token.empty())
            return std::nullopt;
        if (line.substr(0, std::min(line.size(), token.size())) == token)
            return LineEdit{0, int(token.size()), {}};
        const size_t text = line.find_first_not_of(u" \t");
        if (text == std::u16string_view::npos || line.substr(text, token.size()) != token)
            return std::nullopt;
        // The search lands on text itself, since only blanks and TABs stand before it and the
        // matched token starts with neither. "  //x" with "//" removes 2 characters at 2.
        return LineEdit{int(line.find(token)), int(token.size()), {}};
    }
    }
    return std::nullopt;
}

int FindForward(std::u16string_view text, std::u16string_view needle, int from, FindOptions o)
{
    if (needle.empty())
        return -1;
    // The length is added to at rather than subtracted from an unsigned size, so a needle longer
    // than the text ends the loop at once instead of wrapping.
    for (int at = std::max(from, 0); at + int(needle.size()) <= int(text.size()); ++at)
        if (MatchAt(text, at, needle, o))
            return at;
    return -1;
}

int FindBackward(std::u16string_view text, std::u16string_view needle, int lastStart, FindOptions o)
{
    if (needle.empty())
        return -1;
    // lastStart is where a match may begin, not where it ends; to go on from a match at p, pass p
    // - 1. A needle longer than the text makes the first position negative and gives -1.
    for (int at = std::min(lastStart, int(text.size()) - int(needle.size())); at >= 0; --at)
        if (MatchAt(text, at, needle, o))
            return at;
    return -1;
}

bool SelectionMatches(std::u16string_view selected, std::u16string_view needle, FindOptions o)
{
    // wholeWord plays no part, because the selected text alone does not show its neighbours.
    return !needle.empty() && selected.size() == needle.size() &&
           EqualAt(selected, 0, needle, o.matchCase);
}

std::vector<int> MatchesInRange(std::u16string_view text, std::u16string_view needle, int begin,
                                int end, FindOptions o)
{
    std::vector<int> starts;
    end = std::min(end, int(text.size()));
    int at = std::max(begin, 0);
    // The search sees the whole text, so whole-word tests also look beyond the range. Starts only
    // rise and the length is fixed, so the first match crossing end finishes the pass. "aaaa" with
    // "aa" gives 0 and 2.
    while ((at = FindForward(text, needle, at, o)) >= 0 && at + int(needle.size()) <= end) {
        starts.push_back(at);
        at += int(needle.size());
    }
    return starts;
}

std::u16string ReplaceMatches(std::u16string_view text, const std::vector<int> &starts,
                              int needleLength, std::u16string_view replacement)
{
    std::u16string out;
    size_t copied = 0;
    // The starts must rise without overlapping, or the unsigned subtraction wraps. "abcabc" with
    // starts 0 and 3, length 1 and "X" copies "", X, "bc", X and the tail "bc", giving "XbcXbc".
    for (int start : starts) {
        out += text.substr(copied, size_t(start) - copied);
        out += replacement;
        copied = size_t(start + needleLength);
    }
    out += text.substr(std::min(copied, text.size()));
    return out;
}

bool IsValidUtf8(std::string_view bytes)
{
    size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        int extra;
        uint32_t min;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, min = 0x10000;
        } else {
            return false;
        }
        // A sequence cut off by the end of the bytes is refused before its continuation bytes are
        // read.
        if (i + size_t(extra) >= bytes.size())
            return false;
        // The shift leaves 5, 4 or 3 payload bits for 1, 2 or 3 continuation bytes. E2 82 AC
        // starts with 2, becomes 0x82, then 0x20AC.
        uint32_t cp = c & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            const auto t = static_cast<unsigned char>(bytes[i + size_t(k)]);
            if ((t & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (t & 0x3F);
        }
        // min rejects overlong forms, such as C0 80 for 0; the other tests reject surrogates and
        // values beyond the Unicode range.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += size_t(extra) + 1;
    }
    return true;
}

bool HasCrLf(std::string_view bytes)
{
    // One pair anywhere is enough, even when other lines end in a lone "\n".
    return bytes.find("\r\n") != std::string_view::npos;
}

int DigitCount(int lineCount)
{
    int digits = 1;
    for (int n = lineCount; n >= 10; n /= 10)
        ++digits;
    return digits;
}

std::string GutterNumber(int line, int digits)
{
    char text[32];
    std::snprintf(text, sizeof text, "%0*d", digits, line + 1);
    return text;
}

int TextLeft(int digitPx, int digits, bool showLineNumbers, int gap)
{
    return showLineNumbers ? digitPx * digits + gap + 4 : gap;
}

int TabStopAfter(int origin, int x, int tabPx)
{
    if (tabPx <= 0)
        return x;
    // Adding 1 gives a TAB width even when x is already on a stop: with origin 10 and 40 pixels
    // per TAB, x 49 goes to 50 and x 50 goes to 90.
    const int stops = (x - origin) / tabPx + 1;
    return origin + stops * tabPx;
}

bool IsPointInSelection(const SelectionPoints &sel, int x, int y, bool leftEdge, int blankPx)
{
    if (sel.start == sel.end)
        return false;
    // Moving into the cell settles edges that fall on the selection's border. For a selection from
    // 10 to 20 and a blank of 4, the cell starting at 20 is tested at 22 and stays outside.
    const int xs = leftEdge ? x + blankPx / 2 : x - blankPx / 2;
    if (sel.start.y != sel.end.y) {
        if (y == sel.start.y)
            return xs >= sel.start.x;
        if (y == sel.end.y)
            return xs < sel.end.x;
        return y > sel.start.y && y < sel.end.y;
    }
    return y == sel.start.y && sel.start.x <= xs && xs <= sel.end.x;
}

bool IsSelectionInside(const SelectionPoints &sel, int x, int width, int y)
{
    if (sel.start == sel.end || sel.start.y != sel.end.y)
        return false;
    return sel.start.y == y && sel.start.x > x && sel.end.x < x + width;
}

Rgb InverseColor(Rgb colour)
{
    // The mask clears the top byte that the complement sets, so 0x000000FF becomes 0x00FFFF00.
    return (~colour) & 0x00FFFFFFu;
}

std::vector<Point> TabMarkerPixels(int x, int top, int bottom)
{
    const int mid = (bottom - top) / 2 + top;
    std::vector<Point> pixels;
    // Each ">" closes in from rows mid - 3 and mid + 1 to its tip on mid - 1, so at k = 2 the tip
    // is listed twice.
    for (int k = 0; k < 3; ++k) {
        pixels.push_back({x + 1 + k, mid - 3 + k});
        pixels.push_back({x + 4 + k, mid - 3 + k});
        pixels.push_back({x + 1 + k, mid + 1 - k});
        pixels.push_back({x + 4 + k, mid + 1 - k});
    }
    return pixels;
}

std::vector<Point> ReturnMarkPixels(bool hardBreak, int x0, int top, int bottom)
{
    const int h = bottom - top;
    std::vector<Point> pixels;
    if (!hardBreak) {
        const int y = h / 2 + top;
        for (int x = x0 + 2; x <= x0 + 7; ++x)
            pixels.push_back({x, y});
        for (int d = 1; d <= 3; ++d) {
            pixels.push_back({x0 + 8 - d, y - d});
            pixels.push_back({x0 + 8 - d, y + d});
        }
        return pixels;
    }
    // The quarter height is kept free at the bottom. A row from 0 to 16 has q = 4 and b = 12, so
    // the shaft runs from 6 to 12 and the six tips rise beside it from row 11 to row 9.
    const int q = h / 4;
    const int b = bottom - q;
    for (int y = top + q + 2; y <= b; ++y)
        pixels.push_back({x0 + 5, y});
    const Point tips[] = {{x0 + 2, b - 3}, {x0 + 3, b - 2}, {x0 + 4, b - 1},
                          {x0 + 6, b - 1}, {x0 + 7, b - 2}, {x0 + 8, b - 3}};
    pixels.insert(pixels.end(), std::begin(tips), std::end(tips));
    return pixels;
}

} // namespace editor
