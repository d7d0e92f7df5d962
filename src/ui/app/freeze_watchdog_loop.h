#pragma once
// The main-loop side of the responsiveness watchdog: the heartbeat timer and the native handles
// of the watched windows, published when a window's native surface exists and withdrawn before
// it is destroyed.

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "core/app/freeze_watchdog.h"

namespace corvale {

class FreezeWatchdogLoop : public QObject {
    Q_OBJECT

  public:
    explicit FreezeWatchdogLoop(FreezeWatchdogOptions options = {}, QObject* parent = nullptr);
    ~FreezeWatchdogLoop() override;

    // Sets the heartbeat, starts its ticks every 1000 ms and the watchdog thread. Once.
    void _start_freeze_watchdog();

    // Watches `window` under `label` ("root", "panel", "expanded_panel") for as long as it has a
    // native window.
    void watch_window(const std::string& label, QWidget* window);

    FreezeWatchdog& watchdog() { return *watchdog_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void _heartbeat_tick();
    // Test hook: blocks the main loop as CORVALE_TEST_FREEZE_MAIN_LOOP lists.
    void schedule_test_freezes();
    void run_test_block();

    std::unique_ptr<FreezeWatchdog> watchdog_;
    QTimer heartbeat_;
    bool started_ = false;
    std::vector<double> test_blocks_;
    bool test_block_due_ = false;
};

}  // namespace corvale
