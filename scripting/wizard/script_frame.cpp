/*
 * Builds script and parameter text purely from its arguments, keeping no state between calls.
 */
#include "scripting/wizard/script_frame.h"

#include "util/text.h"

#include <cstdint>
#include <cstdio>

std::string GenScriptFrame(const std::vector<std::string> &fragments)
{
    std::string text = "try\r\n{\r\n";
    // Fragments "A" and "B" become "A", CR LF, "B"; an empty list leaves one blank line between
    // the braces.
    for (size_t i = 0; i < fragments.size(); ++i) {
        if (i > 0)
            text += "\r\n";
        text += fragments[i];
    }
    text += "\r\n}\r\ncatch (e)\r\n{\r\n\tPrint(\"Exception : \" + e.className + \",\" + e.error + "
            "\",\" + e.reason + \",\" + e.message);\r\n}\r\n";
    return text;
}

bool IsPlainFileName(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    return name.find_first_of("/\\") == std::string_view::npos;
}

std::string InstallParametersText(std::string_view specific, std::string_view other)
{
    uint8_t length[5] = {};
    int count = 0;
    // Two hex digits make one byte: "0102" counts as 2 and gives "C9020102", while empty specific
    // parameters give "C900".
    EncodeBerLength(static_cast<uint32_t>(specific.size() / 2), length, &count);
    std::string text = "C9";
    for (int i = 0; i < count; ++i) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", length[i]);
        text += hex;
    }
    text.append(specific);
    text.append(other);
    return text;
}
