// History store speed with a full history: 300 conversations of 10 turns each, and the bad input
// of 300 entries of 100 KB each and a settings slider dragged at 60 updates a second. A save costs
// the main loop only the queueing; the store writer writes it in the background, and that write
// is timed as the flush that waits for it. Prints each median beside its budget.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "../../support/temp_dir.h"
#include "core/app/array_store.h"
#include "core/app/json_store.h"
#include "core/app/settings_store.h"
#include "core/app/store_writer.h"
#include "core/conversation/history_store.h"

using namespace corvale;

namespace {

json make_turn(int conversation, int turn) {
    std::string answer;
    while (answer.size() < 800)
        answer += "The boss in phase two summons adds; stagger it with heavy attacks. ";
    return {{"question", "How do I beat boss " + std::to_string(conversation) + " step " +
                             std::to_string(turn) + "?"},
            {"answer", answer},
            {"mode", "general"},
            {"sources", json::array({json::array({"Guide", "2 days ago", "https://example.com/a"}),
                                     json::array({"Wiki", "", "https://example.com/b"})})}};
}

double median_ms(int runs, const std::function<void()>& body) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        body();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void report(const char* what, double ms, double budget) {
    std::printf("%-66s %8.2f ms  (budget %.0f ms)  %s\n", what, ms, budget,
                ms <= budget ? "ok" : "OVER BUDGET");
}

// Resident memory in MB from /proc (0 where there is none).
double resident_mb() {
    std::ifstream statm("/proc/self/statm");
    double pages_total = 0;
    double pages_resident = 0;
    if (!(statm >> pages_total >> pages_resident))
        return 0;
    return pages_resident * 4096.0 / (1024.0 * 1024.0);
}

double elapsed_ms(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since)
        .count();
}

struct SaveTimes {
    double main_loop_ms;
    double write_ms;
};

// Medians of the main-loop part of `save` (the call) and of its background write (the flush
// after it), one save at a time, as saves come when an answer ends.
SaveTimes time_saves(int runs, const std::function<void()>& save) {
    std::vector<double> calls;
    std::vector<double> writes;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        save();
        calls.push_back(elapsed_ms(start));
        const auto written = std::chrono::steady_clock::now();
        if (!store_writer().flush(std::chrono::seconds(60)))
            std::printf("(a write did not finish within 60 s)\n");
        writes.push_back(elapsed_ms(written));
    }
    std::sort(calls.begin(), calls.end());
    std::sort(writes.begin(), writes.end());
    return {calls[calls.size() / 2], writes[writes.size() / 2]};
}

// The bad input: 300 entries of 100 KB each. Saves one at a time, then a burst of saves arriving
// while the previous one is still being written.
void bad_input_history(const std::filesystem::path& file) {
    json entries = json::array();
    std::string answer;
    while (answer.size() < 100 * 1024)
        answer += "A long answer about every boss of every region, repeated to fill the entry. ";
    for (int c = 0; c < 300; ++c) {
        entries.push_back({{"id", "big-" + std::to_string(c)},
                           {"kind", "conversation"},
                           {"turns", json::array({{{"question", "q" + std::to_string(c)},
                                                   {"answer", answer},
                                                   {"mode", "general"},
                                                   {"sources", json::array()}}})},
                           {"game_name", "Hades"},
                           {"timestamp", 1700000000.0 + c}});
    }
    if (atomic_write_json(file, entries)) {
        std::printf("could not write the fixture\n");
        return;
    }
    std::printf("\nbad input: history file of 300 x 100 KB: %.1f MB\n",
                double(std::filesystem::file_size(file)) / (1024.0 * 1024.0));
    int turn = 0;
    const auto save = [&] {
        const json turns = json::array(
            {{{"question", "q" + std::to_string(turn)}, {"answer", answer.substr(0, 90 * 1024)}}});
        ++turn;
        history_store::save_conversation("big-299", turns, "Hades", file);
    };
    save();  // the first read parses the file; later saves find it in memory
    store_writer().flush(std::chrono::seconds(60));
    const SaveTimes one = time_saves(11, save);
    report("  save_conversation on the main loop, 300 x 100 KB", one.main_loop_ms, 16);
    std::printf("  %-64s %8.2f ms  (in the background)\n", "its write by the store writer",
                one.write_ms);

    // A burst: each save comes while the one before is still on its way to the disk.
    double worst = 0;
    const auto burst = std::chrono::steady_clock::now();
    for (int i = 0; i < 10; ++i) {
        const auto start = std::chrono::steady_clock::now();
        save();
        worst = std::max(worst, elapsed_ms(start));
    }
    const double queued = elapsed_ms(burst);
    const auto written = std::chrono::steady_clock::now();
    store_writer().flush(std::chrono::seconds(60));
    report("  worst of 10 saves in a burst (the previous one still being written)", worst, 16);
    std::printf("  %-64s %8.2f ms  (10 saves queued in %.1f ms)\n",
                "the burst written after its last save", elapsed_ms(written), queued);
    const auto back = read_json_file(file);
    const bool last_on_disk =
        back && back->is_array() && back->size() == 300 &&
        back->back()["turns"][0]["question"] == "q" + std::to_string(turn - 1);
    std::printf("  the last save is what the file holds: %s\n", last_on_disk ? "yes" : "NO");
}

// A settings slider dragged for two seconds at 60 updates a second, each update a save.
void slider_drag(const std::filesystem::path& file) {
    json settings = load_settings(file);
    double worst = 0;
    double total = 0;
    constexpr int kUpdates = 120;
    auto tick = std::chrono::steady_clock::now();
    for (int i = 1; i <= kUpdates; ++i) {
        tick += std::chrono::microseconds(16667);
        std::this_thread::sleep_until(tick);
        settings["alpha"] = 0.3 + i / 1000.0;
        const auto start = std::chrono::steady_clock::now();
        save_settings(settings, file);
        const double ms = elapsed_ms(start);
        worst = std::max(worst, ms);
        total += ms;
    }
    store_writer().flush(std::chrono::seconds(60));
    std::printf("\nbad input: a settings slider at 60 updates/s for 2 s (%d saves)\n", kUpdates);
    report("  worst save_settings on the main loop", worst, 16);
    std::printf("  %-64s %8.3f ms\n", "mean save_settings on the main loop", total / kUpdates);
    const auto back = read_json_file(file);
    std::printf(
        "  the last value is what the file holds: %s\n",
        back && back->value("alpha", 0.0) == settings["alpha"].get<double>() ? "yes" : "NO");
}

}  // namespace

int main() {
    corvale::testing::TempDir dir;
    const auto file = dir / "history.json";
    json entries = json::array();
    for (int c = 0; c < 300; ++c) {
        json turns = json::array();
        for (int t = 0; t < 10; ++t)
            turns.push_back(make_turn(c, t));
        entries.push_back({{"id", "conversation-" + std::to_string(c)},
                           {"kind", "conversation"},
                           {"turns", turns},
                           {"game_name", c % 3 == 0 ? "Elden Ring" : "Hades"},
                           {"timestamp", 1700000000.0 + c}});
    }
    if (atomic_write_json(file, entries)) {
        std::printf("could not write the fixture\n");
        return 1;
    }
    std::printf("history file: %.1f MB\n",
                double(std::filesystem::file_size(file)) / (1024.0 * 1024.0));

    json grown = entries.back()["turns"];
    grown.push_back(make_turn(299, 10));
    // The first read parses the file; later saves find it in memory. What the first save adds to
    // the resident memory is mostly what the writer keeps to reuse entry texts (a copy of each
    // entry and its text); a figure, not a budget.
    const double before_mb = resident_mb();
    (void)read_store_array(file);
    const double parsed_mb = resident_mb();
    history_store::save_conversation("conversation-299", grown, "Hades", file);
    store_writer().flush(std::chrono::seconds(60));
    if (before_mb > 0)
        std::printf("resident memory: history parsed +%.1f MB, after the first save +%.1f MB\n",
                    parsed_mb - before_mb, resident_mb() - parsed_mb);
    const SaveTimes update = time_saves(
        21, [&] { history_store::save_conversation("conversation-299", grown, "Hades", file); });
    report("save_conversation on the main loop, 300 x 10 turns (update last)", update.main_loop_ms,
           10);
    report("  its write by the store writer (update last)", update.write_ms, 10);
    const SaveTimes added = time_saves(21, [&] {
        history_store::save_conversation("", json::array({make_turn(0, 0)}), "", file);
    });
    report("save_conversation on the main loop, 300 x 10 turns (new, drops oldest)",
           added.main_loop_ms, 10);
    report("  its write by the store writer (new, drops oldest)", added.write_ms, 10);
    size_t found = 0;
    report("list_entries with a search over 300 x 10 turns",
           median_ms(21, [&] { found = history_store::list_entries("", "STAGGER", file).size(); }),
           10);
    report("list_entries with a search that matches nothing",
           median_ms(21, [&] { found += history_store::list_entries("", "dragon", file).size(); }),
           10);
    std::printf("(matched %zu)\n", found);

    // Where a save's time goes: the same document read back from memory, turned into text, and
    // written by the atomic writer (text plus file write and rename). Not budgets of their own.
    std::printf("\nbreakdown of one save (medians):\n");
    const json document = read_store_array(file).entries();
    const double read = median_ms(21, [&] { found += read_store_array(file).entries().size(); });
    const double dump = median_ms(
        21, [&] { found += document.dump(2, ' ', false, json::error_handler_t::replace).size(); });
    const double write = median_ms(21, [&] { found += atomic_write_json(file, document) ? 1 : 0; });
    std::printf("  %-56s %8.2f ms\n", "read_store_array, unchanged file", read);
    std::printf("  %-56s %8.2f ms\n", "nlohmann dump, two-space indentation", dump);
    std::printf("  %-56s %8.2f ms\n", "atomic_write_json (dump + file write + rename)", write);
    // The same bytes written and renamed into place without the text step.
    const std::string text = document.dump(2, ' ', false, json::error_handler_t::replace);
    const double bytes = median_ms(21, [&] {
        {
            std::ofstream out(dir / "scratch.json", std::ios::binary | std::ios::trunc);
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
        }
        std::filesystem::rename(dir / "scratch.json", dir / "scratch-target.json");
    });
    std::printf("  %-56s %8.2f ms\n", "file write + rename of the same text", bytes);

    bad_input_history(dir / "big-history.json");
    slider_drag(dir / "companion_settings.json");
    return 0;
}
