// The Squad feed's budgets, each printed beside its figure: a feed of 10 notes with 30 reactions
// rebuilt on the main loop, a refresh until the feed is shown against a local development
// backend, and the idle CPU the presence heartbeat adds.

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <ctime>
#include <memory>

#include "../../support/devserver_fixture.h"
#include "../../support/temp_dir.h"
#include "../budget_reporter.h"
#include "core/app/dispatch.h"
#include "core/squad/squad_client.h"
#include "core/squad/squad_rules.h"
#include "ui/components/fonts.h"
#include "ui/squad/squad_feed.h"

namespace {

using namespace corvale;

// Times the feed widget in two setups and then works out the CPU cost of its heartbeat.
// offline_feed() builds a feed that is handed made-up data directly, while server_feed() starts a
// development backend, fills it with notes and lets the feed fetch them. Both are built on first
// use and kept for later calls, since the benchmark library may run a function several times. The
// heartbeat measurement runs after the benchmarks and borrows the backend, session and state of
// server_feed(). Waiting is done by turning the Qt event loop, so the work posted to the main
// thread can run.
void turn_loop_until(const std::function<bool()>& done, int timeout_ms = 20000) {
    QElapsedTimer deadline;
    deadline.start();
    // The condition is tested before the first turn, so a wait that is already met returns at
    // once. A timeout returns just like success; the caller gets no sign of it.
    while (!done() && deadline.elapsed() < timeout_ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

double process_cpu_seconds() {
    timespec t{};
    // Counts CPU time of all threads in the process, so the workers' share is included and time
    // spent asleep is not.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Ten notes by three authors, each with three reactions, one a reply and one with an answer.
SquadFetchResult sample_feed() {
    SquadFetchResult r;
    json members = json::array();
    for (const char* name : {"Nyx", "Rook", "Mira"})
        members.push_back({{"user_id", 1}, {"display_name", name}, {"is_creator", false}});
    r.selected_squad = {{"id", 1}, {"name", "Night Raiders"}, {"members", members}};
    r.squads = json::array({r.selected_squad});
    r.game_entries = {"Elden Ring", "Hades"};
    r.notes_game = "Hades";
    r.online = {"Rook"};
    r.unread = 3;
    for (int i = 0; i < 10; ++i) {
        json reactions = json::array();
        for (int k = 0; k < 3; ++k)
            reactions.push_back({{"emoji", std::string(REACTION_PALETTE[(i + k) % 5])},
                                 {"count", k + 1},
                                 {"reacted_by_me", k == 0}});
        json note = {{"id", 100 + i},
                     {"author_display_name", i % 3 == 0 ? "Nyx" : (i % 3 == 1 ? "Rook" : "Mira")},
                     {"text", "Note " + std::to_string(i) +
                                  ": stagger the boss with heavy attacks, then dodge left."},
                     {"created_at", i < 5 ? "2099-01-01T10:00:00Z" : "2026-03-03T10:00:00Z"},
                     {"edited_at", i == 2 ? json("2026-03-03T11:00:00Z") : json(nullptr)},
                     {"deleted", false},
                     {"reactions", reactions}};
        if (i == 4) {
            // Id 101 is the note with i = 1, whose author is Rook, so the preview and the author
            // name below match it.
            note["reply_to_note_id"] = 101;
            note["reply_preview"] = "Note 1: stagger the boss";
            note["reply_author_display_name"] = "Rook";
        }
        if (i == 6)
            note["attachment"] = {{"kind", "chat"},
                                  {"question", "How do I beat the knight?"},
                                  {"answer", "Parry, then strike twice."}};
        r.notes.push_back(note);
    }
    return r;
}

struct Shared {
    SquadFeedState state;
    SquadComposeState compose;
    std::unique_ptr<QWidget> host;
    SquadFeed* feed = nullptr;
};

Shared& offline_feed() {
    static Shared s = [] {
        Shared out;
        out.host = std::make_unique<QWidget>();
        out.host->resize(560, 900);
        new QVBoxLayout(out.host.get());
        SquadFeedContext ctx;
        ctx.state = &out.state;
        ctx.compose = &out.compose;
        ctx.api = ApiContext{"http://127.0.0.1:9", nullptr};  // no server: nothing is fetched
        ctx.display_name = [] { return std::string("Nyx"); };
        // A delay of one day, 86,400,000 ms, keeps the heartbeat out of the timed runs and still
        // fits in an int.
        ctx.heartbeat_delay_ms = 24 * 3600 * 1000;
        out.feed = new SquadFeed(out.host.get(), std::move(ctx), true);
        out.host->layout()->addWidget(out.feed);
        out.host->show();
        return out;
    }();
    return s;
}

void BM_SquadFeedRebuild(benchmark::State& state) {
    Shared& s = offline_feed();
    // Made once, outside the timed loop, so the cost of building the JSON is not measured.
    const SquadFetchResult feed = sample_feed();
    for (auto _ : state) {
        s.feed->build_from(feed);
        // Layout and paint of the new frame belong to the rebuild.
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_SquadFeedRebuild)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Counts the deliveries of the server feed. The callback raises it through the reference, and the
// benchmark compares it with an earlier reading to see that a refresh has arrived.
int& server_feed_delivered() {
    static int delivered = 0;
    return delivered;
}

// The order of the members matters: they are destroyed from last to first, so the widgets go
// before the session they use, and the backend stops before its temporary directory is removed.
struct ServerFeed {
    testing::TempDir dir;
    testing::DevServer server;
    std::unique_ptr<AuthSession> session;
    Shared shared;
    bool ready = false;
};

ServerFeed& server_feed() {
    static ServerFeed s;
    if (s.ready)
        return s;
    // Set before the setup is finished, which is enough because a backend that fails to start ends
    // the process.
    s.ready = true;
    if (!s.server.start()) {
        std::fprintf(stderr, "devserver: %s\n", s.server.last_error().c_str());
        std::exit(1);
    }
    const std::string token = s.server.create_account("bench@example.com", "bench-password");
    s.session = std::make_unique<AuthSession>(s.dir / "token.json");
    s.session->store_token(token);
    const ApiContext api{s.server.base_url(), s.session.get()};
    const SquadClient client(api);
    const SquadResult squad = client.create_squad("Bench Squad");
    // A reply without an id would give 0 here.
    const long long id = squad.data->value("id", 0LL);
    for (int i = 0; i < 10; ++i) {
        client.add_note(id, "Bench note " + std::to_string(i), "Hades");
        // Notes are addressed as 1 to 10, which relies on the new backend numbering its notes from
        // 1.
        for (int k = 0; k < 3; ++k)
            client.react_to_note(id, i + 1, std::string(REACTION_PALETTE[k]));
    }
    s.shared.host = std::make_unique<QWidget>();
    s.shared.host->resize(560, 900);
    new QVBoxLayout(s.shared.host.get());
    SquadFeedContext ctx;
    ctx.state = &s.shared.state;
    ctx.compose = &s.shared.compose;
    ctx.api = api;
    ctx.detected_game = [] { return std::string("Hades"); };
    ctx.heartbeat_delay_ms = 24 * 3600 * 1000;
    s.shared.feed = new SquadFeed(s.shared.host.get(), std::move(ctx), true);
    s.shared.feed->on_delivered = [] { ++server_feed_delivered(); };
    s.shared.host->layout()->addWidget(s.shared.feed);
    s.shared.host->show();
    return s;
}

void BM_SquadRefreshToShown(benchmark::State& state) {
    ServerFeed& s = server_feed();
    for (auto _ : state) {
        // Read before render(), so a delivery that comes quickly still counts as newer than this
        // value.
        const int before = server_feed_delivered();
        s.shared.feed->render();
        turn_loop_until([&] { return server_feed_delivered() > before; });
        // The delivery marks the arrival of the data; this turn adds pending layout and paint to
        // the timed span.
        QCoreApplication::processEvents();
    }
    // Lets background work finish outside the timed loop, so it doesn't run into whatever is
    // measured next.
    turn_loop_until([] { return workers_settled(); });
}
// Real time is used because waiting for the backend takes wall time but little CPU on this thread.
BENCHMARK(BM_SquadRefreshToShown)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The CPU one heartbeat costs this process (timer, worker, request), as a share of the 30 s
// period it recurs in.
void heartbeat_idle_cpu() {
    ServerFeed& s = server_feed();
    const auto idle_cpu = [](int ms) {
        const double start = process_cpu_seconds();
        QElapsedTimer wall;
        wall.start();
        while (wall.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        return process_cpu_seconds() - start;
    };
    SquadFeedContext ctx;
    ctx.state = &s.shared.state;
    ctx.compose = &s.shared.compose;
    ctx.api = ApiContext{s.server.base_url(), s.session.get()};
    ctx.heartbeat_delay_ms = 0;
    // Beats every 50 ms instead of every 30 s, so a window of 2000 ms holds about 40 of them and
    // the small cost of one can be averaged.
    ctx.heartbeat_interval_ms = 50;
    auto host = std::make_unique<QWidget>();
    new QVBoxLayout(host.get());
    host->show();
    // Measured before the feed exists, so it holds the cost of the loop itself.
    const double baseline = idle_cpu(2000);
    auto* feed = new SquadFeed(host.get(), std::move(ctx), false);
    host->layout()->addWidget(feed);
    feed->on_delivered = [] {};
    feed->render();
    // Waits for the first build, so that its cost stays out of the window measured next.
    turn_loop_until([&] { return feed->feeds_built() > 0; });
    const int ticks_before = feed->heartbeat_ticks();
    const double with_beats = idle_cpu(2000);
    const int ticks = feed->heartbeat_ticks() - ticks_before;
    // Pending requests finish before the host, and the feed inside it, is destroyed at the end of
    // the function.
    turn_loop_until([] { return workers_settled(); });
    // Noise can make the difference negative, so it is held at 0, and a window without beats also
    // gives 0 instead of dividing by zero. For example, 0.04 s extra over 40 beats is 0.001 s per
    // beat, or about 0.0033 % of 30 s. The 0.01 % budget allows 3 ms per beat.
    const double per_beat = ticks > 0 ? std::max(0.0, with_beats - baseline) / ticks : 0.0;
    const double percent = per_beat / 30.0 * 100.0;
    std::printf("[BENCH] %-32s %10.5f %%  budget %8.2f %%  %s  (%.3f ms CPU per beat, %d beats)\n",
                "SquadHeartbeatIdleCpu", percent, 0.01, percent <= 0.01 ? "OK" : "OVER BUDGET",
                per_beat * 1e3, ticks);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    register_font_substitutes();
    benchmark::Initialize(&argc, argv);
    // Budgets are given in milliseconds beside the benchmark function names, so renaming a
    // benchmark means changing its entry here too.
    corvale::bench::BudgetReporter reporter(
        {{"BM_SquadFeedRebuild", 40.0}, {"BM_SquadRefreshToShown", 300.0}},
        corvale::bench::BudgetReporter::Unit::Milliseconds);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    heartbeat_idle_cpu();
    benchmark::Shutdown();
    return 0;
}
