#pragma once
// The sign-in / sign-up window shown before the program starts when no saved sign-in works.
// Modal, borderless, always on top; only its rounded card shows.

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "core/services/auth_session.h"

namespace corvale {

class FocusedButton;
class FocusedEntry;
class FocusedFrame;

inline constexpr int LOGIN_TIMEOUT_MS = 25000;
inline constexpr int LOGIN_DIALOG_WIDTH = 440;
inline constexpr int LOGIN_HEIGHT_LOGIN = 460;
inline constexpr int LOGIN_HEIGHT_SIGNUP = 520;

class LoginDialog : public QWidget {
  public:
    struct Options {
        int timeout_ms = LOGIN_TIMEOUT_MS;
    };

    LoginDialog(QWidget* parent, ApiContext& ctx, Options options);
    LoginDialog(QWidget* parent, ApiContext& ctx) : LoginDialog(parent, ctx, Options{}) {}
    ~LoginDialog() override;

    bool success() const { return success_; }
    const std::string& mode() const { return mode_; }
    bool in_flight() const { return in_flight_; }

    // Called once, just before the window is destroyed, with `success`.
    void set_on_finished(std::function<void(bool)> fn) { on_finished_ = std::move(fn); }

    void _submit();
    void _toggle_mode();
    // Close button or Escape: cancelled, not signed in.
    void _on_close();

    FocusedEntry* email_entry() const { return email_; }
    FocusedEntry* password_entry() const { return password_; }
    FocusedEntry* confirm_entry() const { return confirm_; }
    FocusedButton* submit_button() const { return submit_; }
    FocusedButton* toggle_button() const { return toggle_; }
    FocusedButton* close_button() const { return close_; }
    QLabel* error_label() const { return error_; }
    QLabel* subtitle_label() const { return subtitle_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    struct Cancellation;

    void apply_mode_texts();
    void centre(int height);
    void set_buttons_enabled(bool enabled);
    void on_timeout();
    void finish_request(const std::string& mode, bool ok, const std::string& error);
    void finish(bool signed_in);
    // The user closed the window: requests still running must not leave a sign-in behind.
    void cancel_requests();
    static QString submit_text(const std::string& mode);

    ApiContext& ctx_;
    Options options_;
    bool success_ = false;
    std::string mode_ = "login";
    bool in_flight_ = false;
    bool finished_ = false;
    std::string request_mode_;
    std::shared_ptr<Cancellation> cancellation_;
    QTimer* timeout_timer_;
    std::function<void(bool)> on_finished_;

    FocusedFrame* card_ = nullptr;
    QWidget* accent_bar_ = nullptr;
    FocusedButton* close_ = nullptr;
    QLabel* subtitle_ = nullptr;
    FocusedEntry* email_ = nullptr;
    FocusedEntry* password_ = nullptr;
    FocusedEntry* confirm_ = nullptr;
    QWidget* confirm_slot_ = nullptr;
    QLabel* error_ = nullptr;
    FocusedButton* submit_ = nullptr;
    FocusedButton* toggle_ = nullptr;
};

// Tries the saved sign-in first (a document, or a token that survived a failed fetch, is
// enough); otherwise shows the dialog and waits until it is gone. True when signed in.
bool show_login_and_wait(QWidget* root, ApiContext& ctx = default_api_context(),
                         LoginDialog::Options options = {});

}  // namespace corvale
