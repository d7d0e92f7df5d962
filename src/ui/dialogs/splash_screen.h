#pragma once
// The branded card between sign-in and the running program: greets the user, animates an
// indeterminate progress bar and closes itself 2200 ms after it was built.

#include <QLabel>
#include <QWidget>

#include "core/app/config.h"
#include "core/services/auth_session.h"

namespace corvale {

inline constexpr int SPLASH_WIDTH = 500;
inline constexpr int SPLASH_HEIGHT = 340;
inline constexpr int SPLASH_DURATION_MS = 2200;

// "Welcome back, " and the part of `email` before the first "@", or "Welcome back" when the
// document has no (usable) e-mail.
QString splash_greeting(const json& account);

class SplashScreen : public QWidget {
  public:
    SplashScreen(QWidget* master, const json& account, int duration_ms = SPLASH_DURATION_MS);
    QLabel* greeting_label() const { return greeting_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QWidget* card_;
    QWidget* accent_bar_;
    QLabel* greeting_;
};

// Shows the splash with the cached account document (fetched only when none is cached; an
// empty one when that fails too) and returns when it has closed.
void show_splash_and_wait(QWidget* master, ApiContext& ctx = default_api_context(),
                          int duration_ms = SPLASH_DURATION_MS);

}  // namespace corvale
