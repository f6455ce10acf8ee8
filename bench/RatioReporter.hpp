#pragma once
// The console reporter of a comparing benchmark that also keeps the fastest repetition of each
// benchmark, so that main can print the `ratio <what> <value>` lines.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

/// benchmark::Initialize with the repetitions of all benchmarks run in a random interleaving (flags given
/// on the command line still win): a busy spell on the machine then slows each side of a ratio alike
/// rather than the one that happens to run in it.
inline void initializeInterleaved(int* argc, char** argv) {
    static char flag[] = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> args(argv, argv + *argc);
    args.insert(args.begin() + (args.empty() ? 0 : 1), flag);
    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
    // What Initialize left unread stays for the caller, as it would have without the added flag.
    *argc = 0;
    for (int i = 0; i < n; ++i)
        if (args[i] != flag) argv[(*argc)++] = args[i];
}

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
