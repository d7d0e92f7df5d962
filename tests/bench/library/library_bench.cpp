// The history browser over 300 conversations of 10 turns (open, and each search after its
// pause, with the longest main-loop stall while the file is read), and the saved builds library
// with 500 builds in 30 games, each figure until the result is painted, beside its budget.

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/app/dispatch.h"
#include "core/app/store_writer.h"
#include "ui/builds/saved_builds_library.h"
#include "ui/builds/saved_builds_list.h"
#include "ui/components/fonts.h"
#include "ui/history/history_browser.h"

namespace {

using namespace corvale;

// The budget is inclusive, and a figure over it only changes the printed word: main still returns
// 0.
void report(const char* what, double ms, double budget) {
    std::printf("[BENCH] library %-36s %9.2f ms  budget %6.1f ms  %s\n", what, ms, budget,
                ms <= budget ? "OK" : "OVER BUDGET");
    std::fflush(stdout);
}

// Turns the loop until `done`, then once more so the result is painted.
template <typename Done>
void spin_until(Done done) {
    QElapsedTimer deadline;
    deadline.start();
    // Gives up after 20 s and returns just as it does on success, so a result that never comes
    // shows up as a figure of about 20000 ms.
    while (!done() && deadline.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

// The longest gap between ticks of a 1 ms timer while it runs.
class StallMeter {
  public:
    StallMeter() {
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // The timer ticks on the main loop, so work that holds the loop delays the next tick,
            // and the gap measures it. Ticks at 3 ms and 21 ms give a stall of 18 ms. An idle loop
            // still shows about 1 ms, the interval itself.
            const double now = double(clock_.nsecsElapsed()) / 1e6;
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
    }
    void start() {
        clock_.start();
        // Zero stands for the moment of start(), so work done before the first tick counts as a
        // gap too.
        last_ = 0;
        longest_ = 0;
        timer_.start();
    }
    double stop() {
        timer_.stop();
        return longest_;
    }

  private:
    QTimer timer_;
    QElapsedTimer clock_;
    double last_ = 0;
    double longest_ = 0;
};

// Takes a copy, so the caller's order is kept. The vector must not be empty. With an even count
// the upper middle is returned: for 8 values, index 4, the fifth smallest.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The number stands near the front, so entries differ although the filler repeats, and the result
// is cut to exactly `length` bytes.
std::string text(const char* stem, int i, size_t length) {
    std::string out = std::string(stem) + " " + std::to_string(i) + " ";
    while (out.size() < length)
        out += "the wandering knight takes the northern road past the ruined keep ";
    return out.substr(0, length);
}

// Turn numbers c * 10 + t run from 0 to 2999 without repeats, so a search can aim at a single
// turn. The questions and answers alone come to about 3.8 MB.
void write_history(const std::filesystem::path& file) {
    json entries = json::array();
    for (int c = 0; c < 300; ++c) {
        json turns = json::array();
        for (int t = 0; t < 10; ++t)
            turns.push_back(
                {{"question", text("question", c * 10 + t, 80)},
                 {"answer", text("answer", c * 10 + t, 1200)},
                 {"mode", "general"},
                 {"sources",
                  json::array({json::array({"Guide", "1 day", "https://example.com"})})}});
        entries.push_back({{"id", "c" + std::to_string(c)},
                           {"kind", "conversation"},
                           {"turns", turns},
                           {"game_name", "Game " + std::to_string(c % 12)},
                           {"timestamp", 1.7e9 + c}});
    }
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // size is read or a browser opens it.
    std::ofstream(file) << entries.dump();
}

// The 500 builds do not divide evenly over 30 games: games 0 to 19 get 17 each, games 20 to 29 get
// 16.
void write_builds(const std::filesystem::path& file) {
    json entries = json::array();
    for (int i = 0; i < 500; ++i) {
        json slot_map = json::object();
        for (const char* s : {"head", "chest", "legs", "boots", "gloves", "belt"})
            slot_map[s] = {{"item", std::string("Item of ") + s + " " + std::to_string(i)},
                           {"stat", "+3"}};
        entries.push_back({{"id", "b" + std::to_string(i)},
                           {"title", "Build " + std::to_string(i)},
                           {"game_name", "Game " + std::to_string(i % 30)},
                           {"question", text("what to wear", i, 120)},
                           {"answer", text("wear this", i, 1500)},
                           {"sources", json::array()},
                           {"loadout_diagram", {{"template_id", "knight"}, {"slots", slot_map}}},
                           {"talent_tree_diagram", nullptr},
                           {"timestamp", 1.7e9 + i}});
    }
    std::ofstream(file) << entries.dump();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    register_font_substitutes();
    // The process id keeps two runs at the same time out of each other's files.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("corvale-bench-library-" + std::to_string(QCoreApplication::applicationPid()));
    std::filesystem::create_directories(folder);
    const auto history = folder / "history.json";
    const auto bookmarks = folder / "bookmarks.json";
    const auto builds = folder / "saved_builds.json";
    write_history(history);
    write_builds(builds);
    std::printf("history file %.1f MB, builds file %.1f MB\n",
                double(std::filesystem::file_size(history)) / 1e6,
                double(std::filesystem::file_size(builds)) / 1e6);

    // A child widget is not visible until its parent is shown, so the host is up before any
    // browser is timed.
    QWidget host;
    host.resize(900, 700);
    host.show();
    StallMeter stalls;

    // History: open (the first one parses the file), then searches.
    std::vector<double> opens;
    double cold_open = 0;
    double cold_stall = 0;
    HistoryBrowser* browser = nullptr;
    for (int round = 0; round < 9; ++round) {
        // The previous browser goes before the clock starts, so its teardown is not timed. In
        // round 0 this deletes a null pointer, which does nothing. The last browser outlives the
        // loop and serves the searches.
        delete browser;
        HistoryBrowserContext ctx;
        ctx.history_file = history;
        ctx.bookmarks_file = bookmarks;
        QElapsedTimer clock;
        // Started before the browser is built, so the constructor's own time on the main loop
        // counts as a stall.
        if (round == 0)
            stalls.start();
        clock.start();
        browser = new HistoryBrowser(&host, ctx);
        browser->resize(900, 700);
        browser->show();
        spin_until([&] { return browser->rendered() >= 1; });
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        if (round == 0) {
            cold_open = ms;
            cold_stall = stalls.stop();
        } else {
            opens.push_back(ms);
        }
    }
    report("history open, first read (300 x 10)", cold_open, 50);
    report("history open, median of 8", median(opens), 50);
    report("history longest main-loop stall on open", cold_stall, 16);

    std::vector<double> searches;
    double started = 0;
    QElapsedTimer search_clock;
    search_clock.start();
    // Stamps the moment the search pause ends, and the loop below subtracts it. With the key at
    // 100 ms, the timer firing at 350 and the result at 362, the figure is 12 ms, not 262.
    QObject::connect(browser->search_timer(), &QTimer::timeout,
                     [&] { started = double(search_clock.nsecsElapsed()) / 1e6; });
    stalls.start();
    // A word growing as if typed, filler words found in every answer, one phrase found in a single
    // turn, and one found nowhere.
    for (const char* word : {"k", "kn", "kni", "knight", "ruined", "answer 2999", "zzz", "road"}) {
        // The count is read before the key event, so only a later render ends the wait.
        const auto before = browser->rendered();
        browser->search_entry()->setText(word);
        // A key release inserts no text, so the field keeps the word just set.
        QTest::keyRelease(browser->search_entry(), Qt::Key_A);
        spin_until([&] { return browser->rendered() > before; });
        searches.push_back(double(search_clock.nsecsElapsed()) / 1e6 - started);
    }
    const double search_stall = stalls.stop();
    report("history search after the pause, median", median(searches), 30);
    report("history search after the pause, slowest",
           *std::max_element(searches.begin(), searches.end()), 30);
    report("history longest stall while searching", search_stall, 16);
    // Deleting a child takes it off its parent's list, so the host does not delete it again.
    delete browser;

    // Builds: 500 in 30 groups.
    SavedBuildsContext bctx;
    bctx.builds_file = builds;
    bctx.detected_game = [] { return std::string("game 7"); };
    // One library serves all nine rounds while the page is rebuilt each time, so only round 0
    // meets it fresh.
    SavedBuildsLibrary library(bctx);
    std::vector<double> lists;
    double cold_list = 0;
    for (int round = 0; round < 9; ++round) {
        QWidget page;
        page.resize(900, 700);
        page.show();
        QElapsedTimer clock;
        clock.start();
        SavedBuildsList* list = library._build_saved_builds_tab(&page, true);
        spin_until([&] { return list->loaded() >= 1; });
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        if (round == 0)
            cold_list = ms;
        else
            lists.push_back(ms);
    }
    report("builds list, first read (500 in 30 games)", cold_list, 60);
    report("builds list, median of 8", median(lists), 60);

    // Workers settle first, since they may still queue writes; then the writer is flushed, and
    // only then is the folder removed.
    spin_until([] { return workers_settled(); });
    (void)store_writer().flush(std::chrono::seconds(5));
    // With an error code, remove_all reports a failure instead of throwing, so a failed cleanup
    // does not end the run in an exception.
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return 0;
}
