// Speed of the diagrams, each figure printed beside its budget.

#include <QApplication>
#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include <benchmark/benchmark.h>

#include "../budget_reporter.h"

#include "core/diagrams/loadout_client.h"
#include "temp_dir.h"
#include "ui/components/fonts.h"
#include "ui/diagrams/loadout_diagram.h"
#include "ui/diagrams/talent_tree.h"

namespace {

using namespace corvale;
namespace fs = std::filesystem;

corvale::testing::TempDir& scratch() {
    static corvale::testing::TempDir dir;
    return dir;
}

fs::path template_file(const std::string& id, int w, int h) {
    const fs::path p = scratch().path() / (id + ".png");
    if (!fs::exists(p)) {
        QImage img(w, h, QImage::Format_RGBA8888);
        img.fill(Qt::transparent);
        for (int y = h / 8; y < h - h / 8; ++y)
            for (int x = w / 4; x < w - w / 4; ++x)
                img.setPixelColor(x, y, QColor(200, 200, 210, 255));
        img.save(QString::fromStdString(p.string()));
    }
    return p;
}

const json kLoadout = json::parse(R"({"template_id": "sil", "slots": {
    "head": {"item": "Helm of the Ashen Vigil", "stat": "+12 STR"}, "neck": {"item": "Torc"},
    "shoulders": {"item": "Pauldrons"}, "chest": {"item": "Cuirass", "stat": "Armor 310"},
    "gloves": {"item": "Grips"}, "belt": {"item": "Girdle"}, "legs": {"item": "Greaves"},
    "boots": {"item": "Treads of the Long March"}}})");

// Building and painting a diagram whose images are already cached: open and shrink the
// silhouette and a weapon, lay out the callouts, paint canvas and card. The argument is the
// canvas's scale in percent: 100 at full size, 82 in the compact transcript.
void BM_loadout_render_cached(benchmark::State& state) {
    const double scale = double(state.range(0)) / 100;
    const fs::path sil = template_file("sil", 440, 640);
    const fs::path weapon = template_file("weapon", 260, 260);
    for (auto _ : state) {
        std::string error;
        QImage image = load_template_image(sil, 220, 320, error);
        LoadoutCanvas canvas(
            nullptr, image, loadout::plan_callouts(kLoadout, image.width(), image.height()), scale);
        benchmark::DoNotOptimize(canvas.grab());
        QWidget* card = _build_weapon_hero_panel(nullptr, "Mainhand", weapon,
                                                 std::string("Oathkeeper"), "#8B5CF6");
        benchmark::DoNotOptimize(card->grab());
        delete card;
    }
}
BENCHMARK(BM_loadout_render_cached)->Arg(100)->Arg(82)->Unit(benchmark::kMillisecond);

json tree_120() {
    json nodes = json::array();
    for (int i = 0; i < 120; ++i)
        nodes.push_back(
            {{"name", "Talent number " + std::to_string(i)},
             {"tier", (i % 40) / 4},
             {"column", i % 4},
             {"section", "s" + std::to_string(i / 40)},
             {"taken", i % 3 != 0},
             {"max_ranks", i % 5 == 0 ? 2 : 1},
             {"requires", i % 40 >= 4 ? json::array({"Talent number " + std::to_string(i - 4)})
                                      : json::array()}});
    return json{{"nodes", nodes}};
}

void BM_talent_tree_first_paint(benchmark::State& state) {
    const json tree = tree_120();
    for (auto _ : state) {
        TalentTreeCanvas canvas(nullptr, tree, 520);
        benchmark::DoNotOptimize(canvas.view()->grab());
    }
}
BENCHMARK(BM_talent_tree_first_paint)->Unit(benchmark::kMillisecond);

void BM_talent_tree_pan_repaint(benchmark::State& state) {
    TalentTreeCanvas canvas(nullptr, tree_120(), 520);
    int n = 0;
    for (auto _ : state) {
        ++n;
        canvas.view()->set_scroll(QPointF((n % 20) * 40, (n % 7) * 30));
        benchmark::DoNotOptimize(canvas.view()->grab());
    }
}
BENCHMARK(BM_talent_tree_pan_repaint)->Unit(benchmark::kMillisecond);

void BM_talent_tree_zoom_repaint(benchmark::State& state) {
    TalentTreeCanvas canvas(nullptr, tree_120(), 520);
    int n = 0;
    for (auto _ : state) {
        canvas._change_zoom(n++ % 10 < 5 ? -0.1 : 0.1, QPointF(200, 200));
        benchmark::DoNotOptimize(canvas.view()->grab());
    }
}
BENCHMARK(BM_talent_tree_zoom_repaint)->Unit(benchmark::kMillisecond);

void BM_template_cache_hit(benchmark::State& state) {
    const fs::path cache = scratch().path();
    template_file("cached", 64, 64);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            loadout_client::get_image_path("cached", "http://127.0.0.1:9", cache));
}
BENCHMARK(BM_template_cache_hit)->Unit(benchmark::kMicrosecond);

// Budgets in microseconds, by benchmark name.
const std::map<std::string, double> kBudgetsUs = {
    {"BM_loadout_render_cached", 20000.0},  {"BM_talent_tree_first_paint", 16000.0},
    {"BM_talent_tree_pan_repaint", 8000.0}, {"BM_talent_tree_zoom_repaint", 8000.0},
    {"BM_template_cache_hit", 100.0},
};

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    register_font_substitutes();
    benchmark::Initialize(&argc, argv);
    corvale::bench::BudgetReporter reporter(kBudgetsUs,
                                            corvale::bench::BudgetReporter::Unit::Microseconds,
                                            corvale::bench::BudgetReporter::Name::Full);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
