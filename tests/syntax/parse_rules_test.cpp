// Languages, parse rules with their profile overrides, and keyword lists.

#include "scripting/editor/builtin_keywords.h"
#include "scripting/editor/parse_rules.h"
#include "scripting/editor/profile_reader_qt.h"
#include "tests/syntax/fake_profile.h"

#include "platform/profile/app_profile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

TEST(Languages, NamesAndSuffixes)
{
    struct Case
    {
        const char *name;
        LanguageId id;
    };
    // Names match exactly, including case: "c++" gives 38, the same id as an empty name. "RUVI"
    // gives 38 as well, because it is part of the suffix of language 18 and not its display name.
    const Case cases[] = {{"Ada", 0},         {"C++", 8},           {"C#", 9},
                          {"Javascript", 17}, {"ZEVivadazezo", 18}, {"Object Pascal", 23},
                          {"Modula2", 22},    {"QUORShell", 37},    {"XML", 36},
                          {"RUVI", 38},       {"c++", 38},          {"", 38}};
    for (const Case &c : cases)
        EXPECT_EQ(LanguageIdFromName(c.name), c.id) << c.name;
    // The round trip holds only while no two languages share a display name.
    for (LanguageId id = 0; id < kLanguageCount; ++id)
        EXPECT_EQ(LanguageIdFromName(LanguageDisplayName(id)), id);

    // The suffix is the tail of the profile names used in the tests below, such as
    // "verOrar__ParseRule_RUVI" or the key "_CPP", so changing one cuts off the settings stored
    // under it. Ids without a language, such as -1, give the plain text suffix, which has no
    // leading underscore.
    EXPECT_EQ(LanguageSuffix(18), "_RUVI");
    EXPECT_EQ(LanguageSuffix(9), "_CSHAPE");
    EXPECT_EQ(LanguageSuffix(37), "_QUORS");
    EXPECT_EQ(LanguageSuffix(38), "Plain text");
    EXPECT_EQ(LanguageSuffix(-1), "Plain text");
}

TEST(ParseRules, EscapeFlagOnlyForTheFourCLikeLanguages)
{
    const EmptyProfile profile;
    ParseRuleSet rules;
    // The bound is inclusive, so the id kLanguageCount itself is loaded too. One rule set serves
    // the whole loop, which means that loading 10 after 9 must clear the flag that 9 had set.
    for (LanguageId id = 0; id <= kLanguageCount; ++id) {
        rules.LoadParseRules(id, profile);
        const bool escapes = id == 8 || id == 9 || id == 17 || id == 18;
        EXPECT_EQ(rules.EscapeFlag(), escapes ? 1 : 0) << id;
    }
}

TEST(ParseRules, PlainTextHasNoRules)
{
    const EmptyProfile profile;
    ParseRuleSet rules;
    // Language 8 is loaded first so that any rule left over from it would show up in the checks
    // after plain text is loaded.
    rules.LoadParseRules(8, profile);
    rules.LoadParseRules(kLanguagePlainText, profile);
    EXPECT_EQ(rules.CaseFlag(), 0);
    EXPECT_EQ(rules.LineComments().count, 0);
    EXPECT_EQ(rules.BlockOpeners().count, 0);
    EXPECT_EQ(rules.StringOpener().count, 0);
    EXPECT_TRUE(rules.ExtraWordChars().empty());
    EXPECT_FALSE(rules.IsWordChar('#'));
    // The underscore is a word character even with no extra word characters loaded.
    EXPECT_TRUE(rules.IsWordChar('_'));
}

TEST(ParseRules, ProfileOverridesAreTrimmedAndBlanksSwitchADelimiterOff)
{
    FakeProfile profile;
    const std::string section = "verOrar__ParseRule_RUVI";
    // A key that is present but blank differs from a missing key: it replaces the built-in "//"
    // with an empty text, while a missing key keeps the built-in value.
    profile.Set(section, "LineCommentStr0", "   ");
    profile.Set(section, "BeginStringStr0", " \t<< ");
    profile.Set(section, "strInString", " $@ ");
    profile.Set(section, "g_bCase", "0");
    ParseRuleSet rules;
    rules.LoadParseRules(18, profile);

    EXPECT_EQ(rules.LineComments().text[0], "");
    EXPECT_EQ(rules.LineComments().count, 0);
    EXPECT_EQ(rules.StringOpener().text[0], "<<");
    // Overrides work key by key. Only the opener was set, so strings now open with "<<" and still
    // close with the built-in quote.
    EXPECT_EQ(rules.StringCloser().text[0], "\"");
    EXPECT_EQ(rules.ExtraWordChars(), "$@");
    EXPECT_TRUE(rules.IsWordChar('$'));
    EXPECT_FALSE(rules.IsWordChar('#'));
    EXPECT_EQ(rules.CaseFlag(), 0);
    // The escape flag stays set although the case flag was overridden; the two are independent.
    EXPECT_EQ(rules.EscapeFlag(), 1);
}

TEST(ParseRules, ACountIsTheHighestFilledSlot)
{
    FakeProfile profile;
    profile.Set("verOrar__ParseRule_ADA", "LineCommentStr0", " ");
    profile.Set("verOrar__ParseRule_ADA", "LineCommentStr1", "#");
    profile.Set("verOrar__ParseRule_ADA", "EndCommentExStr1", "*/");
    ParseRuleSet rules;
    rules.LoadParseRules(0, profile);
    // Slot 1 is filled and slot 0 is blank, so the count is 2 and not the number of filled slots.
    // Code that loops up to the count must therefore expect empty texts on the way.
    EXPECT_EQ(rules.LineComments().count, 2);
    EXPECT_EQ(rules.LineComments().text[0], "");
    EXPECT_EQ(rules.LineComments().text[1], "#");
    // Closers are kept without any opener: openers and closers are not paired.
    EXPECT_EQ(rules.BlockClosers().count, 2);
    EXPECT_EQ(rules.BlockOpeners().count, 0);
}

TEST(ParseRules, LineCommentTokenFallsBackToTheSecondSlot)
{
    FakeProfile profile;
    // Without overrides the built-in token is returned; 13 and 38 have none to give and return an
    // empty text.
    EXPECT_EQ(GetLineCommentToken(18, profile), "//");
    EXPECT_EQ(GetLineCommentToken(3, profile), "'");
    EXPECT_EQ(GetLineCommentToken(30, profile), ";--");
    EXPECT_EQ(GetLineCommentToken(13, profile), "");
    EXPECT_EQ(GetLineCommentToken(38, profile), "");
    // Plain text is answered without a look into the profile, not even under the section name that
    // its suffix would form.
    EXPECT_FALSE(profile.WasRead("verOrar__ParseRulePlain text", "LineCommentStr0"));

    profile.Set("verOrar__ParseRule_RUVI", "LineCommentStr0", "   ");
    // A blank first slot sends the lookup to the second slot in the profile. Nothing is stored
    // there yet, so the result is empty and not the built-in "//". Once " ;; " is set, it comes
    // back trimmed.
    EXPECT_EQ(GetLineCommentToken(18, profile), "");
    profile.Set("verOrar__ParseRule_RUVI", "LineCommentStr1", " ;; ");
    EXPECT_EQ(GetLineCommentToken(18, profile), ";;");
    // The built-in second slot of Basic is not used as the fallback.
    profile.Set("verOrar__ParseRule_BASIC", "LineCommentStr0", " ");
    EXPECT_EQ(GetLineCommentToken(3, profile), "");
}

TEST(ParseRules, FreeingOneViewsRulesLeavesAnotherViewsAlone)
{
    const EmptyProfile profile;
    ParseRuleSet script, html;
    script.SetCurrentLanguage(18);
    script.LoadParseRules(18, profile);
    html.SetCurrentLanguage(14);
    html.LoadParseRules(14, profile);

    html.FreeParseRules();
    EXPECT_EQ(html.BlockOpeners().text[0], "");
    // Freeing empties the delimiter texts but leaves the counts, the extra word characters and the
    // language as they were. A count of 1 can thus stand beside an empty text, which the parser
    // has to skip.
    EXPECT_EQ(html.BlockOpeners().count, 1);
    EXPECT_EQ(html.ExtraWordChars(), "-#");
    EXPECT_EQ(html.CurrentLanguage(), 14);
    // Each rule set owns its texts, so freeing the HTML set cannot touch the script set.
    EXPECT_EQ(script.LineComments().text[0], "//");
    EXPECT_EQ(script.CurrentLanguage(), 18);
}

TEST(KeywordText, Format)
{
    struct Case
    {
        const char *text;
        std::vector<std::string> entries;
    };
    // The first character is dropped whatever it is, and an entry counts only when a comma ends
    // it. So "abc,def," gives "bc" and "def", while " abc,def" gives just "abc". Inner blanks and
    // empty entries are kept: " ,," yields two empty entries.
    const Case cases[] = {
        {"abc,def,", {"bc", "def"}}, {" abc,def", {"abc"}},         {" abc", {}},   {"", {}},
        {" ,,", {"", ""}},           {" a b, c ,", {"a b", " c "}}, {",x,", {"x"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SplitKeywordText(c.text), c.entries) << '"' << c.text << '"';
}

TEST(KeywordText, BuiltInListsHaveTheirSizesAndEnds)
{
    struct Case
    {
        LanguageId id;
        size_t count;
        const char *first[3];
        const char *last;
    };
    // Each row pins the entry count, the first three entries and the last one in stored order,
    // before LoadKeywords sorts them. A keyword added to or removed from a built-in text needs its
    // row updated. Ids 1 and 15 have no row because their texts are empty.
    const Case cases[] = {
        {0, 69, {"abort", "abs", "abstract"}, "tagged"},
        {2, 361, {"eax", "ebx", "ecx"}, "FWAIT"},
        {3, 109, {"Alias", "And", "Any"}, "#else"},
        {4, 64, {"do", "echo", "errorlevel"}, "xcopy"},
        {5, 60, {"class", "is", "uses"}, "FileSysHandle"},
        {6, 139, {".and.", ".f.", ".not."}, "zap"},
        {7, 164, {"ACCEPT", "ACCESS", "ADD"}, "ZEROS"},
        {8, 116, {"#define", "#else", "#elif"}, "xalloc"},
        {9, 117, {"#define", "#else", "#elif"}, "null"},
        {10, 145, {"abs", "accept", "acos"}, "string"},
        {11, 108, {"and", "as", "check"}, "writable"},
        {12, 234, {"ALLOCATABLE", "CHARACTER", "COMMON"}, ".TRUE."},
        {13, 44, {"AND", "ARRAY", "AS"}, "#include"},
        {14, 159, {"center", "codebase", "quality"}, "xmp"},
        {16, 49, {"abstract", "boolean", "break"}, "while"},
        {17, 117, {"var", "#define", "#else"}, "xalloc"},
        {18, 27, {"PBOC", "EMV", "Reference"}, "ASCII"},
        {19, 52, {"abstract", "boolean", "break"}, "while"},
        {20, 41, {"adt", "alt", "break"}, "string"},
        {21, 105, {"ABS", "ADD1", "AND"}, "WHILE"},
        {22, 73, {"and", "begin", "by"}, "Val"},
        {23, 103, {"Absolute", "Abstract", "And"}, "Xor"},
        {24, 132, {"and", "as", "case"}, "ValueEvent"},
        {25, 219, {"__DATA__", "__END__", "__FILE__"}, "xor"},
        {26, 48, {"__FILE__", "__LINE__", "BOOL"}, "WHILE"},
        {27, 237, {"act", "activate", "alloc"}, "verify"},
        {28, 24, {"BIN", "BYTE", "CHAR"}, "WIDGET-HANDLE"},
        {29, 29, {"and", "assert", "break"}, "while"},
        {30, 286, {"about", "absolute", "add"}, "zero?"},
        {31, 116, {"address", "arg", "by"}, "xrange"},
        {32, 193, {"alias", "and", "begin"}, "Process"},
        {33, 255, {"and", "at", "collect"}, "yield"},
        {34, 156, {"1CE", "1OL", "ABS"}, "WRAP"},
        {35, 115, {"abs", "access", "after"}, "x01z"},
        {36, 16, {"!DOCTYPE", "!ENTITY", "!ELEMENT"}, "^#FIXED"},
        {37, 15, {"/clear", "/atr", "/card"}, "AES-ECB"},
    };
    for (const Case &c : cases) {
        const KeywordList list = SplitKeywordText(BuiltinKeywordText(c.id));
        // This has to be an ASSERT: the lines below take the front of the text and index the first
        // three entries, which would be out of bounds on a short list.
        ASSERT_EQ(list.size(), c.count) << c.id;
        // The leading blank is the character that SplitKeywordText gives up; without it the first
        // keyword would lose its first letter.
        EXPECT_EQ(BuiltinKeywordText(c.id).front(), ' ') << c.id;
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(list[k], c.first[k]) << c.id;
        EXPECT_EQ(list.back(), c.last) << c.id;
    }
    const KeywordList lan = SplitKeywordText(BuiltinKeywordTextLan());
    ASSERT_EQ(lan.size(), 41u);
    EXPECT_EQ(lan.front(), "Print");
    EXPECT_EQ(lan.back(), "function");
    EXPECT_TRUE(BuiltinKeywordText(1).empty());
    EXPECT_TRUE(BuiltinKeywordText(15).empty());
}

TEST(Keywords, CaseFlagDecidesHowWordsMatch)
{
    const EmptyProfile profile;
    ParseRuleSet rules;
    KeywordList list1, list2;
    // Language 37 ignores case, so "des-ecb" and "Des-Ecb" both find the same entry. Language 18
    // below matches exact case only.
    LoadKeywords(rules, list1, list2, 37, profile);
    EXPECT_TRUE(list2.empty());
    for (const char *word : {"DES-ECB", "des-ecb", "Des-Ecb", "/SEND", "Init-Update"})
        EXPECT_TRUE(IsKeyword(rules, list1, word)) << word;
    // Only whole entries match; "des" is merely the start of "DES-ECB".
    EXPECT_FALSE(IsKeyword(rules, list1, "des"));

    // The same lists are loaded again. The count of 27 shows that the entries of language 37 were
    // replaced and not added to, and list 2 is now filled as well.
    LoadKeywords(rules, list1, list2, 18, profile);
    EXPECT_EQ(list1.size(), 27u);
    EXPECT_EQ(list2.size(), 41u);
    EXPECT_TRUE(IsKeyword(rules, list1, "Key"));
    EXPECT_FALSE(IsKeyword(rules, list1, "key"));
    EXPECT_TRUE(IsKeyword(rules, list2, "Print"));
    EXPECT_FALSE(IsKeyword(rules, list2, "PRINT"));
    EXPECT_FALSE(IsKeyword(rules, KeywordList{}, "Key"));
}

TEST(Keywords, BothScriptListsAreFoldedWhenTheCaseFlagIsCleared)
{
    FakeProfile profile;
    profile.Set("verOrar__ParseRule_RUVI", "g_bCase", "0");
    ParseRuleSet rules;
    KeywordList list1, list2;
    // The cleared flag must reach list 2 as well as list 1, with the words folded before the list
    // is put in order; otherwise a lookup that relies on the order could miss entries.
    LoadKeywords(rules, list1, list2, 18, profile);
    // Every entry of list 2 is found under any case, including the capitalised "Print" that
    // sorts apart from its lower-case neighbours before folding.
    for (const std::string &entry : SplitKeywordText(BuiltinKeywordTextLan())) {
        EXPECT_TRUE(IsKeyword(rules, list2, entry)) << entry;
        std::string upper = entry;
        // The cast to unsigned char is needed because std::toupper is undefined for negative
        // values other than EOF.
        for (char &ch : upper)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_TRUE(IsKeyword(rules, list2, upper)) << upper;
    }
    EXPECT_TRUE(IsKeyword(rules, list1, "bytestring"));
}

TEST(Keywords, ProfileTextsReplaceTheBuiltInLists)
{
    FakeProfile profile;
    // For language 10, the capital Z would sort before "alpha" in byte order. The expected list
    // has "zeta" last, so folding comes before sorting. The repeated "alpha" stays in twice.
    profile.Set("Keywords", "_DATAFLEX", " Zeta,alpha,alpha,");
    profile.Set("Keywords", "_AML", " never,");
    profile.Set("Keywords", "_INI", " section,key,");
    ParseRuleSet rules;
    KeywordList list1, list2;

    LoadKeywords(rules, list1, list2, 10, profile);
    EXPECT_EQ(list1, (KeywordList{"alpha", "alpha", "zeta"}));

    // Language 15 has no built-in keywords, yet a list from the profile is accepted.
    LoadKeywords(rules, list1, list2, 15, profile);
    EXPECT_EQ(list1, (KeywordList{"key", "section"}));

    // Language 1 takes no list even when one is stored, and its key is not looked up at all.
    LoadKeywords(rules, list1, list2, 1, profile);
    EXPECT_TRUE(list1.empty());
    EXPECT_FALSE(profile.WasRead("Keywords", "_AML"));
    EXPECT_EQ(rules.StringOpener().text[0], "%"); // AML still has its parse rules

    LoadKeywords(rules, list1, list2, 38, profile);
    EXPECT_TRUE(list1.empty());
    EXPECT_FALSE(profile.WasRead("Keywords", "Plain text"));
}

TEST(Keywords, ListFromTheApplicationProfile)
{
    {
        // The inner block syncs and releases the settings before the reader below is created, so
        // the reader sees the stored values. Clearing first removes whatever an earlier test left.
        auto settings = profile::Open();
        settings->clear();
        settings->setValue("Keywords/_CPP", " Gamma,beta,");
        settings->setValue("KeywordsLan/_RUVI", " Only,");
        settings->setValue("verOrar__ParseRule_RUVI/g_bCase", 1);
        settings->sync();
    }
    const AppProfileReader profile;
    ParseRuleSet rules;
    KeywordList list1, list2;
    LoadKeywords(rules, list1, list2, 8, profile);
    // The words keep their case here, so byte order puts the capital "Gamma" before "beta".
    EXPECT_EQ(list1, (KeywordList{"Gamma", "beta"}));
    LoadKeywords(rules, list1, list2, 18, profile);
    // Only "KeywordsLan" was set for language 18. List 1 comes from "Keywords" and so keeps its 27
    // built-in entries.
    EXPECT_EQ(list1.size(), 27u);
    EXPECT_EQ(list2, (KeywordList{"Only"}));
    EXPECT_EQ(GetLineCommentToken(8, profile), "//");
    // The profile is shared by the tests in this process, so it is emptied again to keep these
    // values out of later ones.
    profile::Open()->clear();
}

TEST(Keywords, HandWrittenProfileListsAreReadAsOneText)
{
    std::string file;
    {
        auto settings = profile::Open();
        settings->clear();
        settings->sync();
        // The path is taken from the settings object, which is then released before the file is
        // rewritten by hand, so that it cannot write over the new text.
        file = settings->fileName().toStdString();
    }
    {
        // A quoted value keeps its leading blank; an unquoted one is read as a comma list.
        std::ofstream out(file, std::ios::trunc);
        out << "[Keywords]\n_CPP=\" Gamma,beta,\"\n_INI=xkey,section,,\n";
    }
    const AppProfileReader profile;
    ParseRuleSet rules;
    KeywordList list1, list2;
    LoadKeywords(rules, list1, list2, 8, profile);
    EXPECT_EQ(list1, (KeywordList{"Gamma", "beta"}));
    LoadKeywords(rules, list1, list2, 15, profile);
    // The unquoted value is joined back to "xkey,section,,". Dropping the first character leaves
    // "key", "section" and an empty entry, and the empty one sorts to the front.
    EXPECT_EQ(list1, (KeywordList{"", "key", "section"}));
    profile::Open()->clear();
}

} // namespace
