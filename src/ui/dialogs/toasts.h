#pragma once
// Short notices: inside the visible program window when there is one, else a small floating
// card near the top right of the screen. One at a time; each lasts its full 3 seconds.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <string>

namespace corvale {

inline constexpr int TOAST_DURATION_MS = 3000;

// Runs `fn` after `ms` unless `context` is gone by then. Qt's precise timer by default; tests
// give their own clock so a toast's lifetime needs no waiting.
using ToastTimer = std::function<void(int ms, QObject* context, std::function<void()> fn)>;
ToastTimer qt_toast_timer();

// The expanded workspace when it exists and is on screen, else the compact panel under the
// same condition, else none.
QWidget* choose_toast_host(QWidget* expanded_workspace, QWidget* compact_panel);

class ToastPresenter {
  public:
    // `host` answers the window to show the toast in (null: floating); `accent` the current
    // accent colour.
    ToastPresenter(std::function<QWidget*()> host, std::function<std::string()> accent,
                   int duration_ms = TOAST_DURATION_MS, ToastTimer timer = qt_toast_timer());

    // Shows `text`, replacing any toast still on screen; returns at once.
    void _show_toast(const QString& text);

    // The toast on screen, or null.
    QWidget* _active_toast() const { return active_.data(); }

  private:
    QWidget* build_hosted(QWidget* host, const QString& text, const std::string& accent);
    QWidget* build_floating(const QString& text, const std::string& accent);

    std::function<QWidget*()> host_;
    std::function<std::string()> accent_;
    int duration_ms_;
    ToastTimer timer_;
    QPointer<QWidget> active_;
};

}  // namespace corvale
