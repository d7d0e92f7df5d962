#pragma once
// The main of the Codex widget benchmarks: an offscreen application unless a display is asked
// for, the substitute fonts, and each figure printed beside its budget in milliseconds.

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <map>
#include <string>

#include "../budget_reporter.h"
#include "ui/components/fonts.h"

namespace corvale::codex {

inline int run_codex_benchmarks(int argc, char** argv,
                                const std::map<std::string, double>& budgets_ms) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    corvale::register_font_substitutes();
    benchmark::Initialize(&argc, argv);
    corvale::bench::BudgetReporter reporter(budgets_ms,
                                            corvale::bench::BudgetReporter::Unit::Milliseconds);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace corvale::codex
