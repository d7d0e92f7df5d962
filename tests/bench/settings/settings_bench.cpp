// Opening Settings, and dragging its sliders with the mouse while every move applies and saves
// through the store writer; each figure printed beside its budget.
//   bench_settings            (offscreen unless QT_QPA_PLATFORM says otherwise)

#include <QApplication>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "core/app/dispatch.h"
#include "core/app/settings_store.h"
#include "core/app/store_writer.h"
#include "ui/components/fonts.h"
#include "ui/components/ui_scale.h"
#include "ui/panel/compact_panel.h"
#include "ui/settings/settings_screens.h"

namespace {

using namespace corvale;
using Clock = std::chrono::steady_clock;

// Measures the settings screens inside a real Qt event loop. Rig holds the settings, the file they
// are saved to and two windows, and its context() hands the screens callbacks that change them.
// main() first opens and closes the panel's pane repeatedly, then sends mouse moves to the opacity
// and text size sliders and times how long each takes to be handled. At the end it flushes the
// queued writes and reads the file back, and that comparison, not the budgets, decides the exit
// code.
double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void report(const char* name, double figure, const char* unit, const char* relation,
            double budget) {
    // The first character of the relation picks the direction: "<=" with budget 80 accepts 75,
    // while ">=" with budget 30 rejects 25. A miss is printed and nothing more.
    const bool ok = relation[0] == '<' ? figure <= budget : figure >= budget;
    std::printf("[BENCH] %-36s %10.2f %-9s budget %s %6.1f %-9s %s\n", name, figure, unit, relation,
                budget, unit, ok ? "OK" : "OVER BUDGET");
    std::fflush(stdout);
}

struct Rig {
    std::filesystem::path file;
    json settings = DEFAULT_SETTINGS();
    int save_calls = 0;
    CompactPanel* panel = nullptr;
    QWidget* second = nullptr;

    // The callbacks capture this Rig by pointer, so it must outlive the screens built from the
    // context. panel and second must be set before the opacity or text size callback runs.
    SettingsContext context() {
        SettingsContext c;
        c.settings = [this]() -> json& { return settings; };
        c.save_settings = [this] {
            ++save_calls;
            save_settings(settings, file);
        };
        c.accent = [] { return std::string("#8B6BFF"); };
        c.set_window_alpha = [this](double a) {
            panel->setWindowOpacity(a);
            second->setWindowOpacity(a);
        };
        // Rescales both widget trees, so one slider move pays for two windows.
        c.set_text_size = [this](int size) {
            const double scale = _ui_scale_for_text_size(static_cast<double>(size));
            rescale_widget_tree(panel, scale);
            rescale_widget_tree(second, scale);
            set_ui_scale(scale);
        };
        c.hotkey = [] { return std::string("<ctrl>+<alt>+g"); };
        c.list_monitors = [] {
            return std::vector<MonitorEntry>{make_monitor_entry(1, 0, 0, 1920, 1080)};
        };
        c.capture_preview = [](const json&) { return CapturePreview{std::nullopt, ""}; };
        c.detected_game = [] { return std::string("General"); };
        c.list_known_games = [] { return std::vector<std::string>{"Dota 2", "Hades II"}; };
        static json account = {{"display_name", "Bench"}};
        c.account = []() -> json& { return account; };
        // Nothing listens here: the linking tab's calls fail at once.
        c.api = [] { return ApiContext{"http://127.0.0.1:9", nullptr}; };
        return c;
    }
};

// Drags `slider` across its groove with the mouse, there and back, `moves` times; returns the
// longest time one move took to handle and the moves handled per second.
std::pair<double, double> drag(QSlider* slider, int moves) {
    const int y = slider->height() / 2;
    // Keeps the pointer 8 pixels inside both ends of the slider.
    const int left = 8;
    // For a slider 216 pixels wide the travel runs from 8 to 208; a value of 50 in a range of 0 to
    // 100 then puts the press at x = 108. The press aims at the handle because a Qt slider is
    // dragged by its handle. The max() avoids dividing by zero when the range is empty.
    const int right = slider->width() - 8;
    const QPoint handle_at = QPoint(left + (right - left) * (slider->value() - slider->minimum()) /
                                               std::max(1, slider->maximum() - slider->minimum()),
                                    y);
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, handle_at);
    double longest = 0;
    const auto start = Clock::now();
    for (int i = 0; i < moves; ++i) {
        // Forty moves make one round trip. With travel from 8 to 208, phase 5 gives x = 58, phase
        // 20 gives 208 and phase 39 gives 18, so 240 moves are six trips.
        const int phase = i % 40;
        const int x = phase < 20 ? left + (right - left) * phase / 20
                                 : right - (right - left) * (phase - 20) / 20;
        const auto one = Clock::now();
        // A move event has no button of its own; the held left button goes in the second button
        // argument, which is what makes it a drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(x, y), slider->mapToGlobal(QPointF(x, y)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(slider, &move);
        // Runs the work the move queued, such as layout and paint, so that it counts towards this
        // move's time.
        QApplication::processEvents();
        longest = std::max(longest, ms_since(one));
    }
    const double total = ms_since(start);
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(right, y));
    return {longest, moves / (total / 1000.0)};
}

}  // namespace

int main(int argc, char** argv) {
    // Has to come before QApplication is built, since Qt picks its platform there. A value set by
    // the caller is kept.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    register_font_substitutes();
    // The process id keeps two runs at the same time out of each other's files.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("corvale-bench-settings-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);

    Rig rig;
    rig.file = dir / "companion_settings.json";
    CompactPanelContext pctx;
    pctx.settings = [&rig]() -> json& { return rig.settings; };
    pctx.accent = [] { return std::string("#8B6BFF"); };
    pctx.hotkey_display = [] { return std::string("Ctrl+Alt+G"); };
    pctx.detected_game = [] { return std::string("General"); };
    pctx.build_settings_pane = [&rig](QWidget* pane) {
        new SettingsScreens(pane, rig.context(), {});
    };
    rig.panel = new CompactPanel(pctx, false);
    rig.panel->show();
    rig.second = new QWidget();
    rig.second->resize(1200, 760);
    new QVBoxLayout(rig.second);
    rig.second->show();
    QApplication::processEvents();

    // 1. Opening: the content built into the panel's pane, laid out and painted once.
    std::vector<double> opens;
    for (int i = 0; i < 15; ++i) {
        QWidget* pane = rig.panel->settings_pane();
        const auto start = Clock::now();
        rig.panel->toggle_settings_pane();  // builds the content anew
        QApplication::processEvents();
        (void)pane->grab();
        // The time is taken before the second toggle, so closing the pane is not counted and the
        // next round starts from a closed pane.
        opens.push_back(ms_since(start));
        rig.panel->toggle_settings_pane();
        QApplication::processEvents();
    }
    std::sort(opens.begin(), opens.end());
    // Fifteen sorted samples put the median at index 7.
    report("open_settings_median", opens[opens.size() / 2], "ms", "<=", 80);
    report("open_settings_worst", opens.back(), "ms", "<=", 80);

    // 2. The sliders dragged with every move applied to two windows and saved.
    auto* host = new QWidget();
    host->resize(560, 900);
    new QVBoxLayout(host);
    auto* screens = new SettingsScreens(host, rig.context(), {});
    screens->select_tab("Appearance");
    host->show();
    QApplication::processEvents();
    // Saves made before the drags are subtracted from the printed count.
    const int saves_before = rig.save_calls;
    const auto [alpha_stall, alpha_rate] = drag(screens->alpha_slider(), 240);
    // Read before the text size drag, as the value the file must hold at the end.
    const double last_alpha = rig.settings["alpha"].get<double>();
    report("alpha_drag_updates_per_s", alpha_rate, "/s", ">=", 30);
    report("alpha_drag_longest_move", alpha_stall, "ms", "<=", 16);
    const auto [size_stall, size_rate] = drag(screens->text_size_slider(), 240);
    const int last_size = rig.settings["font_size"].get<int>();
    report("text_size_drag_updates_per_s", size_rate, "/s", ">=", 30);
    report("text_size_drag_longest_move", size_stall, "ms", "<=", 16);
    // Saves are queued, so the file is read back after the pending writes have had up to five
    // seconds to finish.
    flush_store_writes(std::chrono::seconds(5));
    const json stored = load_settings(rig.file);
    const bool last_saved =
        stored["alpha"].get<double>() == last_alpha && stored["font_size"].get<int>() == last_size;
    std::printf("[BENCH] %-36s %10d saves queued; the file holds the last values: %s\n",
                "drag_saves", rig.save_calls - saves_before, last_saved ? "yes" : "NO");
    // Takes the screens down while the rig their callbacks point to still exists. The event loop
    // then runs for up to 20 seconds until the workers settle, before the directory is removed.
    delete host;
    (void)QTest::qWaitFor([] { return workers_settled(); }, 20000);
    std::filesystem::remove_all(dir);
    return last_saved ? 0 : 1;
}
