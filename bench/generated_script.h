/*
 * Builds the text once, on the first call, by drawing statement shapes from a fixed-seed
 * generator, and hands every caller the same read-only vector. Each pass draws a shape number,
 * then an identifier, then any extra numbers, so adding or reordering a draw changes all the text
 * after it.
 */
#pragma once
// A deterministic generated JavaScript text of 100,000 lines for the benchmarks: statements with
// keywords, numbers and escaped strings, line comments, block comments across lines, and long and
// short lines.

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

inline constexpr int kLineCount = 100000;

inline const std::vector<std::string> &JavaScriptLines()
{
    static const std::vector<std::string> lines = [] {
        std::vector<std::string> out;
        out.reserve(kLineCount);
        uint32_t seed = 12345;
        auto next = [&seed] {
            // Unsigned arithmetic wraps modulo 2^32, which keeps the sequence identical
            // everywhere; the result is bits 16 to 30, so 0 to 32767.
            seed = seed * 1103515245u + 12345u;
            return (seed >> 16) & 0x7FFF;
        };
        // The size is tested per pass, not per line, because the block comment shape adds three
        // lines at once.
        while (static_cast<int>(out.size()) < kLineCount) {
            const int n = static_cast<int>(next() % 100);
            const std::string id = "item" + std::to_string(next() % 1000);
            if (n < 15) {
                out.push_back("    var " + id + " = count + " + std::to_string(next()) +
                              "; // running total of " + id);
            } else if (n < 28) {
                out.push_back("    if (name === \"a \\\"quoted\\\" word\\n\" && " + id +
                              " != 0x1F) { return '\\'' + " + id + "; }");
            } else if (n < 36) {
                out.push_back("    /* a block comment about " + id);
                out.push_back("       that goes on over more lines, 42 \"not a string\"");
                out.push_back("     */ total = 3.5e2 + " + id + ";");
            } else if (n < 50) {
                out.push_back("function " + id + "(a, b) { return a * b - 1.25; }");
            } else if (n < 62) {
                // Shapes 50 to 55 give a lone brace and 56 to 61 an empty line, so braces need not
                // balance.
                out.push_back(n < 56 ? "}" : "");
            } else if (n < 72) {
                std::string line = "    ";
                // Eight calls of 27 to 31 characters plus the indent make a line of 220 to 252.
                for (int k = 0; k < 8; ++k)
                    line += "x" + std::to_string(k) + " = f(" + std::to_string(next()) +
                            ", 'arg\\t" + std::to_string(k) + "', true); ";
                out.push_back(line);
            } else if (n < 82) {
                out.push_back("    let s = 'it\\'s' + \"tab\\t\" + " + id + ".toString(16);");
            } else if (n < 92) {
                out.push_back("    for (var i = 0; i < " + id + ".length; i++) { sum += i; }");
            } else {
                out.push_back("    switch (" + id +
                              ") { case 1: break; default: throw new "
                              "Error(\"bad\"); }");
            }
        }
        // A block comment begun at 99,999 lines reaches 100,002; the cut then leaves it unclosed
        // on the last line.
        out.resize(kLineCount);
        return out;
    }();
    return lines;
}

} // namespace bench
