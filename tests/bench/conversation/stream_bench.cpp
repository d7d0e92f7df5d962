// Streaming an answer at 500 pieces per second for 20 seconds through the real pipeline and a
// private devserver: repaints per second and the longest main-loop stall (heartbeat timer), and
// the cost of one update_answer with 20,000 characters with the layout and paint it causes. Then
// the bad input: a 1 MB answer at 2,000 pieces per second, its stalls while streaming and at the
// end. Prints each figure beside its budget.

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "../../support/temp_dir.h"
#include "../../ui/conversation/pipeline_harness.h"
#include "devserver_fixture.h"
#include "ui/conversation/ask_pipeline.h"

using namespace corvale;

namespace {

void report(const char* what, double value, const char* unit, double budget) {
    std::printf("%-52s %8.2f %s  (budget %.0f %s)  %s\n", what, value, unit, budget, unit,
                value <= budget ? "ok" : "OVER BUDGET");
}

// Counts the paints a widget receives.
class PaintCounter : public QObject {
  public:
    int paints = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// What one update of a 20,000-character answer costs the main loop: the setter, then the layout
// and the paint it defers to the loop (run here by processing the posted events until none is
// left). The setter alone is printed beside it.
void bench_update_answer() {
    ChatThread thread(nullptr, "#8B6BFF");
    thread.resize(520, 600);
    thread.show();
    thread.add_user_message("q");
    ChatBubble* bubble = thread.start_answer("general");
    PaintCounter counter;
    bubble->installEventFilter(&counter);
    std::string base;
    while (base.size() < 20000)
        base += "lorem ipsum dolor sit amet ";
    base.resize(20000);
    QCoreApplication::processEvents();
    std::vector<double> setter, whole;
    int painted = 0;
    for (int i = 0; i < 201; ++i) {
        std::string text = base;
        text[i % text.size()] = char('a' + i % 26);  // a new text each time
        const int paints_before = counter.paints;
        QElapsedTimer clock;
        clock.start();
        thread.update_answer(bubble, text);
        setter.push_back(clock.nsecsElapsed() / 1e6);
        QCoreApplication::sendPostedEvents();  // layout requests
        QCoreApplication::processEvents();     // update requests: the paint
        whole.push_back(clock.nsecsElapsed() / 1e6);
        painted += counter.paints > paints_before ? 1 : 0;
    }
    std::sort(setter.begin(), setter.end());
    std::sort(whole.begin(), whole.end());
    std::printf("update_answer setter alone, 20,000 characters (median)    %8.2f ms\n",
                setter[setter.size() / 2]);
    std::printf("(the answer was painted after %d of %zu updates)\n", painted, whole.size());
    report("update_answer + its layout and paint, 20,000 chars", whole[whole.size() / 2], "ms", 2);
}

// One answer scripted on the devserver, streamed through the pipeline while a 4 ms heartbeat
// notes the main loop's gaps.
int bench_stream(const char* title, const nlohmann::json& script, int pieces,
                 double repaint_budget) {
    corvale::testing::DevServer server;
    if (!server.start()) {
        std::printf("devserver did not start: %s\n", server.last_error().c_str());
        return 1;
    }
    corvale::testing::TempDir dir;
    corvale::testing::ScriptedContext context(server.base_url(), dir.path());
    context.sign_in(server.create_account("bench@example.com", "password123"));
    corvale::testing::ScriptedSurface surface("compact");
    surface.thread->show();
    context.surface = &surface;
    AskPipeline pipeline(context);
    server.queue(script);

    int repaints = 0;
    QElapsedTimer clock;
    qint64 last_beat = -1;
    std::vector<std::pair<qint64, qint64>> gaps;  // (when, gap) once streaming has begun
    qint64 first_repaint = -1;
    qint64 last_repaint = -1;
    std::size_t shown = 0;
    pipeline.set_repaint_observer([&](const std::string& text) {
        if (first_repaint < 0)
            first_repaint = clock.elapsed();
        last_repaint = clock.elapsed();
        shown = text.size();
        ++repaints;
    });
    QTimer heartbeat;
    heartbeat.setInterval(4);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        // Stalls while the answer streams (not the one-off start-up of the first paint).
        if (last_beat >= 0 && first_repaint >= 0)
            gaps.emplace_back(now, now - last_beat);
        last_beat = now;
    });
    clock.start();
    heartbeat.start();
    surface.composer = "stream a long answer";
    pipeline.submit_question();
    QElapsedTimer guard;
    guard.start();
    while (context.state._answer_in_flight && guard.elapsed() < 120 * 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // The finish settles over the next turns of the loop: watch them too.
    const qint64 settle_until = clock.elapsed() + 500;
    while (clock.elapsed() < settle_until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double elapsed = clock.elapsed() / 1000.0;
    heartbeat.stop();
    qint64 streaming_worst = 0;
    qint64 finishing_worst = 0;
    for (const auto& [when, gap] : gaps) {
        if (when <= last_repaint)
            streaming_worst = std::max(streaming_worst, gap);
        else
            finishing_worst = std::max(finishing_worst, gap);
    }
    std::printf("\n%s: %d pieces in %.1f s (%.0f pieces/s), %d repaints, %zu bytes shown last\n",
                title, pieces, elapsed, pieces / elapsed, repaints, shown);
    report("repaints per second", repaints / elapsed, "/s", repaint_budget);
    report("longest main-loop stall while streaming", double(streaming_worst - 4), "ms", 16);
    report("longest main-loop stall at completion", double(finishing_worst - 4), "ms", 16);
    return 0;
}

// 500 pieces a second for `seconds`.
int bench_steady_stream(int seconds) {
    const int pieces = 500 * seconds;
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < pieces; ++i)
        list.push_back("w ");
    return bench_stream(
        "stream at 500 pieces/s",
        {{"method", "POST"}, {"path", "/ai/ask/stream"}, {"pieces", list}, {"piece_delay_ms", 2}},
        pieces, 25);
}

// A 1 MB answer at 2,000 pieces a second: pieces of 26 bytes, two per millisecond, a new
// paragraph every 40 pieces.
int bench_megabyte_stream() {
    constexpr int kPieces = 40330;  // 26 bytes each: 1,048,580 bytes
    nlohmann::json events = nlohmann::json::array();
    for (int i = 0; i < kPieces; ++i) {
        const char* piece =
            i % 40 == 39 ? "sed do eiusmod temporis.\n\n" : "ipsum dolor sit amet, sed ";
        events.push_back({{"delay_ms", i % 2}, {"data", {{"delta", piece}}}});
    }
    events.push_back({{"delay_ms", 1}, {"data", {{"done", true}}}});
    return bench_stream("bad input: a 1 MB answer at 2,000 pieces/s",
                        {{"method", "POST"}, {"path", "/ai/ask/stream"}, {"events", events}},
                        kPieces, 25);
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    bench_update_answer();
    const int steady = bench_steady_stream(seconds);
    return bench_megabyte_stream() != 0 ? 1 : steady;
}
