/*
 * Tests the watchdog that logs when the main loop stops ticking or when Windows reports a window
 * as hung. Most tests use a Rig, whose clock moves only when told to: run_normally() ticks the
 * heartbeat before each check, while block() checks without ticking, so the stall grows. The
 * entries are then counted or matched in the log file. Other tests build the watchdog directly to
 * get real stacks, a failing query or the background thread, and the last two cover the one-off
 * diagnostic entry.
 */
#include "core/app/freeze_watchdog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "../../support/temp_dir.h"

using corvale::testing::TempDir;

namespace corvale {
namespace {

// A file that doesn't exist yet reads as an empty string, so callers can count entries before the
// first one is written. Binary mode keeps the line ends exactly as they are on disk.
std::string read_all(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int count_of(const std::string& text, const std::string& needle) {
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

// A watchdog on a hand-turned clock, checked by hand, with stand-in stacks and windows.
struct Rig {
    // The order of the members matters: log is built from dir, and the watchdog's callbacks read
    // now, hung and queried through this. The watchdog comes last, so it is built after all of
    // them and destroyed before them.
    TempDir dir;
    std::atomic<double> now{1000.0};
    std::set<std::uintptr_t> hung;
    std::vector<std::uintptr_t> queried;
    std::filesystem::path log = dir.path() / "freeze_diagnostic.log";
    FreezeWatchdog watchdog{FreezeWatchdogOptions{
        log,
        [this] { return now.load(); },
        [] { return std::string("Thread 1 (stand-in):\n  frame\n"); },
        [this](std::uintptr_t h) {
            // Each handle asked about is recorded, so a test can also prove that a window was not
            // queried.
            queried.push_back(h);
            return hung.count(h) > 0;
        },
        1000,
    }};

    // The main loop ticks at each second up to `seconds` later.
    void run_normally(int seconds) {
        for (int i = 0; i < seconds; ++i) {
            now = now + 1.0;
            // The tick comes before the check, so the check sees a heartbeat of the same second
            // and no stall.
            watchdog._heartbeat_tick();
            watchdog.watch_once();
        }
    }
    // The main loop is stuck for `seconds`; the watchdog checks once per second.
    void block(double seconds) {
        // Checks fall on whole seconds, then once more on what is left: block(4.5) checks at 1, 2,
        // 3, 4 and 4.5 s. The 1e-9 keeps a rounding error in the sum from dropping the last whole
        // step.
        const double until = now + seconds;
        while (now + 1.0 <= until + 1e-9) {
            now = now + 1.0;
            watchdog.watch_once();
        }
        if (now < until) {
            now = until;
            watchdog.watch_once();
        }
    }
    int stall_entries() const { return count_of(read_all(log), "MAIN THREAD FROZEN"); }
    int ghost_entries() const { return count_of(read_all(log), "WINDOWS-LEVEL GHOST"); }
};

struct StallCase {
    const char* name;
    std::vector<double> blocks;  // each block follows 3 s of normal ticking
    int expected_entries;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// StallCase; without it a failing case would be printed as raw bytes.
void PrintTo(const StallCase& c, std::ostream* out) {
    *out << c.name;
}

class StallEpisodes : public ::testing::TestWithParam<StallCase> {};

TEST_P(StallEpisodes, OneEntryPerEpisodeOverFourSeconds) {
    Rig rig;
    // The normal ticking before each block ends the episode before it, which is why {10, 10} gives
    // two entries. In {10, 4, 10} the middle block adds none, because a stall must exceed 4 s.
    for (const double seconds : GetParam().blocks) {
        rig.run_normally(3);
        rig.block(seconds);
    }
    rig.run_normally(3);
    EXPECT_EQ(rig.stall_entries(), GetParam().expected_entries) << read_all(rig.log);
}

// The case names become part of the test names, so they may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, StallEpisodes,
    ::testing::Values(StallCase{"ten_seconds_is_one_entry", {10}, 1},
                      StallCase{"four_seconds_is_none", {4}, 0},
                      StallCase{"just_over_four_is_one", {4.5}, 1},
                      StallCase{"second_block_later_is_a_second_entry", {10, 10}, 2},
                      StallCase{"short_block_between_long_ones", {10, 4, 10}, 2},
                      StallCase{"a_minute_is_one_entry", {60}, 1}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(FreezeWatchdogEntry, StallEntryHasTheFrozenLineThenTheStacks) {
    Rig rig;
    rig.run_normally(2);
    // The checks see 1, 2, 3, 4, 5 and 5.2 s. The one at 4 is not over the limit, so the entry
    // says 5.0s, and the one at 5.2 must add nothing because the pattern covers the whole file.
    rig.block(5.2);
    const std::string text = read_all(rig.log);
    // An empty line, the === line with the local time and the stall at the first check over 4 s.
    const std::regex entry(
        "^\\n=== MAIN THREAD FROZEN at \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(\\.\\d{6})? - "
        "application unresponsive for 5\\.0s ===\\nThread 1 \\(stand-in\\):\\n  frame\\n$");
    EXPECT_TRUE(std::regex_match(text, entry)) << text;
}

TEST(FreezeWatchdogEntry, IsoLocalTimeKeepsMicrosecondsOnlyWhenPresent) {
    const std::regex whole("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d");
    const std::regex fraction("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.250000");
    // The hour is left open because it depends on the local time zone. The fraction .25 is exact
    // in binary, so the six digits can be compared literally.
    EXPECT_TRUE(std::regex_match(iso_local_time(1700000000.0), whole));
    EXPECT_TRUE(std::regex_match(iso_local_time(1700000000.25), fraction));
}

TEST(FreezeWatchdogStacks, RealEntryHoldsTheStackOfEveryThread) {
    TempDir dir;
    std::atomic<double> now{1000.0};
    const auto log = dir.path() / "freeze.log";
    // No stack source is passed here, unlike in Rig, so the entry has to hold the stacks of the
    // process's own threads.
    FreezeWatchdog watchdog(FreezeWatchdogOptions{log, [&] { return now.load(); }, {}, {}, 1000});
    // A second thread, parked until the entry is written.
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    std::thread parked([&] {
        std::unique_lock lock(m);
        // The predicate covers a spurious wake-up and also a release that comes before the wait
        // has begun.
        cv.wait(lock, [&] { return release; });
    });
    // Nothing has ticked since construction, so the check finds a stall of 10 s.
    now = now + 10.0;
    watchdog.watch_once();
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    parked.join();  // the signalled thread goes on normally

    const std::string text = read_all(log);
    // Each "Thread" header is followed by at least one frame line.
    const std::regex thread_with_frames("Thread [0-9]+[^\\n]*:\\n  [^\\n]+\\n");
    const auto found =
        std::distance(std::sregex_iterator(text.begin(), text.end(), thread_with_frames), {});
    // Two are certain, this thread and the parked one; the process may have more.
    EXPECT_GE(found, 2) << text;
}

TEST(FreezeWatchdogWindows, HungWindowIsLoggedOncePerEpisode) {
    Rig rig;
    rig.watchdog.publish_window("root", 11);
    rig.watchdog.publish_window("panel", 22);
    rig.hung = {22};
    // Sixty checks find the same window hung but log it once. The clear checks that follow end the
    // episode, so the next hang is logged again, in one entry for both windows.
    rig.run_normally(60);
    EXPECT_EQ(rig.ghost_entries(), 1);
    rig.hung.clear();
    rig.run_normally(2);
    rig.hung = {11, 22};
    rig.run_normally(5);
    EXPECT_EQ(rig.ghost_entries(), 2);

    const std::string text = read_all(rig.log);
    EXPECT_THAT(text,
                ::testing::HasSubstr(" - Windows itself reports these windows as hung: ['panel'] "
                                     "(heartbeat still ticking normally) ===\n"));
    EXPECT_THAT(text, ::testing::HasSubstr("hung: ['root', 'panel'] (heartbeat still"));
    EXPECT_TRUE(std::regex_search(
        text, std::regex("^\\n=== WINDOWS-LEVEL GHOST detected [0-9]{4}-[0-9T:.-]+ - ")))
        << text;
}

TEST(FreezeWatchdogWindows, GhostDuringAStallSaysTheHeartbeatIsStale) {
    Rig rig;
    rig.watchdog.publish_window("panel", 22);
    rig.run_normally(2);
    rig.block(5);
    rig.hung = {22};  // the window hangs while the main loop is stuck
    // No tick lies between the two blocks, so the stall carries on and stands at 6 s when the hung
    // window is first seen.
    rig.block(1);
    EXPECT_THAT(read_all(rig.log), ::testing::HasSubstr("['panel'] (heartbeat stale) ==="));
}

TEST(FreezeWatchdogWindows, OnlyPublishedWindowsAreAsked) {
    Rig rig;
    rig.watchdog.publish_window("root", 11);
    rig.watchdog.publish_window("panel", 0);  // no native window yet: skipped
    rig.watchdog.publish_window("expanded_panel", 33);
    rig.watchdog.withdraw_window("expanded_panel");
    // If the withdrawn window were still asked about, it would report as hung and produce an
    // entry.
    rig.hung = {33};
    rig.run_normally(1);
    EXPECT_EQ(rig.queried, std::vector<std::uintptr_t>{11});
    EXPECT_EQ(rig.ghost_entries(), 0);
}

TEST(FreezeWatchdogWindows, FailedQuerySkipsTheWindow) {
    TempDir dir;
    FreezeWatchdog watchdog(FreezeWatchdogOptions{dir.path() / "f.log", [] { return 1.0; },
                                                  [] { return std::string(); },
                                                  [](std::uintptr_t h) -> bool {
                                                      // The exception must not end the round: the window
                                                      // after the failing one is still asked and reported.
                                                      if (h == 1)
                                                          throw std::runtime_error("query failed");
                                                      return true;
                                                  },
                                                  1000});
    watchdog.publish_window("root", 1);
    watchdog.publish_window("panel", 2);
    EXPECT_EQ(watchdog._windows_considers_hung(), std::vector<std::string>{"panel"});
}

TEST(FreezeWatchdogLog, UnwritableLogWarnsAndTheLoopGoesOn) {
    Rig rig;
    // A folder at the log's path makes opening the file fail, whatever rights the user running the
    // test has.
    std::filesystem::create_directories(rig.log);  // a folder where the file should be
    rig.watchdog.publish_window("panel", 22);
    rig.hung = {22};
    ::testing::internal::CaptureStdout();
    rig.run_normally(5);
    const std::string out = ::testing::internal::GetCapturedStdout();
    // The hung window counts as logged even though writing failed: one warning, not five.
    EXPECT_EQ(count_of(out, "[WARNING] Freeze watchdog could not write diagnostic log: "), 1)
        << out;
    // This works because the folder is empty. The block that follows passes 4 s at its fifth check
    // and can then write its entry.
    std::filesystem::remove(rig.log);
    rig.block(6);
    EXPECT_EQ(rig.stall_entries(), 1) << "the watchdog still writes once the log is writable";
}

TEST(FreezeWatchdogThread, BackgroundThreadWritesOneEntryForALongStall) {
    TempDir dir;
    const auto log = dir.path() / "sub" / "freeze.log";
    // The clock callback runs on the watchdog's thread as well, hence the atomics. They are
    // declared before the watchdog so that they outlive it.
    std::atomic<double> now{1000.0};
    std::atomic<int> checks{0};
    FreezeWatchdog watchdog(FreezeWatchdogOptions{log,
                                                  [&] {
                                                      ++checks;
                                                      return now.load();
                                                  },
                                                  [] { return std::string("Thread 9 (x):\n"); },
                                                  {},
                                                  5});
    watchdog.start();
    EXPECT_TRUE(std::filesystem::is_directory(log.parent_path())) << "the folder is made first";
    // The clock jumps in one step, so whichever check sees the stall first reads 10.0 s.
    now = now + 10.0;  // the heartbeat stops while the clock runs on
    // One deadline bounds both loops below; since either may end by running out of time, an ASSERT
    // follows each.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (count_of(read_all(log), "MAIN THREAD FROZEN") == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    ASSERT_EQ(count_of(read_all(log), "MAIN THREAD FROZEN"), 1);
    // Many more checks of the same stall add nothing.
    const int seen = checks.load();
    while (checks.load() < seen + 20 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_GE(checks.load(), seen + 20);
    EXPECT_EQ(count_of(read_all(log), "MAIN THREAD FROZEN"), 1);
    EXPECT_THAT(read_all(log), ::testing::HasSubstr("unresponsive for 10.0s"));
}

TEST(FreezeDiagnostic, EntryHasTheMessageAndTheCallersStack) {
    TempDir dir;
    const auto log = dir.path() / "new" / "freeze.log";
    // The folder "new" doesn't exist yet, so the call has to create it before writing.
    _log_freeze_diagnostic_to(log, "show_overlay() re-entered");
    const std::string text = read_all(log);
    EXPECT_TRUE(std::regex_search(
        text, std::regex("^\\n=== [0-9T:.-]+: show_overlay\\(\\) re-entered ===\\nThread [0-9]+"
                         "[^\\n]*:\\n  ")))
        << text;
}

TEST(FreezeDiagnostic, UnwritableLogPrintsTheWarning) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "log");
    ::testing::internal::CaptureStdout();
    _log_freeze_diagnostic_to(dir.path() / "log", "x");
    EXPECT_THAT(::testing::internal::GetCapturedStdout(),
                ::testing::StartsWith("[WARNING] Could not write diagnostic log: "));
}

}  // namespace
}  // namespace corvale
