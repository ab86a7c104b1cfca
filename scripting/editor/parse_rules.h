#pragma once
// The syntax engine's configuration: the table of languages (ids 0..37, every other id is plain
// text), the parse rules of one language (comment, string and character delimiters, extra word
// characters, case and escape flags) with their overrides from the profile, and the keyword lists
// of an editor view.
//
// Each editor view owns one ParseRuleSet and its two KeywordLists, so closing or re-languaging
// one view never changes how another view colours. Texts are UTF-8 bytes; delimiters and word
// characters are compared byte by byte. Not thread-safe: a rule set is used by its view's thread.

#include "scripting/editor/profile_reader.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

using LanguageId = int;

inline constexpr LanguageId kLanguageScript = 18;    // the script language ("_RUVI")
inline constexpr LanguageId kLanguageShell = 37;     // the command-shell language
inline constexpr LanguageId kLanguagePlainText = 38; // any id outside 0..37 behaves like it
inline constexpr LanguageId kLanguageCount = 38;

// Keyword texts in ascending byte order once sorted; duplicates are kept.
using KeywordList = std::vector<std::string>;

// The profile suffix of a language ("_CPP", "_RUVI"), "Plain text" for any id outside 0..37.
std::string_view LanguageSuffix(LanguageId id);
// The display name of a language ("C++"), empty for any id outside 0..37.
std::string_view LanguageDisplayName(LanguageId id);
// The id whose display name equals name exactly (case-sensitive), 38 when none does.
LanguageId LanguageIdFromName(std::string_view name);

class ParseRuleSet
{
public:
    // The language that ParseLine and IsNumberWord work in; initially 0.
    void SetCurrentLanguage(LanguageId id) { m_language = id; }
    LanguageId CurrentLanguage() const { return m_language; }

    // Rebuilds the rules of id: the built-in row overridden by the profile section
    // "verOrar__ParseRule" + suffix. Overrides are trimmed of blanks and tabs; an override that
    // trims to nothing switches that delimiter off. Ids outside 0..37 leave no rules at all.
    void LoadParseRules(LanguageId id, const ProfileReader &profile);
    // Releases the ten delimiter texts; counts, flags, word characters and language stay.
    void FreeParseRules();

    // 1: keywords match case-sensitively; 0: case-insensitively.
    int CaseFlag() const { return m_case; }
    // 1: a backslash escapes the next byte inside strings and character literals.
    int EscapeFlag() const { return m_escape; }
    const std::string &ExtraWordChars() const { return m_wordChars; }
    bool IsWordChar(unsigned char c) const { return m_wordTable[c]; }

    // The delimiter slots. A count is the number of the highest filled slot, so a count of 2
    // may still hold an empty slot 0; empty slots are never matched.
    struct Slots
    {
        std::array<std::string, 2> text;
        int count = 0;
    };
    const Slots &LineComments() const { return m_lineComment; }
    const Slots &BlockOpeners() const { return m_blockOpen; }
    const Slots &BlockClosers() const { return m_blockClose; }
    const Slots &StringOpener() const { return m_stringOpen; }
    const Slots &StringCloser() const { return m_stringClose; }
    const Slots &CharOpener() const { return m_charOpen; }
    const Slots &CharCloser() const { return m_charClose; }

private:
    void SetWordChars(std::string chars);

    LanguageId m_language = 0;
    int m_case = 0;
    int m_escape = 0;
    std::string m_wordChars;
    std::array<bool, 256> m_wordTable = DefaultWordTable();
    Slots m_lineComment, m_blockOpen, m_blockClose;
    Slots m_stringOpen, m_stringClose, m_charOpen, m_charClose;

    static std::array<bool, 256> DefaultWordTable();
};

// Loads the rules of id into rules, then rebuilds list1 (section "Keywords", entry the suffix)
// and, for the script language only, list2 (section "KeywordsLan", entry "_RUVI"), each from the
// built-in text unless the profile holds one. AML (1) and ids outside 0..37 get empty lists and
// read no keyword text. With the case flag 0 both texts are lower-cased before splitting.
void LoadKeywords(ParseRuleSet &rules, KeywordList &list1, KeywordList &list2, LanguageId id,
                  const ProfileReader &profile);
// Splits a keyword text: its first character is skipped, then every entry runs up to the next
// comma; text after the last comma is ignored. Entries are not trimmed.
KeywordList SplitKeywordText(std::string_view text);
// Sorts in ascending byte order, duplicates kept.
void SortKeywords(KeywordList &list);
// Binary search of a sorted list, byte-exact with the case flag 1, else with ASCII upper case
// folded to lower case on both sides.
bool IsKeyword(const ParseRuleSet &rules, const KeywordList &list, std::string_view word);

// The line-comment delimiter of a language for the editor's comment commands: the trimmed
// "LineCommentStr0" of its rule section (default its built-in first line comment), else the
// trimmed "LineCommentStr1" (default empty). Empty for ids outside 0..37, without reading.
std::string GetLineCommentToken(LanguageId id, const ProfileReader &profile);
