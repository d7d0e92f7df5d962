// Codex reader budgets: rendering a 5,000-word page with 40 citations and 30 links <= 30 ms;
// switching pages in a 200-page wiki, sidebar included, <= 50 ms; opening the reader on a
// 200-page wiki <= 150 ms. Each figure is printed beside its budget after the run.
#include <benchmark/benchmark.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QTextBrowser>

#include <cstdio>
#include <map>
#include <string>

#include "codex_bench_main.h"
#include "core/codex/codex_model.h"
#include "ui/codex/codex_reader.h"

namespace corvale::codex {
namespace {

// A written page of `words` words in 10 sections, with `citations` citations and `links` links.
json long_page(const std::string& title, int words, int citations, int links) {
    json page = new_page(title, "guide", "A summary of " + title + ".");
    page["written"] = true;
    page["refs"] = json::array();
    for (int r = 0; r < 8; ++r)
        page["refs"].push_back({{"title", "Source " + std::to_string(r)},
                                {"age", "1 day"},
                                {"url", "https://example.com/" + std::to_string(r)}});
    page["facts"] = json::array({{{"label", "Region"}, {"value", "Limgrave"}}});
    const int per_section = words / 10;
    int cited = 0, linked = 0;
    for (int s = 0; s < 10; ++s) {
        json paragraphs = json::array();
        std::string text;
        for (int i = 1; i <= per_section; ++i) {
            text += "word ";
            const int n = s * per_section + i;
            if (linked < links && n % (words / links) == 0)
                text += "[[Page " + std::to_string(linked++) + "]] ";
            if (cited < citations && n % (words / citations) == 0)
                text += "[" + std::to_string(cited++ % 8 + 1) + "] ";
            if (i % 100 == 0) {
                paragraphs.push_back(text);
                text.clear();
            }
        }
        if (!text.empty())
            paragraphs.push_back(text);
        page["sections"].push_back({{"heading", "Section " + std::to_string(s)},
                                    {"paragraphs", paragraphs},
                                    {"grounded", true}});
    }
    return page;
}

json big_wiki(int pages) {
    json wiki = new_wiki("Elden Ring");
    for (int i = 0; i < pages; ++i)
        wiki["pages"].push_back(long_page("Page " + std::to_string(i), 300, 3, 3));
    return wiki;
}

ReaderOptions quiet_options() {
    ReaderOptions options;
    options.context.codex_dir = "/nonexistent-bench-folder";
    return options;
}

// The page laid out at the view's width, and the sidebar's pending layout, polish and deletion
// of the replaced one handled, as before the next frame.
void settle(ReaderWindow& reader) {
    benchmark::DoNotOptimize(reader.view()->document()->documentLayout()->documentSize());
    QApplication::sendPostedEvents(nullptr, 0);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BM_render_5000_word_page(benchmark::State& state) {
    json wiki = new_wiki("Elden Ring");
    wiki["pages"].push_back(long_page("Margit", 5000, 40, 30));
    ReaderWindow reader(nullptr, wiki, quiet_options());
    reader.resize(900, 640);
    reader.show();
    settle(reader);
    for (auto _ : state) {
        reader.show_page("margit");
        settle(reader);
    }
}
BENCHMARK(BM_render_5000_word_page)->Unit(benchmark::kMillisecond);

void BM_switch_page_200_page_wiki(benchmark::State& state) {
    ReaderWindow reader(nullptr, big_wiki(200), quiet_options());
    reader.resize(900, 640);
    reader.show();
    settle(reader);
    int i = 0;
    for (auto _ : state) {
        reader.show_page("page-" + std::to_string(++i % 200));
        settle(reader);
    }
}
BENCHMARK(BM_switch_page_200_page_wiki)->Unit(benchmark::kMillisecond);

void BM_open_reader_200_page_wiki(benchmark::State& state) {
    const json wiki = big_wiki(200);
    for (auto _ : state) {
        auto* reader = new ReaderWindow(nullptr, wiki, quiet_options());
        reader->resize(900, 640);
        reader->show();
        settle(*reader);
        state.PauseTiming();
        delete reader;
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_open_reader_200_page_wiki)->Unit(benchmark::kMillisecond);

const std::map<std::string, double> kBudgetsMs = {
    {"BM_render_5000_word_page", 30.0},
    {"BM_switch_page_200_page_wiki", 50.0},
    {"BM_open_reader_200_page_wiki", 150.0},
};

}  // namespace
}  // namespace corvale::codex

int main(int argc, char** argv) {
    return corvale::codex::run_codex_benchmarks(argc, argv, corvale::codex::kBudgetsMs);
}
