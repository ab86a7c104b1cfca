#pragma once
// The built-in keyword texts of the languages, in the profile's keyword text format. A profile
// entry replaces them (sections "Keywords" and "KeywordsLan").

#include "scripting/editor/parse_rules.h"

#include <string_view>

// List 1 of a language; empty for AML (1), INI (15) and ids outside 0..37.
std::string_view BuiltinKeywordText(LanguageId id);
// List 2 of the script language, its own words.
std::string_view BuiltinKeywordTextLan();
