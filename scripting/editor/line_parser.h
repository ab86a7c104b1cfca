#pragma once
// The line parser of the syntax engine: splits one line into colour blocks with the rules,
// current language and keyword lists of a view, and returns the line state at its end.
//
// Positions are byte offsets into the UTF-8 line. A multi-byte UTF-8 character is skipped whole:
// it neither starts nor ends a word (a word around it stays one word) and holds no delimiter.
// Any byte sequence parses; nothing fails. The view hands each line with one blank appended and
// starts the next line with the returned state, reduced to LS_BLOCK_COMMENT across a hard line
// break except in the markup languages (14, 36), whose whole state carries over.

#include "scripting/editor/parse_rules.h"

#include <cstdint>
#include <string_view>
#include <vector>

using LineState = int;

inline constexpr LineState LS_LINE_COMMENT = 0x02;  // the rest of the line is a comment
inline constexpr LineState LS_BLOCK_COMMENT = 0x04; // inside a block comment
inline constexpr LineState LS_STRING = 0x10;        // inside a string
inline constexpr LineState LS_CHAR = 0x20;          // inside a character literal
inline constexpr LineState LS_SCRIPT = 0x40;        // markup: inside a script block
inline constexpr LineState LS_IN_TAG = 0x80;        // markup: inside a tag
inline constexpr LineState kLineStateFlags =
    LS_LINE_COMMENT | LS_BLOCK_COMMENT | LS_STRING | LS_CHAR | LS_SCRIPT | LS_IN_TAG;

// The colour of a run of text, named after the view's colour keys.
enum class ColourClass : uint8_t {
    Comment = 0,
    Syntax = 1,    // keyword list 1, markup tags
    SyntaxLan = 2, // keyword list 2
    Normal = 3,
    Number = 4,
    ParamSentence = 5, // any other word
    String = 6,        // also markup script blocks
    Char = 7,
};

// A colour from a byte position up to the next block's position (the last one to the end of the
// line). Positions never decrease within a line; of blocks at one position the last colours.
struct ColourBlock
{
    int32_t position;
    ColourClass colour;
    bool operator==(const ColourBlock &) const = default;
};

using ColourBlocks = std::vector<ColourBlock>;

// Appends the blocks of line to *blocks (when not null) and returns the state at the line's end.
// A block whose position lies before the last block already in *blocks is dropped, so the
// caller passes an empty (or reused and cleared) vector per line. Markup languages (14, 36) are
// handed to ParseMarkupLine with list1.
LineState ParseLine(const ParseRuleSet &rules, const KeywordList &list1, const KeywordList &list2,
                    LineState state, std::string_view line, ColourBlocks *blocks);
// The parser of the markup languages: tags, attribute strings, comments and script blocks.
LineState ParseMarkupLine(const ParseRuleSet &rules, const KeywordList &list1, LineState state,
                          std::string_view line, ColourBlocks *blocks);
// Whether word is a number in the current language of rules (hexadecimal prefixes of Basic,
// C++, the script language, HTML and Object Pascal; otherwise the decimal form).
bool IsNumberWord(const ParseRuleSet &rules, std::string_view word);
