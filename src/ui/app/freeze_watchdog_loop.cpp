#include "ui/app/freeze_watchdog_loop.h"

#include <QEvent>
#include <QPlatformSurfaceEvent>
#include <QStringList>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

namespace corvale {

namespace {

constexpr int HEARTBEAT_INTERVAL_MS = 1000;
constexpr const char* LABEL_PROPERTY = "corvale_watchdog_label";

}  // namespace

FreezeWatchdogLoop::FreezeWatchdogLoop(FreezeWatchdogOptions options, QObject* parent)
    : QObject(parent), watchdog_(std::make_unique<FreezeWatchdog>(std::move(options))) {
    heartbeat_.setInterval(HEARTBEAT_INTERVAL_MS);
    connect(&heartbeat_, &QTimer::timeout, this, [this] { _heartbeat_tick(); });
}

FreezeWatchdogLoop::~FreezeWatchdogLoop() = default;

void FreezeWatchdogLoop::_start_freeze_watchdog() {
    if (started_)
        return;
    started_ = true;
    watchdog_->start();
    heartbeat_.start();
    schedule_test_freezes();
}

void FreezeWatchdogLoop::_heartbeat_tick() {
    watchdog_->_heartbeat_tick();
    if (test_block_due_)
        run_test_block();
}

void FreezeWatchdogLoop::watch_window(const std::string& label, QWidget* window) {
    if (window == nullptr)
        return;
    window->setProperty(LABEL_PROPERTY, QString::fromStdString(label));
    window->installEventFilter(this);
    if (window->testAttribute(Qt::WA_WState_Created))
        watchdog_->publish_window(label, static_cast<std::uintptr_t>(window->winId()));
}

bool FreezeWatchdogLoop::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::PlatformSurface) {
        auto* widget = qobject_cast<QWidget*>(watched);
        const std::string label = watched->property(LABEL_PROPERTY).toString().toStdString();
        const auto kind = static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType();
        if (widget != nullptr && !label.empty()) {
            if (kind == QPlatformSurfaceEvent::SurfaceCreated)
                watchdog_->publish_window(label, static_cast<std::uintptr_t>(widget->winId()));
            else if (kind == QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
                watchdog_->withdraw_window(label);
        }
    }
    return QObject::eventFilter(watched, event);
}

void FreezeWatchdogLoop::schedule_test_freezes() {
    // "10,4,10": block the main loop for 10 s, then 4 s, then 10 s. Each block starts 3 s after
    // the last one ended, right after a heartbeat tick, so the stall the watchdog sees is the
    // block itself. Off unless the variable is set.
    const char* plan = std::getenv("CORVALE_TEST_FREEZE_MAIN_LOOP");
    if (plan == nullptr || *plan == '\0')
        return;
    for (const QString& part : QString::fromUtf8(plan).split(',', Qt::SkipEmptyParts))
        test_blocks_.push_back(part.toDouble());
    QTimer::singleShot(3000, this, [this] { test_block_due_ = true; });
}

void FreezeWatchdogLoop::run_test_block() {
    test_block_due_ = false;
    const double seconds = test_blocks_.front();
    test_blocks_.erase(test_blocks_.begin());
    std::printf("[TEST] blocking the main loop for %.1f s\n", seconds);
    std::fflush(stdout);
    // The heartbeat is set right before and right after the block, so the stall the watchdog
    // can see is the block itself, not the block plus the printing or a late timer.
    watchdog_->_heartbeat_tick();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    watchdog_->_heartbeat_tick();
    std::printf("[TEST] main loop free again\n");
    std::fflush(stdout);
    if (!test_blocks_.empty())
        QTimer::singleShot(3000, this, [this] { test_block_due_ = true; });
}

}  // namespace corvale
