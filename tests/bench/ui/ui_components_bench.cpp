// Speed of the shared components, each figure printed beside its budget.

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include <benchmark/benchmark.h>

#include "../budget_reporter.h"

#include "ui/components/compact_shell.h"
#include "ui/components/focused_icons.h"
#include "ui/components/fonts.h"
#include "ui/components/text_fit.h"

namespace {

using namespace corvale;

// The call before the loop uses the same text, width, family and size as the timed one, so the
// loop measures a repeated fit.
void BM_fit_text_100_chars_cached(benchmark::State& state) {
    const QString text = QString("Baldur's Gate 3 - Act Two: Shadow-Cursed Lands, ") +
                         QString("Moonrise Towers and the Last Light Inn quests....");
    (void)fit_text(text, 180, "Segoe UI", 11);  // metrics now cached
    for (auto _ : state)
        benchmark::DoNotOptimize(fit_text(text, 180, "Segoe UI", 11));
}
BENCHMARK(BM_fit_text_100_chars_cached)->Unit(benchmark::kMicrosecond);

// For comparison: a different 100-character text every time, so every width is shaped anew.
void BM_fit_text_100_chars_new_text(benchmark::State& state) {
    const QString base = QString("Baldur's Gate 3 - Act Two: Shadow-Cursed Lands, ") +
                         QString("Moonrise Towers and the Last Light Inn quests.");
    int n = 0;
    for (auto _ : state) {
        // Zero padding keeps the length fixed: 94 characters of base plus six digits make 100,
        // with n = 7 giving "000007". The modulo stops the number from growing to a seventh digit.
        const QString text = base + QString::number(n++ % 1000000).rightJustified(6, '0');
        benchmark::DoNotOptimize(fit_text(text, 180, "Segoe UI", 11));
    }
}
BENCHMARK(BM_fit_text_100_chars_new_text)->Unit(benchmark::kMicrosecond);

// Differs from the x1 benchmark only in the fourth argument. The figure is asked for in
// milliseconds, but its entry in kBudgetsUs is in microseconds: 30000 there means 30 ms.
void BM_compact_shell_raster_x3(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(render_compact_shell(1200, 760, 1.0, false, "#8B6BFF"));
}
BENCHMARK(BM_compact_shell_raster_x3)->Unit(benchmark::kMillisecond);

void BM_compact_shell_raster_x1(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(render_compact_shell(1200, 760, 1.0, true, "#8B6BFF"));
}
BENCHMARK(BM_compact_shell_raster_x1)->Unit(benchmark::kMillisecond);

// One call before the loop keeps the first creation of the icon out of the figure. Name, colour
// and size must stay equal in both calls.
void BM_icon_from_cache(benchmark::State& state) {
    (void)focused_nav_icon("settings", "#9A93B0", 18);
    for (auto _ : state)
        benchmark::DoNotOptimize(focused_nav_icon("settings", "#9A93B0", 18));
}
BENCHMARK(BM_icon_from_cache)->Unit(benchmark::kMicrosecond);

// Budgets in microseconds, by benchmark name.
const std::map<std::string, double> kBudgetsUs = {
    {"BM_fit_text_100_chars_cached", 20.0},
    {"BM_fit_text_100_chars_new_text", 20.0},
    {"BM_compact_shell_raster_x3", 30000.0},
    {"BM_compact_shell_raster_x1", 4000.0},
    {"BM_icon_from_cache", 5.0},
};

}  // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin while QApplication is constructed, so the variable has to be
    // set before that. A value the caller has exported is kept.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    register_font_substitutes();
    benchmark::Initialize(&argc, argv);
    // Budgets are looked up by benchmark name, so renaming a benchmark function means renaming its
    // key in kBudgetsUs too.
    corvale::bench::BudgetReporter reporter(kBudgetsUs,
                                            corvale::bench::BudgetReporter::Unit::Microseconds);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
