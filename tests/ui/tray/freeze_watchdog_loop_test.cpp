#include "ui/app/freeze_watchdog_loop.h"

#include <gtest/gtest.h>
#include <QTest>
#include <QWidget>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>

#include "../../support/temp_dir.h"

namespace corvale {
namespace {

using corvale::testing::TempDir;

// Every native window counts as hung, so the answer lists exactly the published ones.
FreezeWatchdogOptions all_hung(const TempDir& dir, std::atomic<double>* now = nullptr) {
    FreezeWatchdogOptions o;
    o.log_file = dir.path() / "freeze.log";
    if (now != nullptr)
        o.now_seconds = [now] { return now->load(); };
    o.thread_stacks = [] { return std::string(); };
    o.window_hung = [](std::uintptr_t handle) { return handle != 0; };
    return o;
}

TEST(FreezeWatchdogLoop, WindowIsWatchedWhileItHasANativeWindow) {
    TempDir dir;
    FreezeWatchdogLoop loop(all_hung(dir));
    auto* later = new QWidget();
    loop.watch_window("panel", later);
    EXPECT_TRUE(loop.watchdog()._windows_considers_hung().empty()) << "no native window yet";
    later->show();
    EXPECT_EQ(loop.watchdog()._windows_considers_hung(), std::vector<std::string>{"panel"});

    QWidget early;
    (void)early.winId();
    loop.watch_window("root", &early);
    EXPECT_EQ(loop.watchdog()._windows_considers_hung(),
              (std::vector<std::string>{"panel", "root"}));

    // Withdrawn before the native window goes, so the watchdog never asks about a dead handle.
    delete later;
    EXPECT_EQ(loop.watchdog()._windows_considers_hung(), std::vector<std::string>{"root"});
}

TEST(FreezeWatchdogLoop, MainLoopTicksTheHeartbeat) {
    TempDir dir;
    std::atomic<double> now{1000.0};
    FreezeWatchdogLoop loop(all_hung(dir, &now));
    loop._start_freeze_watchdog();
    EXPECT_EQ(loop.watchdog().last_heartbeat(), 1000.0) << "set when started";
    now = now + 10.0;
    // Only the main loop's timer moves the heartbeat on.
    EXPECT_TRUE(QTest::qWaitFor([&] { return loop.watchdog().last_heartbeat() == 1010.0; }, 5000));
}

}  // namespace
}  // namespace corvale
