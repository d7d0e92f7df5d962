// The expanded workspace's show and page-switch times, each printed beside its budget. The
// Chat page holds the real ask surface; the figures include the paint that follows.

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTest>
#include <cstdio>
#include <cstdlib>

#include "ui/components/fonts.h"
#include "ui/panel/ask_surfaces.h"
#include "ui/panel/ask_tab.h"
#include "ui/workspace/expanded_workspace.h"

namespace {

using namespace corvale;

// Counts the paints of one widget, so a figure ends when the change is on screen.
class PaintCounter : public QObject {
  public:
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    int paints = 0;

  protected:
    // The filter sees the event before the widget handles it, and returning false passes it on so
    // that the widget still paints.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Returns the milliseconds since the caller started the clock, so the work done before this call
// is included. Only paints after the call count. If none comes, it gives up after 5 seconds and
// the result shows that long wait.
double until_painted(PaintCounter& counter, QElapsedTimer& clock) {
    // Turns the loop without qWaitFor's 10 ms naps, which would round every figure up.
    const int before = counter.paints;
    QElapsedTimer deadline;
    deadline.start();
    // The count is checked after processEvents returns, by which time the paint that raised it has
    // been carried out.
    while (counter.paints <= before && deadline.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return double(clock.nsecsElapsed()) / 1e6;
}

void report(const char* what, double ms, double budget) {
    std::printf("[BENCH] workspace %-28s %9.2f ms  budget %6.1f ms  %s\n", what, ms, budget,
                ms <= budget ? "OK" : "OVER BUDGET");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    register_font_substitutes();
    // The contexts below capture these locals by reference, so they must outlive the surfaces and
    // every workspace built from them.
    json settings = json::object();
    json archive = json::array();
    json history = json::array();
    std::optional<json> last_qa;
    AskSurfacesContext sctx;
    sctx.conversation_archive = [&]() -> const json& { return archive; };
    sctx.conversation_history = [&]() -> const json& { return history; };
    sctx.answer_in_flight = [] { return false; };
    sctx.last_qa = [&]() -> const std::optional<json>& { return last_qa; };
    sctx.detected_game = [] { return std::string("Elden Ring"); };
    sctx.accent = [] { return std::string("#8B6BFF"); };
    AskSurfaces surfaces(std::move(sctx));

    ExpandedWorkspaceContext ctx;
    ctx.settings = [&]() -> json& { return settings; };
    ctx.accent = [] { return std::string("#8B6BFF"); };
    ctx.detected_game = [] { return std::string("Elden Ring"); };
    ctx.display_name = [] { return std::string("Bench Player"); };
    ctx.build_chat = [&](QWidget* content, int width) {
        _build_ask_tab(content, json::object(), surfaces, AskTabActions{}, width);
    };
    ctx.activate_chat = [&] { surfaces._activate_chat_surface("expanded"); };

    const int rounds = 5;
    double first = 0, again = 0, cached = 0, call = 0;
    // Each round builds a new window, so "first show" includes construction and never profits from
    // pages cached in an earlier round.
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer clock;
        clock.start();
        auto* ws = new ExpandedWorkspace(ctx);
        PaintCounter counter(ws->shell());
        ws->show_workspace();
        first += until_painted(counter, clock);

        // Visiting the page once builds and caches it, which the timed switch below relies on.
        ws->_switch_expanded_nav("codex");
        (void)until_painted(counter, clock);
        ws->_minimize_expanded_panel();
        // Handles what the minimising left in the queue before the clock restarts, so that work is
        // not charged to the next show.
        QApplication::processEvents();
        clock.restart();
        ws->show_workspace();
        // The clock keeps running, so this is a part of the next figure: 3 ms for the call and a
        // paint at 9 ms add 3 to call and 9 to again.
        call += double(clock.nsecsElapsed()) / 1e6;
        again += until_painted(counter, clock);

        // Both pages are cached now: a switch only hides and shows.
        QWidget* codex = ws->cached_page("codex");
        // Watches the page itself and not the shell, so the switch counts as finished only when
        // the codex page has been painted.
        PaintCounter page_paints(codex);
        ws->_switch_expanded_nav("ask");
        // The switch away from the page settles first; a paint left over from it would otherwise
        // end the timed switch too early.
        QApplication::processEvents();
        clock.restart();
        ws->_switch_expanded_nav("codex");
        cached += until_painted(page_paints, clock);
        // Deleted at once instead of later through the event loop, so the next round starts
        // without this window.
        delete ws;
        QApplication::processEvents();
    }
    // The sums are divided by the number of rounds, so a single slow round raises the mean and is
    // not shown separately.
    std::printf("[BENCH] workspace means over %d rounds (each a new window)\n", rounds);
    report("first show", first / rounds, 250.0);
    report("shown again", again / rounds, 16.0);
    std::printf("[BENCH] workspace   of which the show call itself %9.2f ms\n", call / rounds);
    report("switch to a cached page", cached / rounds, 16.0);
    return 0;
}
