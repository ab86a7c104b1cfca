// The script editor's speed on a generated 100,000-line script, offscreen: opening it (the text
// put into a view, every line coloured) with the first paint, and one letter typed on its first
// line with the recolouring and repaint that follow. Each time is printed with its ratio to the
// goal (500 ms and 16 ms, one frame).

#include "bench/generated_script.h"
#include "scripting/ui/syn_edit_view.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

// Joined once and kept, so later calls only hand out the reference.
const QString &ScriptText()
{
    static const QString text = [] {
        std::string joined;
        for (const std::string &line : bench::JavaScriptLines())
            joined += line + "\n";
        return QString::fromStdString(joined);
    }();
    return text;
}

// The caller owns the view, which has no parent. The events of showing and resizing are handled
// here, so they do not fall into a measured step.
CSynEditView *NewView()
{
    auto *view = new CSynEditView;
    view->resize(1200, 800);
    view->show();
    view->SetLanguage(18);
    QCoreApplication::processEvents();
    return view;
}

void OpenAndFirstPaint(benchmark::State &state)
{
    const QString &text = ScriptText();
    for (auto _ : state) {
        // Creating and deleting the view stay outside the measured time; only loading and the
        // first paint count.
        state.PauseTiming();
        CSynEditView *view = NewView();
        state.ResumeTiming();
        view->LoadText(text);
        // repaint() paints before it returns, whereas update() would leave the painting to a later
        // event outside the measurement.
        view->viewport()->repaint();
        state.PauseTiming();
        delete view;
        state.ResumeTiming();
    }
}

void KeystrokeOnLineOne(benchmark::State &state)
{
    CSynEditView *view = NewView();
    view->LoadText(ScriptText());
    view->viewport()->repaint();
    QTextCursor cur(view->document());
    cur.setPosition(4);
    view->setTextCursor(cur);
    for (auto _ : state) {
        // The view's cursor moves along with the insertion, from position 4 to 5, so
        // deletePreviousChar below removes exactly this letter and the next iteration starts from
        // the same text.
        view->textCursor().insertText(QStringLiteral("x"));
        view->viewport()->repaint();
        state.PauseTiming();
        view->textCursor().deletePreviousChar();
        view->viewport()->repaint();
        state.ResumeTiming();
    }
    delete view;
}

class TimeReporter : public benchmark::ConsoleReporter
{
public:
    // Prints as usual and keeps the plain runs, leaving out failed ones and aggregates. The times
    // are per iteration in the benchmark's own unit, here milliseconds, so they compare directly
    // with goalMs.
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs)
            if (!run.error_occurred && run.run_type == Run::RT_Iteration)
                times[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
    }
    std::map<std::string, std::vector<double>> times;
};

// Takes a copy because it sorts. Three values give index 1, the middle one; an even count gives
// the upper of the two middle values.
double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    // Must come before the QApplication, which picks its platform when constructed; a platform set
    // by the caller is kept.
    if (!std::getenv("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A private profile: the editor reads and writes its settings there.
    qputenv("QUORVANE_HOME", QByteArray("/tmp/quorvane-editor-bench"));
    // Builds the script up front, before anything is measured.
    ScriptText();
    constexpr int kRounds = 3;
    // Each round opens the script once and types 50 letters. A round's keystroke time is the mean
    // of its 50, and the result is the median of the three rounds.
    for (int round = 0; round < kRounds; ++round) {
        benchmark::RegisterBenchmark("editor/open 100k lines and first paint", OpenAndFirstPaint)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
        benchmark::RegisterBenchmark("editor/keystroke on line 1, recolour and repaint",
                                     KeystrokeOnLineOne)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(50);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    TimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The names must equal the registered ones exactly, as they are the keys of the collected
    // times.
    const struct
    {
        const char *name;
        double goalMs;
    } goals[] = {{"editor/open 100k lines and first paint", 500},
                 {"editor/keystroke on line 1, recolour and repaint", 16}};
    std::printf("\n");
    for (const auto &g : goals) {
        const double ms = Median(reporter.times[g.name]);
        // A median of 8 ms against the goal of 16 prints ratio 0.500 and "met"; a median equal to
        // the goal counts as missed.
        std::printf("%s: median %.2f ms, goal < %.0f ms, ratio %.3f %s\n", g.name, ms, g.goalMs,
                    ms / g.goalMs, ms < g.goalMs ? "met" : "MISSED");
    }
    benchmark::Shutdown();
    return 0;
}
