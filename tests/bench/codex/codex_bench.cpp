// Codex budgets: slugify + strip_markup over a 5,000-word page <= 1 ms; load + save of a
// 200-page wiki <= 20 ms (what the caller waits for: the file itself is written by the store
// writer, and write_ms is one save to the end of that write). Each figure is printed beside its
// budget after the run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>

#include "core/app/store_writer.h"
#include "core/codex/codex_model.h"
#include "core/codex/codex_store.h"

namespace corvale::codex {
namespace {

namespace fs = std::filesystem;

const char* const WORDS[] = {"the",      "covenant", "rose", "against", "Margit", "in",
                             "Limgrave", "and",      "fell", "before",  "dawn",   "Pokémon",
                             "shadow",   "keep",     "rune", "élite",   "bosses", "of"};

// A paragraph of `words` words with a link every 15 words and a citation every 20.
std::string paragraph(std::mt19937& rng, int words) {
    std::string text;
    for (int i = 1; i <= words; ++i) {
        const std::string word = WORDS[rng() % std::size(WORDS)];
        text += i % 15 == 0 ? "[[" + word + " Page]]" : word;
        if (i % 20 == 0)
            text += "[" + std::to_string(i % 9 + 1) + "]";
        text += i % 12 == 0 ? ". " : " ";
    }
    return text;
}

json written_page(std::mt19937& rng, const std::string& title, int sections, int paragraphs,
                  int words) {
    json page = new_page(title, "guide", "A one-line summary of " + title + ".");
    for (int s = 0; s < sections; ++s) {
        json body = json::array();
        for (int p = 0; p < paragraphs; ++p)
            body.push_back(paragraph(rng, words));
        page["sections"].push_back({{"heading", "Section " + std::to_string(s)},
                                    {"paragraphs", body},
                                    {"grounded", true},
                                    {"mine", false},
                                    {"summary_of", nullptr},
                                    {"outline", ""}});
    }
    page["facts"] = json::array(
        {{{"label", "Region"}, {"value", "Limgrave"}}, {{"label", "Level"}, {"value", "30"}}});
    for (int r = 0; r < 6; ++r)
        page["refs"].push_back({{"title", "Source " + std::to_string(r)},
                                {"age", "2 days ago"},
                                {"url", "https://example.invalid/" + std::to_string(r)}});
    page["written"] = true;
    page["updated"] = now_seconds();
    return page;
}

void BM_slugify_and_strip_markup_5000_word_page(benchmark::State& state) {
    std::mt19937 rng(1);
    const json page = written_page(rng, "Margit", 10, 5, 100);  // 5,000 words
    for (auto _ : state) {
        size_t total = 0;
        for (const json& section : page["sections"]) {
            total += slugify(section["heading"]).size();
            for (const json& text : section["paragraphs"]) {
                const std::string& raw = text.get_ref<const std::string&>();
                total += strip_markup(raw).size();
                total += slugify(raw).size();
                for (const MarkupMatch& link : find_links(raw))
                    total += slugify(link.inner).size();
            }
        }
        benchmark::DoNotOptimize(total);
    }
    state.counters["words"] = page_word_count(page);
    state.counters["budget_ms"] = 1;
}

void BM_load_and_save_200_page_wiki(benchmark::State& state) {
    std::mt19937 rng(2);
    json wiki = new_wiki("Elden Ring");
    add_category(wiki, "Bosses");
    for (int i = 0; i < 200; ++i)
        upsert_page(wiki, written_page(rng, "Page " + std::to_string(i), 4, 2, 60));
    const fs::path folder = fs::temp_directory_path() /
                            ("corvale-codex-bench-" + std::to_string(std::random_device{}()));
    fs::create_directories(folder);
    save_wiki(wiki, folder);
    for (auto _ : state) {
        std::optional<json> loaded = load_wiki("Elden Ring", folder);
        if (!loaded) {
            state.SkipWithError("load failed");
            break;
        }
        save_wiki(*loaded, folder);
    }
    // The saves above are written by the store writer; the file is looked at once it has them.
    // One more save, timed to the end of its background write.
    corvale::store_writer().flush(std::chrono::seconds(60));
    const auto start = std::chrono::steady_clock::now();
    save_wiki(wiki, folder);
    corvale::store_writer().flush(std::chrono::seconds(60));
    state.counters["write_ms"] =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.counters["file_kb"] =
        static_cast<double>(fs::file_size(wiki_path("Elden Ring", folder))) / 1024.0;
    state.counters["budget_ms"] = 20;
    fs::remove_all(folder);
}

// The same with every load read from the file: each save is written before the next load, so
// the load parses the file rather than taking the document still on its way to the disk.
void BM_load_from_file_and_save_200_page_wiki(benchmark::State& state) {
    std::mt19937 rng(2);
    json wiki = new_wiki("Elden Ring");
    add_category(wiki, "Bosses");
    for (int i = 0; i < 200; ++i)
        upsert_page(wiki, written_page(rng, "Page " + std::to_string(i), 4, 2, 60));
    const fs::path folder = fs::temp_directory_path() /
                            ("corvale-codex-bench-" + std::to_string(std::random_device{}()));
    fs::create_directories(folder);
    save_wiki(wiki, folder);
    for (auto _ : state) {
        state.PauseTiming();
        corvale::store_writer().flush(std::chrono::seconds(60));
        state.ResumeTiming();
        std::optional<json> loaded = load_wiki("Elden Ring", folder);
        if (!loaded) {
            state.SkipWithError("load failed");
            break;
        }
        save_wiki(*loaded, folder);
    }
    corvale::store_writer().flush(std::chrono::seconds(60));
    state.counters["budget_ms"] = 20;
    fs::remove_all(folder);
}

BENCHMARK(BM_slugify_and_strip_markup_5000_word_page)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_load_and_save_200_page_wiki)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_load_from_file_and_save_200_page_wiki)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's mean time per iteration for the summary.
class BudgetReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0)
                continue;
            ms_[run.benchmark_name()] = run.GetAdjustedRealTime() *
                                        benchmark::GetTimeUnitMultiplier(benchmark::kMillisecond) /
                                        benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    const std::map<std::string, double>& figures() const { return ms_; }

  private:
    std::map<std::string, double> ms_;
};

}  // namespace
}  // namespace corvale::codex

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    corvale::codex::BudgetReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const std::map<std::string, std::pair<const char*, double>> budgets = {
        {"BM_slugify_and_strip_markup_5000_word_page", {"slugify + strip_markup, 5,000 words", 1}},
        {"BM_load_and_save_200_page_wiki", {"load + save, 200-page wiki", 20}},
        {"BM_load_from_file_and_save_200_page_wiki", {"load from the file + save, 200 pages", 20}},
    };
    int over = 0;
    for (const auto& [name, ms] : reporter.figures()) {
        auto it = budgets.find(name);
        if (it == budgets.end())
            continue;
        const bool ok = ms <= it->second.second;
        over += ok ? 0 : 1;
        std::printf("%-40s %8.3f ms   budget %5.1f ms   %s\n", it->second.first, ms,
                    it->second.second, ok ? "within budget" : "OVER BUDGET");
    }
    return over == 0 ? 0 : 1;
}
