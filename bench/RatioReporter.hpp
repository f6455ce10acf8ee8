#pragma once
// The console reporter of a comparing benchmark that also keeps the fastest repetition of each
// benchmark, so that main can print the `ratio <what> <value>` lines.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> best;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            const std::string name = run.run_name.function_name;
            const double t = run.GetAdjustedRealTime();
            if (!best.count(name) || t < best[name]) best[name] = t;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};
