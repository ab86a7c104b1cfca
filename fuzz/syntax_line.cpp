// Any bytes as lines of text under any language: the first byte picks the language (ids beyond
// 0..37 included), the second the state of the first line; the rest is split into lines at '\n'
// and parsed as the editor view does, the state carried from line to line. Block positions must
// stay within the line and never decrease, the state must hold only the parser's flags, and a
// parse without a block list must end in the same state.
#include "scripting/editor/line_parser.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace {

struct Language
{
    ParseRuleSet rules;
    KeywordList list1, list2;
};

constexpr int kIds = kLanguageCount + 2;

Language &ForId(int id)
{
    static std::array<Language, kIds> languages = [] {
        std::array<Language, kIds> all;
        const EmptyProfile profile;
        for (int k = 0; k < kIds; ++k) {
            all[k].rules.SetCurrentLanguage(k);
            LoadKeywords(all[k].rules, all[k].list1, all[k].list2, k, profile);
        }
        return all;
    }();
    return languages[static_cast<size_t>(id)];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    Language &language = ForId(data[0] % kIds);
    const bool markup =
        language.rules.CurrentLanguage() == 14 || language.rules.CurrentLanguage() == 36;
    LineState state = data[1] & kLineStateFlags;
    std::string_view text(reinterpret_cast<const char *>(data + 2), size - 2);
    ColourBlocks blocks;
    for (;;) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        blocks.clear();
        const LineState next =
            ParseLine(language.rules, language.list1, language.list2, state, line, &blocks);
        if (next & ~kLineStateFlags)
            __builtin_trap();
        if (ParseLine(language.rules, language.list1, language.list2, state, line, nullptr) != next)
            __builtin_trap();
        int32_t last = 0;
        for (const ColourBlock &block : blocks) {
            if (block.position < last || block.position > static_cast<int32_t>(line.size()) ||
                static_cast<int>(block.colour) > 7)
                __builtin_trap();
            last = block.position;
        }
        state = markup ? next : (next & LS_BLOCK_COMMENT);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return 0;
}
