// History store speed with a full history: 300 conversations of 10 turns each. Prints each
// median beside its budget.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "../../support/temp_dir.h"
#include "core/app/array_store.h"
#include "core/app/json_store.h"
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
    std::printf("%-58s %8.2f ms  (budget %.0f ms)  %s\n", what, ms, budget,
                ms <= budget ? "ok" : "OVER BUDGET");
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
    report("save_conversation, 300 stored x 10 turns (update last)",
           median_ms(
               21,
               [&] { history_store::save_conversation("conversation-299", grown, "Hades", file); }),
           15);
    report("save_conversation, 300 stored x 10 turns (new, drops oldest)",
           median_ms(21,
                     [&] {
                         history_store::save_conversation("", json::array({make_turn(0, 0)}), "",
                                                          file);
                     }),
           15);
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
    return 0;
}
