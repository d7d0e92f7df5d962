/*
 * Prints the usual console table for a batch of runs, then looks up each run's function name in a
 * budget map fixed at construction. Runs found there get a verdict line, in the one unit chosen
 * for the whole reporter.
 */
#pragma once
// Google Benchmark's console report plus one "[BENCH] name  figure  budget  OK/OVER BUDGET" line
// per benchmark that has a budget, so every benchmark program prints its figures the same way.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace corvale::bench {

class BudgetReporter : public benchmark::ConsoleReporter {
  public:
    enum class Unit { Microseconds, Milliseconds };
    enum class Name { Function, Full };  // Full: with the benchmark's arguments ("/100")

    BudgetReporter(std::map<std::string, double> budgets, Unit unit, Name name = Name::Function)
        : budgets_(std::move(budgets)), unit_(unit), name_(name) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // The key is the bare function name even with Name::Full, so all argument variants of
            // a benchmark share one budget.
            const auto it = budgets_.find(run.run_name.function_name);
            // Skipping zero iterations also keeps the division below valid.
            if (it == budgets_.end() || run.iterations == 0)
                continue;
            const std::string name =
                name_ == Name::Full ? run.benchmark_name() : run.run_name.function_name;
            // The accumulated time is in seconds whatever unit the benchmark displays: 0.5 s over
            // 100 iterations gives 0.005 s, printed as 5000 us or 5 ms.
            const double seconds = run.real_accumulated_time / double(run.iterations);
            const char* verdict = nullptr;
            if (unit_ == Unit::Microseconds) {
                const double us = seconds * 1e6;
                verdict = us <= it->second ? "OK" : "OVER BUDGET";
                std::printf("[BENCH] %-32s %12.3f us  budget %10.1f us  %s\n", name.c_str(), us,
                            it->second, verdict);
            } else {
                const double ms = seconds * 1e3;
                verdict = ms <= it->second ? "OK" : "OVER BUDGET";
                std::printf("[BENCH] %-32s %10.3f ms  budget %8.1f ms  %s\n", name.c_str(), ms,
                            it->second, verdict);
            }
        }
        std::fflush(stdout);
    }

  private:
    // Limits are compared unconverted, so they must be in unit_: 10 ms is 10000 under
    // Microseconds.
    std::map<std::string, double> budgets_;
    Unit unit_;
    Name name_;
};

}  // namespace corvale::bench
