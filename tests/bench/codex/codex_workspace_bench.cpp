// Codex tab budgets: the library of 50 stored wikis of 200 pages each shown <= 200 ms (read on a
// worker); the detail view of a 200-page wiki shown <= 100 ms; no main-loop stall over 16 ms
// while a population run writes pages against a private development backend. Each figure is
// printed beside its budget after the run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "../../support/temp_dir.h"
#include "codex_bench_main.h"
#include "core/app/dispatch.h"
#include "core/app/store_writer.h"
#include "core/codex/codex_model.h"
#include "core/codex/codex_store.h"
#include "core/services/auth_session.h"
#include "devserver_fixture.h"
#include "ui/codex/codex_workspace.h"

namespace corvale::codex {
namespace {

namespace fs = std::filesystem;

// 200 pages in 5 categories; every fourth page written with 300 words in three sections.
json stored_wiki(const std::string& game, int pages) {
    json wiki = new_wiki(game);
    for (int c = 0; c < 5; ++c)
        wiki["categories"].push_back({{"id", "c" + std::to_string(c)},
                                      {"name", "Category " + std::to_string(c)},
                                      {"collapsed", true}});
    // The same 100-word text fills each of a written page's three sections, which makes its 300
    // words.
    std::string words;
    for (int i = 0; i < 100; ++i)
        words += "word" + std::to_string(i) + " ";
    for (int i = 0; i < pages; ++i) {
        json page = new_page("Page " + std::to_string(i), "lore", "About page " + std::to_string(i),
                             json::array({{{"heading", "Overview"}, {"outline", "The basics."}},
                                          {{"heading", "Details"}, {"outline", "More."}},
                                          {{"heading", "Tips"}, {"outline", "Practical."}}}));
        // The ids match the categories c0 to c4 built above, so 200 pages spread evenly, 40 to a
        // category.
        page["category_id"] = "c" + std::to_string(i % 5);
        // Of 200 pages, 50 come out written and 150 unwritten; the stall benchmark below relies on
        // having more than 50 unwritten ones.
        if (i % 4 == 0) {
            page["written"] = true;
            for (json& section : page["sections"])
                section["paragraphs"] = json::array({words});
        }
        wiki["pages"].push_back(std::move(page));
    }
    return wiki;
}

// Runs the main loop in slices of about 1 ms until `done` holds, testing it before the first
// slice, and gives false once `ms` has passed. The slices don't block waiting for events, so the
// condition is polled continuously. The deadline is checked only between slices, so one long event
// handler can overrun it.
bool wait_until(const std::function<bool()>& done, int ms = 30000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// Wikis named "Game 0", "Game 1" and so on, stored in a temporary folder. The constructor waits up
// to 60 s for the store writer, to keep the writing of the fixture out of the timed loops.
struct Library {
    corvale::testing::TempDir dir;
    fs::path codex() const { return dir.path() / "codex"; }
    Library(int wikis, int pages) {
        for (int i = 0; i < wikis; ++i)
            save_wiki(stored_wiki("Game " + std::to_string(i), pages), codex());
        store_writer().flush(std::chrono::seconds(60));
    }
};

// The settings shared by the three benchmarks; the stall benchmark adds its own `api` and
// `show_toast`.
CodexWorkspaceContext bench_context(const fs::path& codex) {
    CodexWorkspaceContext c;
    c.codex_dir = codex;
    c.detected_game = [] { return std::string(); };
    return c;
}

void BM_library_50_wikis_200_pages(benchmark::State& state) {
    Library library(50, 200);
    QWidget host;
    host.resize(960, 900);
    host.show();
    for (auto _ : state) {
        auto* ws = _build_codex_tab(&host, bench_context(library.codex()), false);
        // The tiles are counted under `host`, which outlives the iterations, so the previous
        // workspace must be deleted before the next one is built, or its tiles would count too.
        if (!wait_until([&] { return host.findChildren<QWidget*>("codex-tile").size() == 50; }))
            state.SkipWithError("the library did not show 50 tiles");
        QApplication::sendPostedEvents(nullptr, 0);
        state.PauseTiming();
        delete ws;
        // Lets background work end off the clock, so that it can't run into the next iteration's
        // time.
        wait_until([] { return workers_settled(); });
        state.ResumeTiming();
    }
}
// Wall-clock time, because the wikis are read on a worker and the main thread's CPU time would not
// include that work.
BENCHMARK(BM_library_50_wikis_200_pages)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_detail_200_page_wiki(benchmark::State& state) {
    Library library(1, 200);
    QWidget host;
    host.resize(960, 900);
    host.show();
    auto* ws = _build_codex_tab(&host, bench_context(library.codex()), false);
    // The library finishes its first display here, before the loop, so only the detail view is
    // timed.
    wait_until([&] { return host.findChild<QWidget*>("codex-tile") != nullptr; });
    for (auto _ : state) {
        ws->show_detail("Game 0");
        if (!wait_until([&] { return host.findChild<QWidget*>("codex-overview") != nullptr; }))
            state.SkipWithError("the detail view did not show");
        QApplication::sendPostedEvents(nullptr, 0);
        state.PauseTiming();
        ws->show_library();
        // The old overview must be gone before the next iteration, or its wait would succeed at
        // once and time nothing.
        wait_until([&] { return host.findChild<QWidget*>("codex-overview") == nullptr; });
        state.ResumeTiming();
    }
    delete ws;
}
BENCHMARK(BM_detail_200_page_wiki)->Unit(benchmark::kMillisecond)->UseRealTime();

// The longest gap between ticks of a 4 ms main-loop timer while a run writes 50 pages of a
// 200-page wiki (the development backend's offline engine answers each).
void BM_population_main_loop_stall(benchmark::State& state) {
    corvale::testing::DevServer server;
    if (!server.start()) {
        state.SkipWithError("no development backend");
        return;
    }
    corvale::testing::TempDir dir;
    const std::string token = server.create_account("bench@example.com", "password-123");
    AuthSession session(dir.path() / "auth_token.json");
    session.store_token(token);
    ApiContext api{server.base_url(), &session};
    for (auto _ : state) {
        const fs::path codex = dir.path() / "codex";
        json wiki = stored_wiki("Stall Game", 200);
        int unwritten = 0;
        // Leaves the first 50 unwritten pages for the run and marks the others written. Pages 0,
        // 4, 8 and so on are written already, so the 50th unwritten one is page 66, and page 67 is
        // the first to be marked here.
        for (json& page : wiki["pages"])
            if (!page.value("written", false) && ++unwritten > 50)
                page["written"] = true;
        save_wiki(wiki, codex);
        store_writer().flush(std::chrono::seconds(60));
        QWidget host;
        host.resize(960, 900);
        host.show();
        bool finished = false;
        CodexWorkspaceContext c = bench_context(codex);
        c.api = &api;
        // The run's end is known only from the opening words of its toast; if that wording
        // changes, the wait below lasts its full 120 s and reports an error.
        c.show_toast = [&](const QString& text) {
            finished = text.startsWith("All unfinished") || text.startsWith("Page population");
        };
        auto* ws = _build_codex_tab(&host, std::move(c), false);
        ws->show_detail("Stall Game");
        wait_until([&] { return host.findChild<QWidget*>("codex-population-button") != nullptr; });
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0, worst = 0;
        QTimer tick;
        tick.setInterval(4);
        // A gap includes the timer's own 4 ms interval: ticks at 100 ms and 120 ms count as 20 ms,
        // over the budget of 16.
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            worst = std::max(worst, now - last);
            last = now;
        });
        tick.start();
        // Restarts the measurement just before the click. The direct call runs the click handler
        // at once, so its time falls into the first gap.
        last = clock.nsecsElapsed();
        QMetaObject::invokeMethod(host.findChild<QWidget*>("codex-population-button"), "click",
                                  Qt::DirectConnection);
        if (!wait_until([&] { return finished; }, 120000))
            state.SkipWithError("the run did not finish");
        tick.stop();
        // The reported time is the worst gap, not the length of the run: 20,000,000 ns is passed
        // as 0.02 s and shown as 20 ms.
        state.SetIterationTime(double(worst) / 1e9);
        delete ws;
        wait_until([] { return workers_settled(); });
    }
}
// One iteration, since the library would otherwise repeat the whole run until these few
// milliseconds added up to its minimum time, and would average the worst gaps.
BENCHMARK(BM_population_main_loop_stall)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

// Keys are the bare function names, without suffixes such as /real_time that the library adds to a
// run's name; a renamed benchmark needs its key renamed too.
const std::map<std::string, double> kBudgetsMs = {
    {"BM_library_50_wikis_200_pages", 200.0},
    {"BM_detail_200_page_wiki", 100.0},
    {"BM_population_main_loop_stall", 16.0},
};

}  // namespace
}  // namespace corvale::codex

int main(int argc, char** argv) {
    return corvale::codex::run_codex_benchmarks(argc, argv, corvale::codex::kBudgetsMs);
}
