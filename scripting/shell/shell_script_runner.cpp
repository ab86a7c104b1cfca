/*
 * Cuts a text into lines, cleans each one and passes the commands to a callback; the host version
 * is that same loop with a callback that looks up the host anew for each line.
 */
#include "scripting/shell/shell_script_runner.h"

#include "scripting/shell/shell_host.h"

#include <string_view>

namespace {

// Leading TABs removed, every other TAB a blank.
std::string CleanTabs(std::string_view line)
{
    // A line of nothing but TABs has no such position and becomes empty.
    const size_t first = line.find_first_not_of('\t');
    std::string out(first == std::string_view::npos ? std::string_view() : line.substr(first));
    for (char &c : out)
        if (c == '\t')
            c = ' ';
    return out;
}

} // namespace

uint32_t RunShellScriptText(const char *text, int32_t length,
                            const std::function<void(const std::string &line)> &run)
{
    if (!text || length <= 0)
        return 0;
    const std::string_view all(text, static_cast<size_t>(length));
    size_t start = 0;
    // Equality is allowed for text ending in CR LF: "a\r\n" leaves start at 3, the size, and
    // yields one empty last line, which is skipped.
    while (start <= all.size()) {
        size_t end = all.find("\r\n", start);
        const bool last = end == std::string_view::npos;
        if (last)
            end = all.size();
        const std::string line = CleanTabs(all.substr(start, end - start));
        if (!line.empty() && line[0] != '#')
            run(line);
        if (last)
            break;
        start = end + 2;
    }
    return 0;
}

uint32_t RunShellScriptText(const char *text, int32_t length)
{
    return RunShellScriptText(text, length, [](const std::string &line) {
        if (auto host = GetShellHost())
            host->ExecuteCommandLine(line);
    });
}
