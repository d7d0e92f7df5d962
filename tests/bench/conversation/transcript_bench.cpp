// The transcript under hostile use: a 100,000-character answer streamed at 500 pieces per second
// through the real pipeline and a private devserver, into a thread laid out like the panel's,
// while the window is resized, controls of an earlier answer are clicked and the reader scrolls
// up with the wheel, then back to the end. Prints the longest main-loop stall beside its budget
// and whether the view followed or stayed as it should in each phase.
//   bench_transcript [characters]

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "../../support/temp_dir.h"
#include "../../ui/conversation/pipeline_harness.h"
#include "devserver_fixture.h"
#include "ui/conversation/ask_pipeline.h"

using namespace corvale;

namespace {

constexpr int PIECES_PER_SECOND = 500;
constexpr int HEARTBEAT_MS = 2;
constexpr double STALL_BUDGET_MS = 16;

void report(const char* what, double value, const char* unit, double budget) {
    std::printf("%-56s %8.2f %s  (budget %.0f %s)  %s\n", what, value, unit, budget, unit,
                value <= budget ? "ok" : "OVER BUDGET");
}

void verdict(const char* what, bool held, const std::string& detail) {
    std::printf("%-56s %s  (%s)\n", what, held ? "held" : "BROKEN", detail.c_str());
}

// The panel's shape around the thread: header, padded conversation area, composer.
struct Host {
    explicit Host(ChatThread* thread) {
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(3, 3, 3, 3);
        column->setSpacing(0);
        auto* header = new QWidget(&window);
        header->setFixedHeight(52);
        column->addWidget(header);
        auto* area = new QWidget(&window);
        auto* area_layout = new QVBoxLayout(area);
        area_layout->setContentsMargins(20, 0, 20, 0);
        area_layout->addWidget(thread);
        column->addWidget(area, 1);
        auto* footer = new QWidget(&window);
        footer->setFixedHeight(62);
        column->addWidget(footer);
        window.resize(560, 480);
        window.show();
    }
    QWidget window;
};

void wheel(ChatThread* thread, int notches) {
    QWidget* view = thread->viewport();
    const QPoint at = view->rect().center();
    QWheelEvent event(at, view->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &event);
}

// 50 characters; every sixth piece ends a paragraph, so paragraphs wrap over several lines.
std::string answer_piece(int i) {
    char piece[64];
    std::snprintf(piece, sizeof piece, "Sentence %05d of the long answer, lorem ipsum.%s", i,
                  i % 6 == 5 ? "\n" : "  ");
    return piece;
}

int run(int characters) {
    corvale::testing::DevServer server;
    if (!server.start()) {
        std::printf("devserver did not start: %s\n", server.last_error().c_str());
        return 1;
    }
    corvale::testing::TempDir dir;
    corvale::testing::ScriptedContext context(server.base_url(), dir.path());
    context.sign_in(server.create_account("bench@example.com", "password123"));
    corvale::testing::ScriptedSurface surface("compact");
    ChatThread* thread = surface.thread.get();
    Host host(thread);
    context.surface = &surface;
    AskPipeline pipeline(context);

    // Earlier answers, one with sources, so there is something to click and to rewrap.
    json history = json::array();
    for (int i = 0; i < 3; ++i) {
        history.push_back({{"question", "earlier question " + std::to_string(i)},
                           {"answer", std::string(400, 'e') + " earlier answer"},
                           {"sources", json::array({json::array({"Patch notes", "", ""})})}});
    }
    thread->rebuild(history);
    ChatBubble* earlier = thread->bubbles()[1];

    const int pieces = std::max(1, characters / 50);
    json list = json::array();
    std::string whole;
    for (int i = 0; i < pieces; ++i) {
        list.push_back(answer_piece(i));
        whole += answer_piece(i);
    }
    server.queue({{"method", "POST"},
                  {"path", "/ai/ask/stream"},
                  {"pieces", list},
                  {"piece_delay_ms", 1000 / PIECES_PER_SECOND},
                  {"done", {{"answer", whole}, {"sources", json::array()}}}});

    QScrollBar* bar = thread->verticalScrollBar();
    QElapsedTimer clock;
    qint64 last_beat = -1;
    qint64 worst_streaming = 0;
    qint64 worst_finishing = 0;
    size_t shown = 0;  // characters of the answer on screen so far
    QPointer<ChatBubble> answer;
    enum class Phase { Follow, Narrow, Wide, Scrolled, Clicked, Back, LateResize };
    Phase phase = Phase::Follow;
    qint64 worst_by_phase[7] = {};
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(HEARTBEAT_MS);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        if (last_beat >= 0 && !answer.isNull()) {
            const bool streaming = answer->state() == ChatBubble::State::Streaming;
            qint64& worst = streaming ? worst_streaming : worst_finishing;
            const qint64 stall = now - last_beat - HEARTBEAT_MS;
            worst = std::max(worst, stall);
            if (streaming)
                worst_by_phase[int(phase)] = std::max(worst_by_phase[int(phase)], stall);
        }
        last_beat = now;
    });

    // Phases, by how much of the answer has arrived.
    int kept = -1;
    int moved_while_away = 0;
    int behind_while_following = 0;  // worst distance from the end while following
    auto fraction = [&] { return double(shown) / double(whole.size()); };
    pipeline.set_repaint_observer([&](const std::string& text) {
        if (answer.isNull())
            answer = thread->bubbles().back();
        shown = text.size();
        const double f = fraction();
        if (phase == Phase::Follow && f > 0.2) {
            host.window.resize(440, 420);  // narrower: everything rewraps
            phase = Phase::Narrow;
        } else if (phase == Phase::Narrow && f > 0.3) {
            host.window.resize(600, 520);
            phase = Phase::Wide;
        } else if (phase == Phase::Wide && f > 0.4) {
            wheel(thread, 3);  // the reader scrolls up
            kept = bar->value();
            phase = Phase::Scrolled;
        } else if (phase == Phase::Scrolled && f > 0.5) {
            QTest::mouseClick(earlier->copy_button(), Qt::LeftButton);
            QTest::mouseClick(earlier->sources_toggle(), Qt::LeftButton);
            phase = Phase::Clicked;
        } else if (phase == Phase::Clicked && f > 0.7) {
            moved_while_away = std::abs(bar->value() - kept);
            QTest::keyClick(bar, Qt::Key_End);  // and back to the end
            phase = Phase::Back;
        } else if (phase == Phase::Back && f > 0.9) {
            host.window.resize(500, 500);  // most of the answer is there: the costliest rewrap
            phase = Phase::LateResize;
        }
    });
    // Where the view is between repaints.
    QTimer sampler;
    sampler.setInterval(20);
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        if (phase != Phase::Scrolled && phase != Phase::Clicked)
            behind_while_following =
                std::max(behind_while_following, bar->maximum() - bar->value());
    });

    clock.start();
    heartbeat.start();
    sampler.start();
    surface.composer = "stream a very long answer";
    pipeline.submit_question();
    QElapsedTimer guard;
    guard.start();
    const qint64 limit = (pieces / PIECES_PER_SECOND + 60) * 1000;
    while (context.state._answer_in_flight && guard.elapsed() < limit)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const qint64 stream_ms = clock.elapsed();
    // Let the finished bubble settle, then look at the end of it.
    if (answer.isNull()) {
        std::printf("no answer was streamed\n");
        return 1;
    }
    QElapsedTimer settle;
    settle.start();
    auto copy_in_view = [&] {
        const QPushButton* copy = answer->copy_button();
        if (copy == nullptr || !copy->isVisible())
            return false;
        const QRect box(copy->mapTo(thread->viewport(), QPoint(0, 0)), copy->size());
        return thread->viewport()->rect().contains(box);
    };
    while (!copy_in_view() && settle.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    heartbeat.stop();
    sampler.stop();

    std::printf("stream: %d pieces, %zu characters in %.1f s; window %s\n", pieces, whole.size(),
                stream_ms / 1000.0, qPrintable(QGuiApplication::platformName()));
    report("longest main-loop stall while streaming", double(worst_streaming), "ms",
           STALL_BUDGET_MS);
    report("longest main-loop stall at completion", double(worst_finishing), "ms", STALL_BUDGET_MS);
    const char* names[] = {"following",
                           "after a narrower resize (20 %)",
                           "after a wider resize",
                           "scrolled away (wheel)",
                           "after clicks above",
                           "back at the end",
                           "after a resize at 90 %"};
    for (int i = 0; i < 7; ++i) {
        const std::string what = std::string("  longest stall ") + names[i];
        report(what.c_str(), double(worst_by_phase[i]), "ms", STALL_BUDGET_MS);
    }
    verdict("at the bottom, the view follows (and through resizes)", behind_while_following == 0,
            "at most " + std::to_string(behind_while_following) + " px behind");
    verdict("scrolled away, the view stays put", kept >= 0 && moved_while_away == 0,
            "moved " + std::to_string(moved_while_away) + " px");
    const QPushButton* copy = answer->copy_button();
    const QPoint copy_at =
        copy != nullptr ? copy->mapTo(thread->viewport(), QPoint(0, 0)) : QPoint();
    verdict(
        "finished: Copy row in view", copy_in_view(),
        "value " + std::to_string(bar->value()) + " of " + std::to_string(bar->maximum()) +
            ", Copy at y " + std::to_string(copy_at.y()) + " in a view " +
            std::to_string(thread->viewport()->height()) + " high; bubble " +
            std::to_string(answer->height()) + " of hint " +
            std::to_string(answer->heightForWidth(answer->width())) + "; text " +
            std::to_string(answer->text_label()->height()) + " of " +
            std::to_string(answer->text_label()->heightForWidth(answer->text_label()->width())));
    surface.thread->setParent(nullptr);  // the surface owns it
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", std::getenv("DISPLAY") ? "xcb" : "offscreen", 1);
    QApplication app(argc, argv);
    const int characters = argc > 1 ? std::max(50, std::atoi(argv[1])) : 100000;
    return run(characters);
}
