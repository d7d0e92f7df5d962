// The floating launcher measured on a real display, each figure beside its budget:
//   bench_launcher [REST_SECONDS]   (default CORVALE_IDLE_SECONDS, else 60; scripts/bench runs it
//                                   with every other bench_* program)
// - at rest: main-loop wake-ups and timer events over REST_SECONDS, and the CPU used;
// - hover: from the pointer entering to the bar painted, over 40 rounds;
// - recording: CPU while 30 level events a second redraw the wave;
// - a wake-phrase transcript event (from the listener's thread) to the compact panel painted,
//   cold (first build) and warm, through the real controller.
#include <sys/resource.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "ui/app/companion_app.h"
#include "ui/launcher/floating_pill.h"
#include "ui/panel/compact_panel.h"
#include "ui/voice/voice_controller.h"

namespace corvale {
namespace {

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void report(const char* name, double figure, const char* unit, double budget) {
    std::printf("[BENCH] %-32s %10.3f %-3s budget %8.3f %-3s %s\n", name, figure, unit, budget,
                unit, figure <= budget ? "OK" : "OVER BUDGET");
    std::fflush(stdout);
}

// The benchmark's own stop timer, which the counts leave out.
QTimer* g_stopper = nullptr;

// Runs the event loop (sleeping while nothing happens) for that long.
void spin_for(int ms) {
    QEventLoop loop;
    QTimer stopper;
    stopper.setSingleShot(true);
    QObject::connect(&stopper, &QTimer::timeout, &loop, &QEventLoop::quit);
    g_stopper = &stopper;
    stopper.start(ms);
    loop.exec();
    g_stopper = nullptr;
}

template <typename Done>
bool spin_until(Done done, int limit_ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limit_ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Counts every timer event the application delivers.
class TimerCounter : public QObject {
  public:
    int timers = 0;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Timer && o != g_stopper)
            ++timers;
        return false;
    }
};

struct NullSpeech final : SpeechControl {
    bool is_speaking() override { return false; }
    void stop_speaking() override {}
    long long add_activity_listener(std::function<void(bool)>) override { return 1; }
    void remove_activity_listener(long long) override {}
};

struct HeldListener final : VoiceInput {
    voice::VoiceEventHandler* out;
    explicit HeldListener(voice::VoiceEventHandler* o) : out(o) {}
    long long start_wake_listener() override { return 1; }
    long long capture_once() override { return 1; }
    void stop() override {}
    void confirm() override {}
};

void bench_pill(int rest_seconds) {
    // What an empty event loop wakes for in the same time frame (its own start and stop).
    int baseline = 0;
    {
        auto c = QObject::connect(QAbstractEventDispatcher::instance(),
                                  &QAbstractEventDispatcher::awake, [&] { ++baseline; });
        spin_for(2000);
        QObject::disconnect(c);
    }
    json settings = json::object();
    FloatingPillContext ctx;
    ctx.settings = [&settings]() -> json& { return settings; };
    ctx.save_settings = [] {};
    ctx.on_click = [] {};
    FloatingPill pill("#A78BFA", ctx);
    pill.show();
    spin_for(500);  // mapped and first painted

    // At rest.
    TimerCounter counter;
    qApp->installEventFilter(&counter);
    int wakeups = 0;
    auto* dispatcher = QAbstractEventDispatcher::instance();
    auto awake = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [&] { ++wakeups; });
    const double cpu0 = cpu_seconds();
    QElapsedTimer wall;
    wall.start();
    spin_for(rest_seconds * 1000);
    const double rest_cpu = (cpu_seconds() - cpu0) / (wall.elapsed() / 1000.0) * 100.0;
    QObject::disconnect(awake);
    qApp->removeEventFilter(&counter);
    std::printf("rest: %d timer events, %d main-loop wake-ups in %d s (an empty loop: %d)\n",
                counter.timers, wakeups, rest_seconds, baseline);
    report("launcher_rest_timer_events", counter.timers, "", 0);
    report("launcher_rest_wakeups_beyond_empty_loop", std::max(0, wakeups - baseline), "", 0);
    report("launcher_rest_cpu", rest_cpu, "%", 0.01);

    // Hover: enter to painted bar.
    std::vector<double> hover_ms;
    bool painted = false;
    pill.set_paint_observer([&](const std::string& state) {
        if (state == "hover")
            painted = true;
    });
    for (int round = 0; round < 40; ++round) {
        painted = false;
        QElapsedTimer t;
        t.start();
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(pill.pos() + QPoint(5, 5)));
        QApplication::sendEvent(&pill, &enter);
        if (!spin_until([&] { return painted; }, 1000))
            break;
        hover_ms.push_back(t.nsecsElapsed() / 1e6);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&pill, &leave);
        spin_for(30);
    }
    pill.set_paint_observer({});
    std::sort(hover_ms.begin(), hover_ms.end());
    if (hover_ms.empty()) {
        std::printf("[BENCH] launcher_hover_to_bar_painted: the bar was never painted\n");
    } else {
        report("launcher_hover_to_bar_painted_p50", hover_ms[hover_ms.size() / 2], "ms", 16);
        report("launcher_hover_to_bar_painted_max", hover_ms.back(), "ms", 16);
    }

    // Recording: 30 level events a second for 20 s.
    pill.set_voice_listening(true);
    int wave_paints = 0;
    pill.set_paint_observer([&](const std::string&) { ++wave_paints; });
    QTimer levels;
    int n = 0;
    QObject::connect(&levels, &QTimer::timeout, [&] { pill.set_voice_level((n++ % 10) / 10.0); });
    levels.start(1000 / 30);
    const double rec0 = cpu_seconds();
    QElapsedTimer rec_wall;
    rec_wall.start();
    spin_for(20000);
    levels.stop();
    const double rec_cpu = (cpu_seconds() - rec0) / (rec_wall.elapsed() / 1000.0) * 100.0;
    pill.set_paint_observer({});
    std::printf("recording: %d level events, %d paints in %.1f s\n", n, wave_paints,
                rec_wall.elapsed() / 1000.0);
    report("launcher_recording_wave_cpu", rec_cpu, "%", 1.0);
    pill.set_voice_listening(false);
}

void bench_wake_to_panel() {
    voice::VoiceEventHandler heard;
    NullSpeech speech;
    CompanionAppParts parts;
    parts.voice_input = [&heard](voice::VoiceEventHandler on_event, std::string) {
        heard = std::move(on_event);
        return std::unique_ptr<VoiceInput>(new HeldListener(&heard));
    };
    parts.speech = &speech;
    CompanionApp app(std::move(parts));
    app.settings["has_seen_welcome"] = true;
    for (const char* round : {"cold", "warm", "warm", "warm", "warm", "warm"}) {
        bool painted = false;
        QElapsedTimer t;
        // The first paint of the panel's window after the event.
        struct PaintWatch : QObject {
            CompanionApp* app;
            bool* painted;
            bool eventFilter(QObject* o, QEvent* e) override {
                if (e->type() == QEvent::Paint) {
                    auto* w = qobject_cast<QWidget*>(o);
                    if (w != nullptr && app->compact_panel() != nullptr &&
                        w->window() == app->compact_panel() && w->isVisible())
                        *painted = true;
                }
                return false;
            }
        } watch;
        watch.app = &app;
        watch.painted = &painted;
        qApp->installEventFilter(&watch);
        t.start();
        std::thread([&heard] {
            heard({"transcript", "what is the best build for a tank", 0, 0.0, "wake"});
        }).join();
        const bool shown = spin_until([&] { return painted; }, 5000);
        const double ms = t.nsecsElapsed() / 1e6;
        qApp->removeEventFilter(&watch);
        if (!shown) {
            std::printf("[BENCH] wake_phrase_to_panel (%s): the panel never painted\n", round);
            return;
        }
        const std::string name = std::string("wake_phrase_to_panel_") + round;
        report(name.c_str(), ms, "ms", 150);
        // Let the question's request fail and the answer settle, then hide for the next round.
        spin_for(1500);
        app.hide_overlay();
        spin_for(300);
    }
}

}  // namespace
}  // namespace corvale

int main(int argc, char** argv) {
    const char* idle = std::getenv("CORVALE_IDLE_SECONDS");
    const int rest_seconds =
        std::max(1, argc > 1 ? std::atoi(argv[1]) : (idle != nullptr ? std::atoi(idle) : 60));
    // A scratch data folder and a backend that answers nothing: the measured path is local.
    QTemporaryDir data;
    qputenv("APPDATA", data.path().toUtf8());
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    if (!qEnvironmentVariableIsSet("COMPANION_API_URL"))
        qputenv("COMPANION_API_URL", "http://127.0.0.1:9");
    QApplication app(argc, argv);
    corvale::bench_pill(rest_seconds);
    corvale::bench_wake_to_panel();
    std::fflush(stdout);
    std::_Exit(0);  // workers may still run, as in the program itself
}
