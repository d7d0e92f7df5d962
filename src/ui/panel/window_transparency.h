#pragma once
// Keeps a translucent borderless window translucent. A desktop may drop a window's opacity when
// the window is re-shown on a display with another scaling (a solid dark rectangle then shows);
// the guard notices and puts it back, at most one check per 250 ms however many events arrive.
// It reads the opacity the desktop holds for the window (platform/window_opacity.h), since Qt's
// own record keeps its last value after the desktop dropped it.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "core/app/config.h"

namespace corvale {

inline constexpr int TRANSPARENCY_CHECK_DELAY_MS = 250;

// The window opacity the settings ask for (`alpha`, a number in (0, 1]), else `fallback`.
double alpha_setting(const json& settings, double fallback);

// The display scaling the window is shown at; 1.0 when unknown or zero.
double _window_scaling(const QWidget* window);

class TransparencyGuard : public QObject {
  public:
    TransparencyGuard(QWidget* window, std::function<double()> get_alpha);

    // The check itself (also what the timer runs). Returns whether anything was re-applied.
    bool check();
    bool pending() const { return pending_; }
    double recorded_scaling() const { return scaling_; }
    int repairs() const { return repairs_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void schedule();

    QPointer<QWidget> window_;
    std::function<double()> get_alpha_;
    double scaling_ = 1.0;
    bool pending_ = false;
    int repairs_ = 0;
};

// Installs the guard on `window` (owned by it) and returns it.
TransparencyGuard* _guard_window_transparency(QWidget* window, std::function<double()> get_alpha);

}  // namespace corvale
