/*
 * Runs a modal sign-in and sign-up window; show_login_and_wait blocks its caller until that window
 * is gone. _submit checks the fields, starts the timeout timer and hands copies of the input to a
 * worker. The result comes back through finish_request, which either ends the dialog or shows the
 * error and re-enables the form. A close by the user and a successful request both end in finish,
 * which reports the outcome and deletes the window. A flag and a counter shared with the workers
 * settle who removes the token when a close and a success cross.
 */
#include "ui/dialogs/login_dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <mutex>

#include "core/services/auth_client.h"
#include "ui/app/qt_dispatcher.h"
#include "ui/components/redesign_ui.h"

namespace corvale {

// The cancelled flag, shared with the workers of every request of this dialog because they may
// outlive the window: a success that completes after the user closed it must not leave the user
// signed in. `unsettled_successes` counts successes that stored a token and have not reached the
// dialog yet, so a close that comes between the two still removes that token.
struct LoginDialog::Cancellation {
    std::mutex mutex;
    bool cancelled = false;
    int unsettled_successes = 0;
};

namespace {

constexpr const char* kPasswordStyle =
    "QLineEdit { background: transparent; border: none; lineedit-password-character: 42; }";

FocusedEntry* make_field(QWidget* parent, const QString& placeholder, bool masked) {
    auto* e =
        new FocusedEntry(parent, placeholder, qcolor(FOCUSED_PANEL_RAISED), qcolor(TEXT_MAIN), 10);
    e->setFixedSize(scaled(320), scaled(42));
    e->setFont(scaled_font("Segoe UI", 11));
    if (masked) {
        e->setEchoMode(QLineEdit::Password);
        e->setStyleSheet(kPasswordStyle);
    }
    bind_focus_ring(e, ACCENT);
    return e;
}

}  // namespace

// The mode-dependent texts stay empty until apply_mode_texts, which runs last with centre because
// both need the widgets built above. ctx is kept by reference and must outlive the dialog.
LoginDialog::LoginDialog(QWidget* parent, ApiContext& ctx, Options options)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      ctx_(ctx),
      options_(options),
      cancellation_(std::make_shared<Cancellation>()),
      timeout_timer_(new QTimer(this)) {
    setObjectName("login_dialog");
    setWindowTitle("Corvale");
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowModality(Qt::ApplicationModal);
    timeout_timer_->setSingleShot(true);
    timeout_timer_->setTimerType(Qt::PreciseTimer);
    connect(timeout_timer_, &QTimer::timeout, this, [this] { on_timeout(); });

    card_ = new FocusedFrame(this, qcolor(FOCUSED_PANEL), 18, 1, qcolor(FOCUSED_LINE));
    card_->setObjectName("login_card");
    accent_bar_ = new FocusedAccentBar(card_, ACCENT, 2);
    close_ = new FocusedButton(card_, QString::fromUtf8("\u2715"), [this] { _on_close(); });
    close_->setObjectName("login_close");
    close_->setFixedSize(scaled(28), scaled(24));
    close_->set_radius(11);
    close_->set_colors(QColor(Qt::transparent), qcolor(SURFACE_RAISED), qcolor(TEXT_DIM));
    close_->setFont(scaled_font("Segoe UI", 11));
    bind_focus_ring(close_, ACCENT);

    auto* column = new QVBoxLayout(card_);
    column->setContentsMargins(0, scaled(32), 0, 0);
    column->setSpacing(0);
    column->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    auto* brand = new QHBoxLayout;
    brand->setSpacing(scaled(8));
    brand->addStretch(1);
    brand->addWidget(
        make_label(card_, QString::fromUtf8("\u25CF"), "Segoe UI", 18, false, qcolor(ACCENT)));
    brand->addWidget(make_label(card_, "C O R V A L E", "Segoe UI", 12, true, qcolor(TEXT_MAIN)));
    brand->addStretch(1);
    column->addLayout(brand);

    subtitle_ = make_label(card_, {}, "Segoe UI", 12, false, qcolor(TEXT_DIM));
    subtitle_->setObjectName("login_subtitle");
    subtitle_->setAlignment(Qt::AlignCenter);
    column->addWidget(subtitle_, 0, Qt::AlignHCenter);
    column->addSpacing(scaled(22));

    // Wraps the field in a slot that carries its 7 px above and below, so hiding the slot removes
    // the gap too. The confirm slot takes 7 + 42 + 7 = 56 unscaled px, which the 60 px between the
    // two window heights make room for.
    auto add_field = [&](FocusedEntry* field) {
        auto* slot = new QWidget(card_);
        slot->setAttribute(Qt::WA_TranslucentBackground);
        auto* l = new QVBoxLayout(slot);
        l->setContentsMargins(0, scaled(7), 0, scaled(7));
        field->setParent(slot);
        l->addWidget(field);
        column->addWidget(slot, 0, Qt::AlignHCenter);
        return slot;
    };
    email_ = make_field(card_, "Email", false);
    email_->setObjectName("login_email");
    add_field(email_);
    password_ = make_field(card_, "Password", true);
    password_->setObjectName("login_password");
    add_field(password_);
    confirm_ = make_field(card_, "Confirm password", true);
    confirm_->setObjectName("login_confirm");
    confirm_slot_ = add_field(confirm_);
    confirm_slot_->hide();

    error_ = make_label(card_, {}, "Segoe UI", 10, false, QColor("#F87171"));
    error_->setObjectName("login_error");
    error_->setWordWrap(true);
    error_->setTextFormat(Qt::PlainText);
    error_->setAlignment(Qt::AlignCenter);
    error_->setFixedWidth(scaled(320));
    // One line is always reserved, so showing or clearing a message never moves the button:
    // the room a one-line message takes, measured as the label measures it.
    error_->setText(QStringLiteral("Ag"));
    error_->setMinimumHeight(error_->heightForWidth(error_->width()));
    error_->clear();
    // Centred by stretches, not by layout alignment: an aligned item is measured for height at
    // the column's width, so a message of several lines at 320 got the height of fewer.
    auto* error_row = new QHBoxLayout;
    error_row->addStretch(1);
    error_row->addWidget(error_);
    error_row->addStretch(1);
    column->addLayout(error_row);
    column->addSpacing(scaled(20));

    submit_ = new FocusedButton(card_, {}, [this] { _submit(); });
    submit_->setObjectName("login_submit");
    submit_->setFixedSize(scaled(320), scaled(42));
    submit_->set_radius(10);
    submit_->set_colors(qcolor(ACCENT), qcolor(ACCENT_HOVER), qcolor(TEXT_MAIN));
    submit_->setFont(scaled_font("Segoe UI", 13, true));
    bind_focus_ring(submit_, ACCENT);
    column->addWidget(submit_, 0, Qt::AlignHCenter);
    column->addSpacing(scaled(8));

    toggle_ = new FocusedButton(card_, {}, [this] { _toggle_mode(); });
    toggle_->setObjectName("login_toggle");
    toggle_->setFixedSize(scaled(320), scaled(28));
    toggle_->set_colors(QColor(Qt::transparent), qcolor(SURFACE_RAISED), qcolor(TEXT_DIM));
    toggle_->setFont(scaled_font("Segoe UI", 11));
    bind_focus_ring(toggle_, ACCENT);
    column->addWidget(toggle_, 0, Qt::AlignHCenter);
    column->addSpacing(scaled(28));
    column->addStretch(1);

    connect(email_, &QLineEdit::returnPressed, this,
            [this] { password_->setFocus(Qt::TabFocusReason); });
    connect(password_, &QLineEdit::returnPressed, this, [this] { _submit(); });
    connect(confirm_, &QLineEdit::returnPressed, this, [this] { _submit(); });

    apply_mode_texts();
    centre(LOGIN_HEIGHT_LOGIN);
    email_->setFocus(Qt::OtherFocusReason);
}

LoginDialog::~LoginDialog() {
    // Destroyed without signing in (by its parent, say): as good as closed. After a success the
    // requests still running are only dropped; what they store is a valid sign-in too.
    if (!success_)
        cancel_requests();
}

// Settles the race with a worker under the shared lock. If the worker stored its token first, the
// count is 1 and the token is cleared here; if it succeeds later, it finds the flag set and clears
// the token itself. A second call, such as the destructor's after _on_close, returns at once and
// touches no token.
void LoginDialog::cancel_requests() {
    std::lock_guard lock(cancellation_->mutex);
    if (cancellation_->cancelled)
        return;
    cancellation_->cancelled = true;
    if (cancellation_->unsettled_successes > 0)
        auth_client::clear_saved_token(ctx_);
}

QString LoginDialog::submit_text(const std::string& mode) {
    return mode == "signup" ? QStringLiteral("Sign Up") : QStringLiteral("Sign In");
}

void LoginDialog::apply_mode_texts() {
    const bool signup = mode_ == "signup";
    subtitle_->setText(signup ? "Create your account" : "Sign in to your account");
    submit_->setText(submit_text(mode_));
    toggle_->setText(signup ? "Already have an account? Sign in" : "Need an account? Sign up");
}

// Each mode is centred anew, so the window grows evenly up and down. On a 1920 x 1080 screen at
// scale 1, the 440 x 460 login size lands at (740, 310) and the 520 px high sign-up size at (740,
// 280). Without a screen the same area is assumed.
void LoginDialog::centre(int height) {
    const QSize size = scaled(LOGIN_DIALOG_WIDTH, height);
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen != nullptr ? screen->geometry() : QRect(0, 0, 1920, 1080);
    setFixedSize(size);
    move(area.x() + (area.width() - size.width()) / 2,
         area.y() + (area.height() - size.height()) / 2);
}

// The card, bar and close button sit in no layout and are placed by hand. Bar and button positions
// count from the card's corner: at scale 1 a 440 px window gives a 434 px card, a 390 px bar and a
// button at x = 396.
void LoginDialog::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int inset = scaled(3);
    card_->setGeometry(inset, inset, width() - 2 * inset, height() - 2 * inset);
    const int bar_inset = scaled(22);
    accent_bar_->setGeometry(bar_inset, scaled(1), card_->width() - 2 * bar_inset,
                             accent_bar_->height());
    close_->move(card_->width() - scaled(10) - close_->width(), scaled(10));
    close_->raise();
}

// The entries stay enabled, so Return can still reach _submit during a request; in_flight_ stops
// it there. The close button also keeps working.
void LoginDialog::set_buttons_enabled(bool enabled) {
    submit_->setEnabled(enabled);
    toggle_->setEnabled(enabled);
}

void LoginDialog::_toggle_mode() {
    if (mode_ == "login") {
        mode_ = "signup";
        confirm_slot_->show();
        apply_mode_texts();
        centre(LOGIN_HEIGHT_SIGNUP);
    } else {
        mode_ = "login";
        confirm_->clear();
        confirm_slot_->hide();
        apply_mode_texts();
        centre(LOGIN_HEIGHT_LOGIN);
    }
    error_->clear();
}

// Checks run in order, and the first failure shows its message and sends nothing. The flags come
// first because a Return key can arrive while a request runs or after the window has finished.
void LoginDialog::_submit() {
    if (in_flight_ || finished_)
        return;
    // Only the email is trimmed; spaces around a password are part of it.
    const std::string email = email_->text().trimmed().toStdString();
    const std::string password = password_->text().toStdString();
    if (email.empty() || password.empty()) {
        error_->setText("Enter both an email and password.");
        return;
    }
    // Counted in characters, not bytes.
    if (password_->text().toStdU32String().size() < 8) {
        // Four emoji of two UTF-16 units each have a QString size of 8 but count as 4 here, so
        // they are refused.
        error_->setText("Password must be at least 8 characters.");
        return;
    }
    if (mode_ == "signup" && confirm_->text() != password_->text()) {
        error_->setText("Passwords don't match.");
        return;
    }

    // Remembered for on_timeout, which has no result at hand to tell it which button label to
    // restore.
    request_mode_ = mode_;
    in_flight_ = true;
    set_buttons_enabled(false);
    submit_->setText("Please wait...");
    error_->clear();
    timeout_timer_->start(options_.timeout_ms);

    // The worker gets copies only; it never touches the window.
    run_then(
        this, "login-request",
        [email, password, mode = request_mode_, ctx = ctx_,
         cancellation = cancellation_]() mutable {
            const ResultPair result = mode == "signup" ? auth_client::signup(email, password, ctx)
                                                       : auth_client::login(email, password, ctx);
            if (result.first) {
                // The captured shared_ptr keeps this mutex alive even when the window is already
                // destroyed. Locking after the request means a close has either happened, and the
                // token goes, or will later find the count raised.
                std::lock_guard lock(cancellation->mutex);
                if (cancellation->cancelled)
                    auth_client::clear_saved_token(ctx);  // a closed dialog never signs in
                else
                    ++cancellation->unsettled_successes;
            }
            return result;
        },
        [mode = request_mode_](LoginDialog& dialog, const ResultPair& result) {
            if (result.first) {
                // The dialog has the result now, so the success is no longer pending and a later
                // cancel_requests need not clear its token.
                std::lock_guard lock(dialog.cancellation_->mutex);
                --dialog.cancellation_->unsettled_successes;
            }
            dialog.finish_request(mode, result.first, result.second);
        });
}

// Gives the form back but doesn't stop the worker: if that request succeeds later while the window
// is open, finish_request still signs the user in.
void LoginDialog::on_timeout() {
    if (!in_flight_)
        return;
    in_flight_ = false;
    error_->setText("Sign-in is taking too long. Please try again.");
    set_buttons_enabled(true);
    submit_->setText(submit_text(request_mode_));
}

// Runs for late results too. After a close finished_ is set, so the result is ignored and the
// widgets of a window about to be deleted are left alone.
void LoginDialog::finish_request(const std::string& mode, bool ok, const std::string& error) {
    timeout_timer_->stop();
    in_flight_ = false;
    if (finished_)
        return;
    if (ok) {
        finish(true);
        return;
    }
    error_->setText(QString::fromStdString(error));
    set_buttons_enabled(true);
    submit_->setText(submit_text(mode));
}

// Cancelling comes before finish, so a token already stored is gone by the time the callback hears
// false.
void LoginDialog::_on_close() {
    if (finished_)
        return;
    cancel_requests();
    finish(false);
}

// finished_ is set before the callback and hide, so anything they trigger that leads back here
// returns at once. deleteLater is needed because this can run inside the click handler of the
// window's own close button, which must outlive that call.
void LoginDialog::finish(bool signed_in) {
    if (finished_)
        return;
    finished_ = true;
    success_ = signed_in;
    timeout_timer_->stop();
    if (on_finished_)
        on_finished_(success_);
    hide();
    deleteLater();
}

void LoginDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        _on_close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void LoginDialog::closeEvent(QCloseEvent* event) {
    // Closed by the window manager: the same as the close button.
    if (!finished_)
        _on_close();
    event->accept();
}

bool show_login_and_wait(QWidget* root, ApiContext& ctx, LoginDialog::Options options) {
    if (auth_client::is_logged_in(ctx)) {
        if (auth_client::fetch_entitlements(ctx).has_value())
            return true;
        // Offline or a server error keeps the saved sign-in; only a 401 cleared it.
        if (auth_client::get_token(ctx).has_value())
            return true;
    }
    bool signed_in = false;
    QEventLoop loop;
    auto* dialog = new LoginDialog(root, ctx, options);
    dialog->set_on_finished([&signed_in](bool ok) { signed_in = ok; });
    // Waits for destruction rather than for the callback, so the loop also ends when the parent
    // deletes the dialog without finish; signed_in then stays false.
    QObject::connect(dialog, &QObject::destroyed, &loop, &QEventLoop::quit);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    dialog->email_entry()->setFocus(Qt::OtherFocusReason);
    loop.exec();
    return signed_in;
}

}  // namespace corvale
