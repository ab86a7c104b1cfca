#pragma once
// Shared by the benchmarks that time our code against a reference in the same run: a console
// reporter that keeps every run's time per benchmark name, and the median ratio of runs made
// side by side.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace bench {

// Collects the time of every run per benchmark name, in run order.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration)
                continue;
            times[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
        }
    }
    std::map<std::string, std::vector<double>> times;
};

// Median of the ratios of runs made side by side: each pair of runs saw the same machine load.
// 0 when there is no pair.
inline double MedianRatio(const std::vector<double> &ours, const std::vector<double> &theirs)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < ours.size() && i < theirs.size(); ++i) {
        if (theirs[i] > 0)
            ratios.push_back(ours[i] / theirs[i]);
    }
    if (ratios.empty())
        return 0;
    std::sort(ratios.begin(), ratios.end());
    const size_t mid = ratios.size() / 2;
    return ratios.size() % 2 ? ratios[mid] : (ratios[mid - 1] + ratios[mid]) / 2;
}

} // namespace bench
