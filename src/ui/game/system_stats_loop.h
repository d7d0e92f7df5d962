#pragma once
// The stats strip above the composer and the 2000 ms refresh that fills it while
// `system_overlay_enabled` is on and the compact panel exists.

#include <QFrame>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <string>

#include "core/app/config.h"
#include "core/game/own_footprint.h"

class QLabel;

namespace corvale {

inline constexpr int STATS_REFRESH_MS = 2000;

// A rounded frame (ANSWER_BG, 1 px accent outline, radius 16) with one "Consolas" 13 bold label
// in the accent colour. Built with each chat surface; hidden until the loop fills it.
class StatsStrip : public QFrame {
  public:
    StatsStrip(QWidget* parent, const std::string& accent);
    QLabel* label() const { return label_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QLabel* label_;
    QColor accent_;
};

class SystemStatsLoop {
  public:
    // `compact_panel_exists` says whether the compact panel is built (visible or hidden);
    // `save_settings` writes the whole settings document.
    SystemStatsLoop(json& settings, std::function<void()> save_settings,
                    std::function<bool()> compact_panel_exists,
                    std::function<json()> read_stats = {});

    // A chat surface built its strip; `composer_row` is the row it sits above. The newest strip
    // is the one the loop fills. Starts the loop when the setting is on.
    void attach_strip(StatsStrip* strip, QWidget* composer_row);

    // Cancels a scheduled refresh and refreshes now (which schedules the next).
    void _start_stats_loop();

    // Stores and saves the setting; starts the loop, or hides the strip and cancels it.
    void _toggle_system_overlay(bool enabled);

    // The program's own use, read now: "Corvale: 0.1 % CPU · 41 MB", or "" when unreadable.
    // Each refresh also sets it as the strip's tooltip and hands it to the observer (the context
    // cards that show it), so nothing reads it while no readout or card is there.
    QString footprint_line();
    void set_footprint_observer(std::function<void(const QString&)> observer) {
        footprint_observer_ = std::move(observer);
    }

    bool scheduled() const { return timer_.isActive(); }
    StatsStrip* strip() const { return strip_.data(); }

  private:
    void _refresh();
    bool enabled() const;

    json& settings_;
    std::function<void()> save_settings_;
    std::function<bool()> compact_panel_exists_;
    std::function<json()> read_stats_;
    QPointer<StatsStrip> strip_;
    QPointer<QWidget> composer_row_;
    QTimer timer_;
    OwnFootprintMeter footprint_;
    std::function<void(const QString&)> footprint_observer_;
};

}  // namespace corvale
