/*
 * Turns a built-in table of languages, overridden by the profile, into the delimiters, word
 * characters, flags and keyword lists that one view colours with. LoadKeywords drives a language
 * change: it loads the rules first, because their case flag decides whether the keyword texts are
 * folded, then splits and sorts the texts. IsKeyword is a binary search that depends on both
 * steps, so the rule set and the lists passed to it must come from the same load. The remaining
 * functions are lookups in the table.
 */
#include "scripting/editor/parse_rules.h"

#include "scripting/editor/builtin_keywords.h"

#include <algorithm>
#include <cstddef>

namespace {

// One row of the language table: the built-in rules of a language.
struct LanguageRow
{
    const char *suffix;
    const char *name;
    // Default for the profile's "g_bCase"; 1 makes keyword matching exact.
    int caseFlag;
    const char *wordChars;
    const char *lineComment[2];
    // An opener and the closer at the same index form a pair, as in Object Pascal, where "{" goes
    // with "}" and "(*" with "*)". An empty string leaves its slot unfilled.
    const char *blockOpen[2];
    const char *blockClose[2];
    const char *stringOpen;
    const char *stringClose;
    const char *charOpen;
    const char *charClose;
};

// clang-format off
constexpr LanguageRow kLanguages[kLanguageCount] = {
    {"_ADA", "Ada", 0, "", {"--", ""}, {"", ""}, {"", ""}, "", "", "", ""},
    {"_AML", "AML", 0, "&", {"/*", ""}, {"", ""}, {"", ""}, "%", "%", "[", "]"},
    {"_ASM", "ASM", 0, "", {";", ""}, {"[", ""}, {"]", ""}, "", "", "", ""},
    {"_BASIC", "Basic", 0, "&#", {"'", "rem"}, {"", ""}, {"", ""}, "\"", "\"", "", ""},
    {"_BATCH", "BAT", 0, "", {"rem", ""}, {"", ""}, {"", ""}, "", "", "", ""},
    {"_BLUE", "Blue", 0, "", {"--", "=="}, {"\"", ""}, {"\"", ""}, "", "", "", ""},
    {"_CLIPPER", "Clipper", 0, ".", {"&&", "//"}, {"/*", ""}, {"*/", ""}, "", "", "", ""},
    {"_COBOL", "COBOL", 0, "-", {"*>", ""}, {"", ""}, {"", ""}, "", "", "", ""},
    {"_CPP", "C++", 1, "#", {"//", ""}, {"/*", ""}, {"*/", ""}, "\"", "\"", "'", "'"},
    {"_CSHAPE", "C#", 1, "#", {"//", ""}, {"/*", ""}, {"*/", ""}, "\"", "\"", "'", "'"},
    {"_DATAFLEX", "Dataflex", 0, "$", {"//", ""}, {"", ""}, {"", ""}, "", "", "", ""},
    {"_EIFFEL", "Eiffel", 0, "", {"--", ""}, {"", ""}, {"", ""}, "", "", "", ""},
    {"_FORTRAN", "FORTRAN", 0, ".", {"!", ""}, {"", ""}, {"", ""}, "", "", "", ""},
    {"_HLBL", "HLBL", 0, "#", {"", ""}, {"{", "/*"}, {"}", "*/"}, "[", "]", "$$", "$$"},
    {"_HTML", "HTML", 0, "-#", {"", ""}, {"<!--", ""}, {"-->", ""}, "\"", "\"", "'", "'"},
    {"_INI", "INI", 0, "", {";", ""}, {"", ""}, {"", ""}, "[", "]", "", ""},
    {"_JAVA", "Java", 0, "", {"//", ""}, {"/*", ""}, {"*/", ""}, "", "", "", ""},
    {"_JS", "Javascript", 1, "#", {"//", ""}, {"/*", ""}, {"*/", ""}, "\"", "\"", "'", "'"},
    {"_RUVI", "ZEVivadazezo", 1, "#", {"//", ""}, {"/*", ""}, {"*/", ""}, "\"", "\"", "'", "'"},
    {"_JSP", "JSP", 0, "", {"//", ""}, {"/*", ""}, {"*/", ""}, "", "", "", ""},
    {"_LIMBO", "LIMBO", 0, "", {"#", ""}, {"", ""}, {"", ""}, "", "", "", ""},
    {"_LISP", "LISP", 0, "", {";", ""}, {"", ""}, {"", ""}, "", "", "", ""},
    {"_MODULA2", "Modula2", 0, "", {"", ""}, {"(*", ""}, {"*)", ""}, "", "", "", ""},
    {"_OBJECTPASCAL", "Object Pascal", 0, "$", {"//", ""}, {"{", "(*"}, {"}", "*)"}, "'", "'", "[", "]"},
    {"_PARADOX", "Paradox", 0, "", {";", ""}, {"{", ""}, {"}", ""}, "", "", "", ""},
    {"_PERL", "Perl", 0, "", {"//", "#"}, {"/*", ""}, {"*/", ""}, "", "", "", ""},
    {"_PHP", "PHP", 0, "", {"//", "#"}, {"/*", ""}, {"*/", ""}, "", "", "", ""},
    {"_PL1", "PL1", 0, "-", {"", ""}, {"", ""}, {"", ""}, "", "", "", ""},
    {"_PROGRESS", "Progress", 0, "-", {"", ""}, {"/*", "{"}, {"*/", "}"}, "", "", "", ""},
    {"_PYTHON", "Python", 0, "", {"#", ""}, {"", ""}, {"", ""}, "\"", "\"", "", ""},
    {"_REBOL", "REBOL", 0, "!?-", {";--", ""}, {"", ""}, {"", ""}, "{", "}", "<", ">"},
    {"_REXX", "REXX", 0, "", {"", ""}, {"/*", ""}, {"*/", ""}, "", "", "", ""},
    {"_RUBY", "RUBY", 0, "", {"#", ""}, {"=begin", ""}, {"=end", ""}, "", "", "", ""},
    {"_SMALLTALK", "Smalltalk", 0, "", {"!", ""}, {"\"", ""}, {"\"", ""}, "", "", "", ""},
    {"_SQL", "SQL", 0, "", {"--", ""}, {"/*", ""}, {"*/", ""}, "", "", "", ""},
    {"_VHDL", "VHDL", 0, "", {"--", ""}, {"", ""}, {"", ""}, "", "", "", ""},
    {"_XML", "XML", 0, "", {"", ""}, {"<!--", ""}, {"-->", ""}, "", "", "", ""},
    {"_QUORS", "QUORShell", 0, "-/", {"#", ""}, {"=begin", ""}, {"=end", ""}, "", "", "", ""},
};
// clang-format on

// The display names in the order they are looked up: Object Pascal comes before Modula2.
constexpr LanguageId kNameLookupOrder[kLanguageCount] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18,
    19, 20, 21, 23, 22, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37};

constexpr std::string_view kRuleSectionPrefix = "verOrar__ParseRule";

// Must hold before an id taken from a caller indexes kLanguages.
bool IsLanguage(LanguageId id)
{
    return id >= 0 && id < kLanguageCount;
}

// For id 8 this gives "verOrar__ParseRule_CPP". Callers check the id first, since the suffix of an
// unknown id is the text "Plain text".
std::string RuleSection(LanguageId id)
{
    return std::string(kRuleSectionPrefix) + std::string(LanguageSuffix(id));
}

// Blanks and tabs removed at both ends.
std::string_view TrimBlanks(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Changes only the bytes A to Z. Every byte of a multi-byte UTF-8 character is 0x80 or above, so
// such characters pass through intact.
void ToLowerAscii(std::string &text)
{
    for (char &c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
}

// Three-way comparison with the sign convention of std::string_view::compare. Bytes are compared
// unsigned, which is also how std::sort orders the strings, so on lower-cased lists both agree on
// the order.
int FoldedCompare(std::string_view a, std::string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t k = 0; k < n; ++k) {
        unsigned char x = static_cast<unsigned char>(a[k]);
        unsigned char y = static_cast<unsigned char>(b[k]);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y)
            return x < y ? -1 : 1;
    }
    // When one text is a prefix of the other, the shorter comes first: "end" against "endif" gives
    // -1.
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

} // namespace

std::string_view LanguageSuffix(LanguageId id)
{
    return IsLanguage(id) ? kLanguages[id].suffix : "Plain text";
}

std::string_view LanguageDisplayName(LanguageId id)
{
    return IsLanguage(id) ? kLanguages[id].name : "";
}

LanguageId LanguageIdFromName(std::string_view name)
{
    for (LanguageId id : kNameLookupOrder) {
        if (name == kLanguages[id].name)
            return id;
    }
    return kLanguagePlainText;
}

// Serves as the initial table of a new rule set and as the base that SetWordChars extends. Bytes
// from 0x80 up are not word characters here.
std::array<bool, 256> ParseRuleSet::DefaultWordTable()
{
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[c] =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    return table;
}

void ParseRuleSet::SetWordChars(std::string chars)
{
    m_wordChars = std::move(chars);
    // Starting again from the default drops the extra characters of the previous language; chars
    // can only add to the default set, not remove from it.
    m_wordTable = DefaultWordTable();
    for (char c : m_wordChars)
        m_wordTable[static_cast<unsigned char>(c)] = true;
}

// Does not touch m_language; the current language is set separately through SetCurrentLanguage.
void ParseRuleSet::LoadParseRules(LanguageId id, const ProfileReader &profile)
{
    m_case = 0;
    m_escape = 0;
    SetWordChars({});
    for (Slots *slots : {&m_lineComment, &m_blockOpen, &m_blockClose, &m_stringOpen, &m_stringClose,
                         &m_charOpen, &m_charClose})
        *slots = Slots{};
    // Checked only after the reset above, so switching to plain text also clears the rules of the
    // language before it.
    if (!IsLanguage(id))
        return;

    const LanguageRow &row = kLanguages[id];
    // Backslash escapes apply to C++, C#, Javascript and the script language. The choice rests on
    // the id alone; the profile cannot override it.
    m_escape = (id == 8 || id == 9 || id == 17 || id == 18) ? 1 : 0;
    const std::string section = RuleSection(id);
    m_case = profile.GetProfileInt(section, "g_bCase", row.caseFlag);

    // The trimmed view points into the temporary returned by the profile, so it is copied into a
    // string within the same statement.
    const std::string words(
        TrimBlanks(profile.GetProfileString(section, "strInString", row.wordChars)));
    if (!words.empty())
        SetWordChars(words);

    struct Key
    {
        const char *name;
        const char *builtin;
        Slots *slots;
        int slot;
    };
    // Slot 0 must precede slot 1 of the same Slots, because the loop below sets count from the
    // last slot it fills.
    const Key keys[] = {
        {"BeginCommentExStr0", row.blockOpen[0], &m_blockOpen, 0},
        {"BeginCommentExStr1", row.blockOpen[1], &m_blockOpen, 1},
        {"EndCommentExStr0", row.blockClose[0], &m_blockClose, 0},
        {"EndCommentExStr1", row.blockClose[1], &m_blockClose, 1},
        {"LineCommentStr0", row.lineComment[0], &m_lineComment, 0},
        {"LineCommentStr1", row.lineComment[1], &m_lineComment, 1},
        {"BeginStringStr0", row.stringOpen, &m_stringOpen, 0},
        {"EndStringStr0", row.stringClose, &m_stringClose, 0},
        {"BeginCharStr0", row.charOpen, &m_charOpen, 0},
        {"EndCharStr0", row.charClose, &m_charClose, 0},
    };
    for (const Key &key : keys) {
        // A missing key yields the built-in text, while a stored blank text trims to nothing and
        // leaves the slot empty.
        const std::string value = profile.GetProfileString(section, key.name, key.builtin);
        const std::string_view trimmed = TrimBlanks(value);
        if (trimmed.empty())
            continue;
        key.slots->text[key.slot] = std::string(trimmed);
        // The slot number counts, not how many are filled: if the profile blanks the first line
        // comment of Basic, "rem" in slot 1 still gives a count of 2, so that readers reach it.
        key.slots->count = key.slot + 1;
    }
}

// Since the counts stay, readers can meet a count of 1 or 2 over empty texts until the next
// LoadParseRules.
void ParseRuleSet::FreeParseRules()
{
    for (Slots *slots : {&m_lineComment, &m_blockOpen, &m_blockClose, &m_stringOpen, &m_stringClose,
                         &m_charOpen, &m_charClose})
        slots->text = {};
}

// With ",if,for,x" the entries are "if" and "for"; "x" has no closing comma and is dropped.
// Without the leading comma, "if,for," would give "f" and "for". Two commas in a row produce an
// empty entry.
KeywordList SplitKeywordText(std::string_view text)
{
    KeywordList list;
    if (text.empty())
        return list;
    size_t start = 1;
    for (size_t comma = text.find(',', start); comma != std::string_view::npos;
         comma = text.find(',', start)) {
        list.emplace_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return list;
}

void LoadKeywords(ParseRuleSet &rules, KeywordList &list1, KeywordList &list2, LanguageId id,
                  const ProfileReader &profile)
{
    rules.LoadParseRules(id, profile);
    list1.clear();
    list2.clear();
    // The lists are already cleared at this point, so no keywords of the previous language survive
    // the early return.
    if (id == 1 || !IsLanguage(id))
        return;

    std::string text1 =
        profile.GetProfileString("Keywords", LanguageSuffix(id), BuiltinKeywordText(id));
    // Stays empty for every language but the script language, which makes list2 empty as well.
    std::string text2;
    if (id == kLanguageScript)
        text2 = profile.GetProfileString("KeywordsLan", "_RUVI", BuiltinKeywordTextLan());
    // Both lists are searched with the same case flag, so both are folded whenever the search
    // folds; a list left in mixed case would not be in the order that search expects.
    if (rules.CaseFlag() != 1) {
        ToLowerAscii(text1);
        ToLowerAscii(text2);
    }
    list1 = SplitKeywordText(text1);
    list2 = SplitKeywordText(text2);
    // Sorting has to follow the folding: in raw bytes "AB" sorts before "A_", but lower-cased "a_"
    // sorts before "ab".
    SortKeywords(list1);
    SortKeywords(list2);
}

void SortKeywords(KeywordList &list)
{
    std::sort(list.begin(), list.end());
}

bool IsKeyword(const ParseRuleSet &rules, const KeywordList &list, std::string_view word)
{
    // Any flag other than 1 folds, matching the test in LoadKeywords, so a profile value such as 2
    // is treated alike in both.
    const bool exact = rules.CaseFlag() == 1;
    std::ptrdiff_t lo = 0;
    // The bounds are signed because hi becomes -1 for an empty list or a word below the first
    // entry, which ends the loop.
    std::ptrdiff_t hi = static_cast<std::ptrdiff_t>(list.size()) - 1;
    while (lo <= hi) {
        const std::ptrdiff_t mid = (lo + hi) / 2;
        const std::string_view entry = list[static_cast<size_t>(mid)];
        // In the list "do", "for", "if" the word "If" folds to match the third entry in two steps;
        // with exact comparison "I" sorts below every entry and the search fails.
        const int order = exact ? word.compare(entry) : FoldedCompare(word, entry);
        if (order == 0)
            return true;
        if (order > 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return false;
}

// Reads the profile directly, so it needs no loaded ParseRuleSet and reflects the settings at the
// time of the call.
std::string GetLineCommentToken(LanguageId id, const ProfileReader &profile)
{
    if (!IsLanguage(id))
        return {};
    const std::string section = RuleSection(id);
    const std::string first =
        profile.GetProfileString(section, "LineCommentStr0", kLanguages[id].lineComment[0]);
    const std::string_view token = TrimBlanks(first);
    if (!token.empty())
        return std::string(token);
    // Reached when the first delimiter is empty. The second built-in delimiter is not used here:
    // Basic with a blanked first entry gives an empty token, not "rem", unless the profile stores
    // "LineCommentStr1".
    return std::string(TrimBlanks(profile.GetProfileString(section, "LineCommentStr1", "")));
}
