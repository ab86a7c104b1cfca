// Any bytes as a command-shell line, cut with both quote characters the shell uses.
#include "util/text.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string line(reinterpret_cast<const char *>(data), size);
    for (const char *quote : {"'", "\""}) {
        std::vector<std::string> tokens;
        int count = TokenizeCommandLine(line, " ", quote, tokens);
        if (count < 0 || static_cast<size_t>(count) > tokens.size() || tokens.size() > size)
            __builtin_trap();
    }
    std::vector<std::string> pieces;
    SplitString(line, "-", pieces);
    std::map<int, std::string> map;
    SplitToIndexMap(line, "|", map);
    return 0;
}
