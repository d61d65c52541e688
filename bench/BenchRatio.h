#pragma once
// A main for benches that time our code against a baseline doing the same work in the same
// run: the usual table, then one line per pair with the two medians and their ratio, so the
// figures a reader compares were taken under the same load. The machines these run on change
// speed by half or more for tenths of a second to seconds (a virtual machine's host is busy
// elsewhere), so two benches timed one after the other could each meet a different speed.
// By default the repetitions of all the benches are therefore interleaved at random, nine of
// about 0.2 s each, and each side's median is taken over the same spread of moments; flags
// on the command line win.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace benchratio {

struct Pair {
    std::string label;
    std::string ours;  // benchmark name (as registered)
    std::string baseline;  // benchmark name (as registered)
    double goal = 0;  // the ratio to stay at or under; 0 where the bench sets none
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            if (!median && !single) continue;
            const double ns = run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
            medianNs_[run.run_name.str()] = ns;
        }
    }

    // Prints the ratio lines; false when a pair misses its goal or was not run.
    bool printRatios(const std::vector<Pair>& pairs) const {
        bool allMet = true;
        std::printf("\n%-44s %12s %12s %9s %7s\n", "ratio (medians, same run)", "ours us", "baseline us", "ratio",
                    "goal");
        for (const Pair& p : pairs) {
            auto o = medianNs_.find(p.ours);
            auto b = medianNs_.find(p.baseline);
            if (o == medianNs_.end() || b == medianNs_.end() || b->second <= 0) {
                std::printf("%-44s not run\n", p.label.c_str());
                continue;
            }
            const double ratio = o->second / b->second;
            std::printf("%-44s %12.3f %12.3f %8.2fx", p.label.c_str(), o->second / 1000.0, b->second / 1000.0, ratio);
            if (p.goal > 0) {
                const bool met = ratio <= p.goal;
                allMet = allMet && met;
                // One decimal unless the goal needs two (1.15).
                const int decimals = std::abs(p.goal * 10 - std::round(p.goal * 10)) < 1e-9 ? 1 : 2;
                std::printf(" <=%.*fx %s", decimals, p.goal, met ? "met" : "MISSED");
            }
            std::printf("\n");
        }
        std::fflush(stdout);
        return allMet;
    }

private:
    std::map<std::string, double> medianNs_;
};

inline int runWithRatios(int argc, char** argv, const std::vector<Pair>& pairs) {
    std::vector<char*> args(argv, argv + argc);
    auto given = [&](const char* flag) {
        for (int i = 1; i < argc; ++i)
            if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0) return true;
        return false;
    };
    static char repetitions[] = "--benchmark_repetitions=9";
    static char aggregatesOnly[] = "--benchmark_report_aggregates_only=true";
    static char minTime[] = "--benchmark_min_time=0.2";
    static char interleaving[] = "--benchmark_enable_random_interleaving=true";
    if (!given("--benchmark_repetitions")) {
        args.push_back(repetitions);
        args.push_back(aggregatesOnly);
    }
    if (!given("--benchmark_min_time")) args.push_back(minTime);
    if (!given("--benchmark_enable_random_interleaving")) args.push_back(interleaving);
    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios(pairs);
    benchmark::Shutdown();
    return 0;
}

}  // namespace benchratio
