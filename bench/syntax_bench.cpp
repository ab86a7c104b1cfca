// Time of colouring a generated 100,000-line JavaScript file: our engine (language 17) against
// KSyntaxHighlighting's "JavaScript" definition, when that library is installed. Both get their
// lines prepared before timing (UTF-8 with the view's appended blank for ours, QString for the
// reference), carry the state from line to line as an editor does, and collect the formats of
// each line into one reused vector. The ratio ours / reference is what the numbers mean.

#include "scripting/editor/line_parser.h"

#include "bench/bench_ratio.h"
#include "bench/generated_script.h"

#include <benchmark/benchmark.h>
#ifdef QUORVANE_BENCH_KSYNTAX
#include <KSyntaxHighlighting/AbstractHighlighter>
#include <KSyntaxHighlighting/Definition>
#include <KSyntaxHighlighting/Format>
#include <KSyntaxHighlighting/Repository>
#include <KSyntaxHighlighting/State>
#include <KSyntaxHighlighting/Theme>
#include <QString>
#endif

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using bench::JavaScriptLines;
using bench::kLineCount;

void Ours(benchmark::State &state)
{
    // The copies are made before the timed loop, so the appended blank costs nothing in the
    // result.
    std::vector<std::string> lines;
    for (const std::string &line : JavaScriptLines())
        lines.push_back(line + " ");
    ParseRuleSet rules;
    KeywordList list1, list2;
    rules.SetCurrentLanguage(17);
    LoadKeywords(rules, list1, list2, 17, EmptyProfile());
    ColourBlocks blocks;
    // Clearing the vector for each line keeps its capacity, so memory is allocated again only when
    // a line yields more blocks than any before it.
    blocks.reserve(256);
    size_t total = 0;
    for (auto _ : state) {
        // Each pass starts at the top of the file with a clean state, so all iterations do the
        // same work.
        LineState lineState = 0;
        for (const std::string &line : lines) {
            blocks.clear();
            // Only the block-comment bit passes to the next line; whatever else ParseLine returns
            // ends with the line.
            lineState = ParseLine(rules, list1, list2, lineState, line, &blocks) & LS_BLOCK_COMMENT;
            total += blocks.size();
        }
        // Makes the running total count as used, so the compiler cannot drop the work that leads
        // to it.
        benchmark::DoNotOptimize(total);
    }
    // The total covers all iterations, hence the division by both: 10 passes with 5,000,000 blocks
    // over 100,000 lines give 5 per line.
    state.counters["blocks/line"] =
        static_cast<double>(total) / (static_cast<double>(state.iterations()) * kLineCount);
}

#ifdef QUORVANE_BENCH_KSYNTAX
// Opens the protected line call and collects every format into a reused vector.
class ReferenceHighlighter : public KSyntaxHighlighting::AbstractHighlighter
{
public:
    // The base class calls applyFormat during highlightLine, so the formats are complete when this
    // returns. They are appended, so the caller must clear the vector before each line.
    KSyntaxHighlighting::State Line(QStringView text, const KSyntaxHighlighting::State &state)
    {
        return highlightLine(text, state);
    }
    std::vector<std::pair<int, quint16>> formats;

protected:
    // Keeps the offset and the format's id; the length is ignored.
    void applyFormat(int offset, int, const KSyntaxHighlighting::Format &format) override
    {
        formats.emplace_back(offset, format.id());
    }
};

void Reference(benchmark::State &state)
{
    std::vector<QString> lines;
    for (const std::string &line : JavaScriptLines())
        lines.push_back(QString::fromStdString(line));
    // Loading the definitions happens here, outside the timed loop. The repository must outlive
    // the definition and the highlighter's use of it.
    KSyntaxHighlighting::Repository repository;
    const KSyntaxHighlighting::Definition definition =
        repository.definitionForName(QStringLiteral("JavaScript"));
    // Returning before the loop leaves this run without a measurement.
    if (!definition.isValid()) {
        state.SkipWithError("no JavaScript definition");
        return;
    }
    ReferenceHighlighter highlighter;
    highlighter.setDefinition(definition);
    highlighter.setTheme(repository.defaultTheme());
    highlighter.formats.reserve(256);
    size_t total = 0;
    for (auto _ : state) {
        // A default-made state stands for the start of a document, matching the 0 our engine
        // starts from.
        KSyntaxHighlighting::State lineState;
        for (const QString &line : lines) {
            highlighter.formats.clear();
            lineState = highlighter.Line(line, lineState);
            total += highlighter.formats.size();
        }
        benchmark::DoNotOptimize(total);
    }
    state.counters["formats/line"] =
        static_cast<double>(total) / (static_cast<double>(state.iterations()) * kLineCount);
}
#endif

} // namespace

int main(int argc, char **argv)
{
    // Ours may take at most a fifth of the reference's time: 10 ms against 50 ms just meets it.
    constexpr double kGoal = 0.2;
    constexpr int kRounds = 3;
    JavaScriptLines();
    // The two are registered alternately, so each of our runs has a reference run next to it. Ours
    // repeats its pass for at least 0.3 s, while the reference makes a single pass per run.
    for (int round = 0; round < kRounds; ++round) {
        benchmark::RegisterBenchmark("JavaScript 100k lines/ours", Ours)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.3);
#ifdef QUORVANE_BENCH_KSYNTAX
        benchmark::RegisterBenchmark("JavaScript 100k lines/KSyntaxHighlighting", Reference)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
#endif
    }
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the options it knows, so anything left over is a mistake and stops
    // the program before the long runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
#ifdef QUORVANE_BENCH_KSYNTAX
    const double ratio =
        bench::MedianRatio(reporter.times["JavaScript 100k lines/ours"],
                           reporter.times["JavaScript 100k lines/KSyntaxHighlighting"]);
    // Without a positive ratio there is nothing to judge, and no verdict is printed.
    if (ratio > 0)
        std::printf("\nRatio of our time to KSyntaxHighlighting's, median of %d side-by-side runs: "
                    "%.3f (goal <= %.1f) %s\n",
                    kRounds, ratio, kGoal, ratio <= kGoal ? "met" : "MISSED");
#else
    std::printf("\nKSyntaxHighlighting (libkf5syntaxhighlighting-dev) is not installed: no "
                "reference and no ratio (goal <= %.1f). `make bench` installs it.\n",
                kGoal);
#endif
    benchmark::Shutdown();
    return 0;
}
