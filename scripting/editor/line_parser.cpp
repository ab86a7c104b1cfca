/*
 * Scans a line byte by byte and turns it into colour blocks, each marking where a colour begins,
 * while a set of state flags records what is still open. The state returned for one line is the
 * input for the next, so lines must be parsed in order for strings, comments and tags that span
 * them. ParseLine handles ordinary languages and passes the markup ones to ParseMarkupLine. Both
 * recognise a delimiter at its last byte and count back to its first, and both write through
 * BlockSink, which does nothing without a list, so a caller can ask for the state alone.
 */
#include "scripting/editor/line_parser.h"

namespace {

// No word can start at npos, so it marks that no word is being collected.
constexpr size_t kNoWord = std::string_view::npos;

// The block list of one call; appends keep the positions from going back.
class BlockSink
{
public:
    // The list stays the caller's; the sink only keeps the pointer, and null turns its calls into
    // no-ops.
    explicit BlockSink(ColourBlocks *blocks) : m_blocks(blocks) {}

    void Append(size_t position, ColourClass colour)
    {
        if (!m_blocks)
            return;
        const auto p = static_cast<int32_t>(position);
        // A position behind the last block is dropped, while an equal one is kept, so a word's
        // block may follow the run's block at the same place and leave that one without width.
        // Callers must therefore append from left to right.
        if (m_blocks->empty() || m_blocks->back().position <= p)
            m_blocks->push_back({p, colour});
    }
    void RemoveLast()
    {
        if (m_blocks && !m_blocks->empty())
            m_blocks->pop_back();
    }

private:
    ColourBlocks *m_blocks;
};

// Whether delimiter is not empty and ends at byte i of line.
bool EndsAt(const std::string &delimiter, std::string_view line, size_t i)
{
    // The second test stops a delimiter that would begin before the line. Comparing the last byte
    // first then rejects most positions without a full compare.
    const size_t len = delimiter.size();
    if (len == 0 || len - 1 > i)
        return false;
    if (line[i] != delimiter[len - 1])
        return false;
    return line.compare(i + 1 - len, len, delimiter) == 0;
}

// The first filled slot whose delimiter ends at i, or null.
const std::string *SlotEndingAt(const ParseRuleSet::Slots &slots, std::string_view line, size_t i)
{
    // Slot order matters when several delimiters end at the same byte, since the first one wins
    // and its length decides where the block begins. The pointer refers into the rule set.
    for (int k = 0; k < slots.count; ++k) {
        if (EndsAt(slots.text[k], line, i))
            return &slots.text[k];
    }
    return nullptr;
}

// The number of bytes of the non-ASCII character at i: a lead byte with the continuation bytes
// that follow it (at most its sequence length, never past the line); a stray byte alone.
size_t MultiByteLength(std::string_view line, size_t i)
{
    const auto lead = static_cast<unsigned char>(line[i]);
    size_t continuation = 0;
    if (lead >= 0xC0 && lead <= 0xDF)
        continuation = 1;
    else if (lead >= 0xE0 && lead <= 0xEF)
        continuation = 2;
    else if (lead >= 0xF0 && lead <= 0xF7)
        continuation = 3;
    // Starting from 1 guarantees that the scan moves on even at a stray byte. E2 82 at the end of
    // a line gives 2, because the missing third byte is not counted.
    size_t len = 1;
    while (continuation > 0 && i + len < line.size() &&
           (static_cast<unsigned char>(line[i + len]) & 0xC0) == 0x80) {
        ++len;
        --continuation;
    }
    return len;
}

// A string, character or block-comment opener ending at a position: the state flag it sets, the
// colour of its block and its length. flag 0: none.
struct Opening
{
    LineState flag = 0;
    ColourClass colour = ColourClass::Normal;
    size_t length = 0;
};

// The first opener that ends at i, tried in the order string, character, block comment.
Opening OpeningEndingAt(const ParseRuleSet &rules, std::string_view line, size_t i)
{
    if (const std::string *d = SlotEndingAt(rules.StringOpener(), line, i))
        return {LS_STRING, ColourClass::String, d->size()};
    if (const std::string *d = SlotEndingAt(rules.CharOpener(), line, i))
        return {LS_CHAR, ColourClass::Char, d->size()};
    if (const std::string *d = SlotEndingAt(rules.BlockOpeners(), line, i))
        return {LS_BLOCK_COMMENT, ColourClass::Comment, d->size()};
    return {};
}

// The colour of the run that starts again after a block or word: Comment when the state holds
// one of commentFlags, else String when it holds one of stringFlags, else Normal.
ColourClass RunColour(LineState state, LineState commentFlags, LineState stringFlags)
{
    // Comment wins when flags of both groups are set. The callers choose the groups, which is how
    // script content in markup gets the string colour.
    if (state & commentFlags)
        return ColourClass::Comment;
    if (state & stringFlags)
        return ColourClass::String;
    return ColourClass::Normal;
}

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool AllHexFrom(std::string_view word, size_t from)
{
    // An empty tail counts as hexadecimal, so the callers' length checks decide whether a bare
    // prefix passes.
    for (size_t k = from; k < word.size(); ++k) {
        if (!IsHexDigit(word[k]))
            return false;
    }
    return true;
}

bool EqualsScript(std::string_view word)
{
    constexpr std::string_view kScript = "script";
    if (word.size() != kScript.size())
        return false;
    for (size_t k = 0; k < kScript.size(); ++k) {
        // Only the tested word is folded, as the constant is already lower case; "SCRIPT" and
        // "Script" match too.
        char c = word[k];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != kScript[k])
            return false;
    }
    return true;
}

bool IsMarkupLanguage(LanguageId id)
{
    // Must cover the languages that need tag scanning, as ParseLine branches on this alone.
    return id == 14 || id == 36;
}

ColourClass ClassifyWord(const ParseRuleSet &rules, const KeywordList &list1,
                         const KeywordList &list2, std::string_view word)
{
    // The order settles a word found in both lists: the first list wins. ParamSentence means that
    // nothing matched, and ParseLine relies on that for the last word of a line.
    if (IsKeyword(rules, list1, word))
        return ColourClass::Syntax;
    if (IsKeyword(rules, list2, word))
        return ColourClass::SyntaxLan;
    if (IsNumberWord(rules, word))
        return ColourClass::Number;
    return ColourClass::ParamSentence;
}

} // namespace

bool IsNumberWord(const ParseRuleSet &rules, std::string_view word)
{
    const LanguageId language = rules.CurrentLanguage();
    if (language < 0 || language >= kLanguageCount)
        return false;
    const size_t n = word.size();
    // A recognised prefix decides the result at once: for language 18 "0x1F" is a number, and
    // "0x1G" is not and gets no decimal try. Words without the prefix go on to the decimal test.
    switch (language) {
    case 3:
        if (n >= 3 && word[0] == '&' && (word[1] == 'H' || word[1] == 'O'))
            return AllHexFrom(word, 2);
        break;
    case 8:
    case 18:
        if (n >= 3 && word[0] == '0' && word[1] == 'x')
            return AllHexFrom(word, 2);
        break;
    case 14:
        if (n >= 3 && word[0] == '#')
            return AllHexFrom(word, 1);
        break;
    case 23:
        if (n >= 1 && word[0] == '$')
            return AllHexFrom(word, 1);
        break;
    default:
        break;
    }
    // A digit must come first; after it only the character set is checked, not the order, so
    // "1e+5" and "1.2.3" both pass.
    if (n == 0 || word[0] < '0' || word[0] > '9')
        return false;
    for (size_t k = 1; k < n; ++k) {
        const char c = word[k];
        if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E'))
            return false;
    }
    return true;
}

LineState ParseLine(const ParseRuleSet &rules, const KeywordList &list1, const KeywordList &list2,
                    LineState state, std::string_view line, ColourBlocks *blocks)
{
    if (IsMarkupLanguage(rules.CurrentLanguage()))
        return ParseMarkupLine(rules, list1, state, line, blocks);
    if (line.empty())
        return state;

    BlockSink out(blocks);
    const size_t n = line.size();
    size_t i = 0;
    size_t wordStart = kNoWord;
    // True at the start so that a non-empty line gets a block at 0 in the colour of the state it
    // inherits.
    bool redefine = true;
    // Set when a word has ended: i has by then passed the byte that ended it, yet the new run has
    // to begin on that byte.
    bool stepBack = false;
    bool escaped = false;
    const bool escapes = rules.EscapeFlag() != 0;

    for (;;) {
        if (redefine) {
            // With "if" in the first list, blanks outside words and digits inside them, "if 12"
            // gives Normal at 0, Syntax at 0, Normal at 2 and Number at 3.
            out.Append(stepBack ? i - 1 : i,
                       RunColour(state, LS_LINE_COMMENT | LS_BLOCK_COMMENT, LS_STRING));
            redefine = false;
            stepBack = false;
        }
        // Tested after the run block is written, so a closer on the last byte still yields a block
        // at n.
        if (i >= n)
            break;
        const auto c = static_cast<unsigned char>(line[i]);
        if (c >= 0x80) {
            // The whole character is skipped before any delimiter or word test. It neither starts
            // nor ends a word, so "aéb" is collected as one word.
            i += MultiByteLength(line, i);
            continue;
        }
        // Reached only when the flag was already set on entry, because a comment found in this
        // line leaves the loop at once. Passing the returned state on unchanged therefore makes
        // the next line a comment too.
        if (state & LS_LINE_COMMENT) {
            out.Append(i, ColourClass::Comment);
            break;
        }
        if (state & (LS_STRING | LS_CHAR)) {
            // escaped tells whether an unpaired backslash stands just before or at this byte. In
            // \" it is set by the backslash and keeps the quote from closing; in \\" the second
            // backslash clears it again, so the quote closes.
            if (escapes && i > 0) {
                if (line[i - 1] == '\\') {
                    if (c == '\\')
                        escaped = !escaped;
                } else {
                    escaped = c == '\\';
                }
            }
            const bool inString = (state & LS_STRING) != 0;
            const auto &closer = inString ? rules.StringCloser() : rules.CharCloser();
            // The run restarts only on the next pass, at the byte after the closer, so the closing
            // delimiter keeps the colour of what it closes.
            if (!escaped && SlotEndingAt(closer, line, i)) {
                state &= inString ? ~LS_STRING : ~LS_CHAR;
                redefine = true;
            }
            ++i;
            continue;
        }
        if (state & LS_BLOCK_COMMENT) {
            if (SlotEndingAt(rules.BlockClosers(), line, i)) {
                state &= ~LS_BLOCK_COMMENT;
                redefine = true;
            }
            ++i;
            continue;
        }
        // Line comments are tried before the other openers, so they win when both end on the same
        // byte.
        if (const std::string *d = SlotEndingAt(rules.LineComments(), line, i)) {
            out.Append(i + 1 - d->size(), ColourClass::Comment);
            state |= LS_LINE_COMMENT;
            break;
        }
        if (const Opening open = OpeningEndingAt(rules, line, i); open.flag) {
            // Counts back to the delimiter's first byte: a two-byte opener ending at 6 starts its
            // block at 5.
            out.Append(i + 1 - open.length, open.colour);
            state |= open.flag;
            // After a block-comment opener longer than a byte, a two-byte step keeps "/*/" from
            // closing on its own slash.
            if (open.flag != LS_BLOCK_COMMENT || open.length == 1) {
                ++i;
            } else if (i + 1 >= n) {
                // The opener ends the line, so there is nothing left to step over; the flag in
                // state carries the comment into the next line.
                i = n;
                break;
            } else {
                i += 2;
            }
            continue;
        }
        if (rules.IsWordChar(c)) {
            if (wordStart == kNoWord)
                wordStart = i;
            ++i;
            continue;
        }
        // The first byte outside the word settles it, as only now is its full length known. The
        // block is placed back at wordStart, and the byte itself returns to the surrounding run.
        if (wordStart != kNoWord) {
            out.Append(wordStart,
                       ClassifyWord(rules, list1, list2, line.substr(wordStart, i - wordStart)));
            wordStart = kNoWord;
            redefine = true;
            stepBack = true;
        }
        ++i;
    }

    // A word that runs to where the scan stopped is coloured only when it is a keyword or number.
    if (wordStart != kNoWord) {
        const size_t end = i < n ? i : n;
        const ColourClass colour =
            ClassifyWord(rules, list1, list2, line.substr(wordStart, end - wordStart));
        // ParamSentence is left out here, so an ordinary last word keeps the colour of the run it
        // stands in.
        if (colour != ColourClass::ParamSentence)
            out.Append(wordStart, colour);
    }
    return state;
}

LineState ParseMarkupLine(const ParseRuleSet &rules, const KeywordList &list1, LineState state,
                          std::string_view line, ColourBlocks *blocks)
{
    const auto &openers = rules.BlockOpeners();
    const bool hasOpener = (openers.count > 0 && !openers.text[0].empty()) ||
                           (openers.count > 1 && !openers.text[1].empty());
    if (!hasOpener && !blocks)
        return state;
    if (line.empty())
        return state;

    BlockSink out(blocks);
    const size_t n = line.size();
    size_t i = 0;
    size_t wordStart = kNoWord;
    bool redefine = true;
    bool stepBack = false;
    // Gives a zero byte for places before the line's start, so the tests for "<", "/" and "=" just
    // fail there.
    auto byteBefore = [&](size_t pos, size_t back) {
        return pos >= back ? line[pos - back] : '\0';
    };
    // The word "script" after "<" opens a script block; after "</" it ends one and its "</" gets
    // the closing colour.
    auto switchScript = [&](std::string_view word, size_t start, ColourClass closing) {
        if (!EqualsScript(word))
            return;
        if (byteBefore(start, 1) == '<') {
            state |= LS_SCRIPT;
        } else if (byteBefore(start, 2) == '<' && byteBefore(start, 1) == '/') {
            state &= ~LS_SCRIPT;
            out.Append(start - 2, closing);
        }
    };

    for (;;) {
        if (redefine) {
            // Script counts as a string here, so a line that begins inside a script block starts
            // in the string colour.
            out.Append(stepBack ? i - 1 : i,
                       RunColour(state, LS_BLOCK_COMMENT, LS_STRING | LS_SCRIPT));
            redefine = false;
            stepBack = false;
        }
        if (i >= n)
            break;
        const auto c = static_cast<unsigned char>(line[i]);
        if (c >= 0x80) {
            i += MultiByteLength(line, i);
            continue;
        }
        // Script content is one run up to its closing tag.
        if ((state & LS_SCRIPT) && !(state & LS_IN_TAG)) {
            // Eight bytes are needed, "</" and the six letters, hence i + 7 must exist; a closing
            // tag split over two lines is not seen. On a match control falls through, so the "<"
            // opens a tag as usual. The LS_IN_TAG condition above lets the attributes of the
            // opening tag itself be scanned as markup.
            if (i + 7 < n && c == '<' && line[i + 1] == '/' &&
                EqualsScript(line.substr(i + 2, 6))) {
                state &= ~LS_SCRIPT;
            } else {
                ++i;
                continue;
            }
        }
        if (c == '<') {
            state |= LS_IN_TAG;
            out.Append(i, ColourClass::Syntax);
        }
        if (state & LS_IN_TAG) {
            // While a quoted value or comment is open, only its own closer is looked for. The
            // early continue keeps a ">" inside a quoted value, as in title="x>y", from ending the
            // tag.
            if (state & (LS_STRING | LS_CHAR | LS_BLOCK_COMMENT)) {
                if ((state & LS_STRING) && SlotEndingAt(rules.StringCloser(), line, i)) {
                    state &= ~LS_STRING;
                    redefine = true;
                } else if ((state & LS_CHAR) && !(state & LS_STRING) &&
                           SlotEndingAt(rules.CharCloser(), line, i)) {
                    state &= ~LS_CHAR;
                    redefine = true;
                } else if ((state & LS_BLOCK_COMMENT) && !(state & (LS_STRING | LS_CHAR)) &&
                           SlotEndingAt(rules.BlockClosers(), line, i)) {
                    state &= ~LS_BLOCK_COMMENT;
                    redefine = true;
                }
                ++i;
                continue;
            }
            if (const Opening open = OpeningEndingAt(rules, line, i); open.flag) {
                // A comment takes the place of the tag block its "<" began.
                if (open.flag == LS_BLOCK_COMMENT)
                    out.RemoveLast();
                out.Append(i + 1 - open.length, open.colour);
                state |= open.flag;
                ++i;
                continue;
            }
            // Words are collected only inside a tag; text between tags stays in its run.
            if (rules.IsWordChar(c)) {
                if (wordStart == kNoWord)
                    wordStart = i;
            } else if (wordStart != kNoWord) {
                const std::string_view word = line.substr(wordStart, i - wordStart);
                if (IsNumberWord(rules, word)) {
                    out.Append(wordStart, ColourClass::Number);
                } else {
                    // Has to run before the word's own block is appended: its block for "</" lies
                    // two bytes earlier and the sink would drop it afterwards.
                    switchScript(word, wordStart, ColourClass::Syntax);
                    // In width=50 align=left, with "=" outside words, the names get Syntax, 50 was
                    // already taken as a number, and left is Normal as an unquoted value.
                    out.Append(wordStart, byteBefore(wordStart, 1) == '=' ? ColourClass::Normal
                                                                          : ColourClass::Syntax);
                }
                wordStart = kNoWord;
                redefine = true;
                stepBack = true;
            }
        }
        if (c == '>') {
            state &= ~LS_IN_TAG;
            // The blocks for ">" and what follows are written right here, so the new run requested
            // by a word ending at this byte is cancelled.
            redefine = false;
            out.Append(i, ColourClass::Syntax);
            if (state & LS_SCRIPT)
                out.Append(i + 1, ColourClass::String);
            else if (i > 1 && line[i - 1] == '-' && line[i - 2] == '-')
                out.Append(i, ColourClass::Comment);
            else
                out.Append(i + 1, ColourClass::Normal);
        }
        ++i;
    }

    // LS_IN_TAG stays in the returned state, so a tag may go on in the next line. A word cut off
    // by the line's end is coloured only as a keyword of the first list or as a number.
    if ((state & LS_IN_TAG) && wordStart != kNoWord) {
        const size_t end = i < n ? i : n;
        const std::string_view word = line.substr(wordStart, end - wordStart);
        if (IsKeyword(rules, list1, word)) {
            // Takes the slash into the block: "</table" at the end of a line has its word at 2 and
            // its block at 1.
            out.Append(byteBefore(wordStart, 1) == '/' ? wordStart - 1 : wordStart,
                       ColourClass::Syntax);
            switchScript(word, wordStart, ColourClass::Normal);
        } else if (IsNumberWord(rules, word)) {
            out.Append(wordStart, ColourClass::Number);
        }
    }
    return state;
}
