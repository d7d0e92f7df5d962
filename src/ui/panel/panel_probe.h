#pragma once
// A read-out of the compact panel for end-to-end tests: when CORVALE_UI_PROBE_FILE names a
// file, the panel's visible state (window, composer, status line, bubbles) is written there as
// JSON a few times a second. Without the variable nothing runs.

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>

#include "core/app/config.h"

namespace corvale {

class AskSurfaces;

// The state as the probe writes it.
// The workspace, when given, adds its window and the controls a test points at.
json panel_probe_snapshot(const QWidget* panel, const AskSurfaces& surfaces,
                          const QWidget* workspace = nullptr);

class PanelProbe : public QObject {
  public:
    // Starts writing when the environment asks for it; returns null otherwise.
    static PanelProbe* start_if_requested(QObject* owner, std::function<QWidget*()> panel,
                                          const AskSurfaces& surfaces,
                                          std::function<QWidget*()> workspace = {});

  private:
    PanelProbe(QObject* owner, std::string path, std::function<QWidget*()> panel,
               const AskSurfaces& surfaces, std::function<QWidget*()> workspace);
    void write();

    std::string path_;
    std::function<QWidget*()> panel_;
    std::function<QWidget*()> workspace_;
    const AskSurfaces& surfaces_;
    QTimer timer_;
    std::string last_;
};

// With CORVALE_BENCH_PANEL set, prints "[BENCH] panel painted after N ms (what)" once the
// panel's shell has painted after `started` (a steady-clock time in nanoseconds).
void report_panel_paint_if_requested(QWidget* shell, long long started_ns, const char* what);

}  // namespace corvale
