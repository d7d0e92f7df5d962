// Budgets of the update path, each printed beside its figure:
//   BM_hash_60mb_on_worker        SHA-256 of a 60 MB installer in 262144-byte chunks on a worker
//   BM_download_progress_gap      the longest time without a status update while a 60 MB
//                                 installer downloads from a private devserver
//   manifest requests per 300 s   checks scheduled over an hour of the main loop's clock
//   main-loop time per check      what _check_for_app_update itself costs the main thread
#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "../budget_reporter.h"
#include "core/services/digest.h"
#include "core/update/installer_download.h"
#include "core/update/update_check.h"
#include "core/update/update_integrity.h"
#include "devserver_fixture.h"
#include "ui/app/qt_dispatcher.h"
#include "ui/update/update_flow.h"

namespace {

using Clock = std::chrono::steady_clock;
// 62,914,560 bytes, which is exactly 240 chunks of 262144.
constexpr size_t INSTALLER_BYTES = 60u * 1024 * 1024;

// Built on the first call and then shared by reference, so both benchmarks and the expected digest
// work on the same bytes and the 60 MB are filled only once.
const std::string& installer_bytes() {
    static const std::string bytes = [] {
        std::string b(INSTALLER_BYTES, '\0');
        // A cheap, repeatable pattern instead of a run of zeros: each byte is the low eight bits
        // of the shifted product, so i = 0, 1, 2 give 0, 187, 119. Every run therefore hashes and
        // downloads identical content.
        for (size_t i = 0; i < b.size(); ++i)
            b[i] = static_cast<char>((i * 2654435761u) >> 13);
        return b;
    }();
    return bytes;
}

// Started on first use and shared by the download benchmark and the check schedule. A failed start
// is printed and the object is returned all the same, so the requests made afterwards are what
// fail.
corvale::testing::DevServer& server() {
    static corvale::testing::DevServer* s = [] {
        auto* started = new corvale::testing::DevServer();
        if (!started->start())
            std::fprintf(stderr, "devserver: %s\n", started->last_error().c_str());
        return started;
    }();
    return *s;
}

// The figure covers the whole round trip: handing the job to a worker, hashing there, and waking
// this thread again.
void BM_hash_60mb_on_worker(benchmark::State& state) {
    const std::string& bytes = installer_bytes();
    for (auto _ : state) {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        std::string digest;
        // The lambda captures this iteration's locals by reference, so the iteration must not end
        // before the worker has set done.
        corvale::spawn_worker("bench-hash", [&] {
            corvale::Sha256Stream hash;
            for (size_t at = 0; at < bytes.size(); at += corvale::UPDATE_DOWNLOAD_CHUNK)
                hash.update(std::string_view(bytes).substr(at, corvale::UPDATE_DOWNLOAD_CHUNK));
            std::string hex = hash.finish_hex();
            // Hashing is finished before the lock is taken. Notifying while it is held matters
            // because cv is a local: the waiter cannot return and destroy it until the worker lets
            // go of the mutex.
            std::lock_guard lock(m);
            digest = std::move(hex);
            done = true;
            cv.notify_all();
        });
        std::unique_lock lock(m);
        // The predicate covers a worker that finished before the wait began, as well as spurious
        // wakeups.
        cv.wait(lock, [&] { return done; });
        benchmark::DoNotOptimize(digest);
    }
}
// Real time is needed because the work happens on another thread; the CPU time of the waiting
// thread would be close to nothing.
BENCHMARK(BM_hash_60mb_on_worker)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Puts the installer where the devserver serves it, then downloads it three times. What counts is
// the longest silence between two status callbacks, not the length of the download.
void BM_download_progress_gap(benchmark::State& state) {
    const std::filesystem::path downloads = server().data_dir() / "website" / "downloads";
    std::filesystem::create_directories(downloads);
    std::ofstream(downloads / "CorvaleSetup.exe", std::ios::binary) << installer_bytes();
    const std::string digest = corvale::sha256_hex(installer_bytes());
    const std::filesystem::path target =
        std::filesystem::temp_directory_path() / "corvale_bench_update.exe";
    double worst_ms = 0;
    for (auto _ : state) {
        corvale::InstallerDownload d;
        d.website_url = server().base_url();
        d.target = target;
        d.expected_sha256 = digest;
        d.expected_size = INSTALLER_BYTES;
        // Started before the call, so the wait for the first status update counts as a gap too.
        Clock::time_point last = Clock::now();
        double gap_ms = 0;
        const corvale::InstallerDownloadResult r =
            corvale::download_installer(d, [&](const std::string&) {
                const Clock::time_point now = Clock::now();
                gap_ms =
                    std::max(gap_ms, std::chrono::duration<double, std::milli>(now - last).count());
                last = now;
            });
        // The end of the download counts too: the last update to the hash's end.
        gap_ms = std::max(gap_ms,
                          std::chrono::duration<double, std::milli>(Clock::now() - last).count());
        if (!r.ok)
            state.SkipWithError(r.failure.c_str());
        worst_ms = std::max(worst_ms, gap_ms);
        // The library expects seconds here. The printed time is the mean of the iterations'
        // longest gaps, while the counter keeps the maximum: gaps of 40, 90 and 50 ms print 60 ms
        // with worst_gap_ms at 90.
        state.SetIterationTime(gap_ms / 1000.0);
    }
    state.counters["worst_gap_ms"] = worst_ms;
    std::filesystem::remove(target);
}
BENCHMARK(BM_download_progress_gap)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

// Keeps the delayed posts so the bench turns the main loop's clock by hand.
class HandClock final : public corvale::Dispatcher {
  public:
    // Immediate posts still go through the real Qt loop, so they run only while settle() or
    // another caller processes events.
    void post(std::function<void()> fn) const override {
        corvale::qt_main_loop()->post(std::move(fn));
    }
    // Nothing is timed here: the delay is stored beside its callback, and report_check_schedule
    // adds it to its own clock. The interface method is const, hence the mutable members.
    void post_after(int ms, std::function<void()> fn) const override {
        std::lock_guard lock(mutex_);
        delayed_.emplace_back(ms, std::move(fn));
    }
    // Empties the list as it hands it over, so each delayed callback is given out once.
    std::vector<std::pair<int, std::function<void()>>> take() const {
        std::lock_guard lock(mutex_);
        return std::exchange(delayed_, {});
    }

  private:
    mutable std::mutex mutex_;
    mutable std::vector<std::pair<int, std::function<void()>>> delayed_;
};

// Runs the event loop until the workers are done, for at most 30 seconds, so a stuck worker cannot
// hang the bench.
void settle() {
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
    while (!corvale::workers_settled() && Clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // One more turn delivers what a worker posted just before it counted as settled.
    QCoreApplication::processEvents();
}

// An hour of checks: how many manifest requests per 300 s, and the main thread's cost of each.
void report_check_schedule() {
    server().configure({{"release_version", std::string(corvale::APP_VERSION)}});
    // The server is shared with the download benchmark, so the log is emptied to count only the
    // requests of this schedule.
    server().clear_request_log();
    auto clock = std::make_shared<HandClock>();
    corvale::UpdateContext ctx;
    ctx.website_url = server().base_url();
    ctx.check = [url = server().base_url()] {
        corvale::UpdateCheckOptions o;
        o.website_url = url;
        return corvale::check_for_update(o);
    };
    ctx.main_loop = clock;
    corvale::UpdateFlow flow(std::move(ctx));
    std::fflush(stdout);
    long long elapsed_ms = 0;
    double main_thread_us = 0;
    int checks = 0;
    // The first check is called directly; each later one is the callback that the flow itself
    // scheduled.
    std::function<void()> next = [&flow] { flow._check_for_app_update(); };
    while (elapsed_ms < 3600000) {
        const Clock::time_point t0 = Clock::now();
        // Only this call is timed. The worker's request and the posted follow-ups run in settle(),
        // outside the measurement.
        next();
        main_thread_us = std::max(
            main_thread_us, std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        ++checks;
        settle();
        auto delayed = clock->take();
        // A check is expected to leave exactly one delayed callback, the next check. With none or
        // several there is no single schedule to follow, so the simulated hour ends early.
        if (delayed.size() != 1)
            break;
        // Moves the simulated clock without waiting. With delays of 300000 ms the loop makes 12
        // checks; 12 requests over 12 periods of 300 s give 1.0, which is just within the budget.
        elapsed_ms += delayed[0].first;
        next = std::move(delayed[0].second);
    }
    const double requests = static_cast<double>(server().request_log("/version.json").size());
    const double per_300s = requests / (static_cast<double>(elapsed_ms) / 300000.0);
    std::printf("[BENCH] %-32s %10.3f     budget %8.1f     %s\n", "manifest_requests_per_300s",
                per_300s, 1.0, per_300s <= 1.0 ? "OK" : "OVER BUDGET");
    std::printf("[BENCH] %-32s %10.3f us  (posting and handing to a worker only; %d checks)\n",
                "main_loop_per_check_max", main_thread_us, checks);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    corvale::bench::BudgetReporter reporter(
        {{"BM_hash_60mb_on_worker", 300.0}, {"BM_download_progress_gap", 250.0}},
        corvale::bench::BudgetReporter::Unit::Milliseconds);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Runs outside the benchmark library because its main figure is a request count, not a
    // duration.
    report_check_schedule();
    return 0;
}
