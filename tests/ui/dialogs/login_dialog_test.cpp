// The sign-in dialog and the splash against a private development backend.

#include "ui/dialogs/login_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "core/app/dispatch.h"
#include "core/services/auth_client.h"
#include "devserver_fixture.h"
#include "temp_dir.h"
#include "ui/components/focused_widgets.h"
#include "ui/dialogs/splash_screen.h"

namespace corvale {
namespace {

using corvale::testing::DevServer;
using corvale::testing::TempDir;

class LoginDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server.start()) << server.last_error();
        protector.available = [] { return true; };
        protector.protect = [this](const std::string& s) -> std::optional<std::string> {
            ++protected_count;
            return s;
        };
        protector.unprotect = [](const std::string& s) -> std::optional<std::string> { return s; };
        session = std::make_unique<AuthSession>(dir / "auth_token.json", protector);
        ctx.base_url = server.base_url();
        ctx.session = session.get();
    }

    LoginDialog* open(LoginDialog::Options options = {}) {
        auto* d = new LoginDialog(nullptr, ctx, options);
        dialog = d;
        d->show();
        return d;
    }
    void fill(const QString& email, const QString& password) {
        dialog->email_entry()->setText(email);
        dialog->password_entry()->setText(password);
    }
    size_t requests(const std::string& path) { return server.request_log(path).size(); }
    bool settled() {
        return QTest::qWaitFor([&] { return dialog.isNull() || !dialog->in_flight(); }, 20000);
    }

    // The workers use the fixture's session until they end, so it stays until they have.
    void TearDown() override {
        delete dialog.data();
        EXPECT_TRUE(QTest::qWaitFor([] { return workers_settled(); }, 20000));
    }

    DevServer server;
    TempDir dir;
    TokenProtector protector;
    std::atomic<int> protected_count{0};
    std::unique_ptr<AuthSession> session;
    ApiContext ctx;
    QPointer<LoginDialog> dialog;
};

TEST_F(LoginDialogTest, OpensInLoginModeWithItsTexts) {
    open();
    EXPECT_EQ(dialog->mode(), "login");
    EXPECT_EQ(dialog->size(), QSize(440, 460));
    EXPECT_EQ(dialog->subtitle_label()->text(), "Sign in to your account");
    EXPECT_EQ(dialog->submit_button()->text(), "Sign In");
    EXPECT_EQ(dialog->toggle_button()->text(), "Need an account? Sign up");
    EXPECT_EQ(dialog->email_entry()->placeholderText(), "Email");
    EXPECT_EQ(dialog->password_entry()->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(dialog->confirm_entry()->isVisible());
    EXPECT_TRUE(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(dialog->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
}

TEST_F(LoginDialogTest, ValidationOrderAndNothingSent) {
    open();
    const struct {
        bool signup;
        const char* email;
        const char* password;
        const char* confirm;
        const char* message;
    } table[] = {
        {false, "   ", "longenough", "", "Enter both an email and password."},
        {false, "ana@example.com", "", "", "Enter both an email and password."},
        {false, "ana@example.com", "seven77", "", "Password must be at least 8 characters."},
        {true, "ana@example.com", "seven77", "seven77", "Password must be at least 8 characters."},
        {true, "", "seven77", "other", "Enter both an email and password."},
        {true, "ana@example.com", "longenough", "longenougH", "Passwords don't match."},
    };
    for (const auto& row : table) {
        if ((dialog->mode() == "signup") != row.signup)
            dialog->_toggle_mode();
        fill(row.email, row.password);
        dialog->confirm_entry()->setText(row.confirm);
        QTest::mouseClick(dialog->submit_button(), Qt::LeftButton);
        EXPECT_EQ(dialog->error_label()->text(), row.message) << row.email << "/" << row.password;
        EXPECT_FALSE(dialog->in_flight());
    }
    ASSERT_TRUE(QTest::qWaitFor([] { return workers_settled(); }, 20000));
    EXPECT_EQ(requests("/auth/login"), 0u);
    EXPECT_EQ(requests("/auth/signup"), 0u);
}

TEST_F(LoginDialogTest, TogglingShowsConfirmationAndEmptiesItOnTheWayBack) {
    open();
    dialog->error_label()->setText("old error");
    dialog->_toggle_mode();
    EXPECT_EQ(dialog->mode(), "signup");
    EXPECT_EQ(dialog->size(), QSize(440, 520));
    EXPECT_EQ(dialog->subtitle_label()->text(), "Create your account");
    EXPECT_EQ(dialog->submit_button()->text(), "Sign Up");
    EXPECT_EQ(dialog->toggle_button()->text(), "Already have an account? Sign in");
    EXPECT_TRUE(dialog->confirm_entry()->isVisible());
    EXPECT_EQ(dialog->confirm_entry()->placeholderText(), "Confirm password");
    EXPECT_EQ(dialog->error_label()->text(), "");
    QTest::keyClicks(dialog->confirm_entry(), "secret-123");
    QTest::mouseClick(dialog->toggle_button(), Qt::LeftButton);
    EXPECT_EQ(dialog->mode(), "login");
    EXPECT_EQ(dialog->size(), QSize(440, 460));
    EXPECT_EQ(dialog->confirm_entry()->text(), "");
    EXPECT_FALSE(dialog->confirm_entry()->isVisible());
}

TEST_F(LoginDialogTest, SignUpThenSignedInAndClosed) {
    open();
    bool finished_with = false;
    dialog->set_on_finished([&](bool ok) { finished_with = ok; });
    dialog->_toggle_mode();
    fill("  new.player@example.com ", "correct horse");
    dialog->confirm_entry()->setText("correct horse");
    QTest::keyClick(dialog->confirm_entry(), Qt::Key_Return);
    EXPECT_EQ(dialog->submit_button()->text(), "Please wait...");
    EXPECT_FALSE(dialog->submit_button()->isEnabled());
    EXPECT_FALSE(dialog->toggle_button()->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 20000));
    EXPECT_TRUE(finished_with);
    EXPECT_TRUE(auth_client::is_logged_in(ctx));
    const auto log = server.request_log("/auth/signup");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["body"]["email"], "new.player@example.com");  // blanks removed
}

TEST_F(LoginDialogTest, WrongPasswordShowsServerTextAndButtonsComeBack) {
    server.create_account("ana@example.com", "the-right-one");
    open();
    fill("ana@example.com", "the-wrong-one");
    QTest::keyClick(dialog->password_entry(), Qt::Key_Return);
    ASSERT_TRUE(settled());
    ASSERT_FALSE(dialog.isNull());
    EXPECT_EQ(dialog->error_label()->text(), "Incorrect email or password.");
    EXPECT_TRUE(dialog->submit_button()->isEnabled());
    EXPECT_TRUE(dialog->toggle_button()->isEnabled());
    EXPECT_EQ(dialog->submit_button()->text(), "Sign In");
    EXPECT_FALSE(auth_client::is_logged_in(ctx));
}

TEST_F(LoginDialogTest, RepeatedEnterSendsOneRequest) {
    server.queue({{"method", "POST"},
                  {"path", "/auth/login"},
                  {"stall_ms", 800},
                  {"status", 401},
                  {"body", {{"detail", "Incorrect email or password."}}}});
    open();
    fill("ana@example.com", "password-1");
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(dialog->password_entry(), Qt::Key_Return);
    QTest::mouseClick(dialog->submit_button(), Qt::LeftButton);
    ASSERT_TRUE(settled());
    EXPECT_EQ(requests("/auth/login"), 1u);
}

TEST_F(LoginDialogTest, HungRequestTimesOutAndTheLateReplyStillCounts) {
    server.queue({{"method", "POST"},
                  {"path", "/auth/login"},
                  {"stall_ms", 2500},
                  {"status", 401},
                  {"body", {{"detail", "Incorrect email or password."}}}});
    open({300});
    fill("ana@example.com", "password-1");
    QTest::mouseClick(dialog->submit_button(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->in_flight(); }, 5000));
    EXPECT_EQ(dialog->error_label()->text(), "Sign-in is taking too long. Please try again.");
    EXPECT_TRUE(dialog->submit_button()->isEnabled());
    EXPECT_EQ(dialog->submit_button()->text(), "Sign In");
    // The dialog is usable: the fields take input again.
    QTest::keyClicks(dialog->email_entry(), "x");
    EXPECT_TRUE(dialog->email_entry()->text().endsWith("x"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return dialog->error_label()->text() == "Incorrect email or password."; }, 20000));
}

TEST_F(LoginDialogTest, RetryAfterTheTimeOutKeepsTheUserSignedIn) {
    // The first request outlasts the time-out, the user retries, the first then succeeds and
    // closes the dialog; the retry succeeds after the dialog is gone.
    server.queue({{"method", "POST"},
                  {"path", "/auth/login"},
                  {"stall_ms", 3000},
                  {"body", {{"access_token", "first-token"}, {"token_type", "bearer"}}}});
    server.queue({{"method", "POST"},
                  {"path", "/auth/login"},
                  {"stall_ms", 5000},
                  {"body", {{"access_token", "retry-token"}, {"token_type", "bearer"}}}});
    open({300});
    bool finished_with = false;
    dialog->set_on_finished([&](bool ok) { finished_with = ok; });
    fill("ana@example.com", "password-1");
    QTest::mouseClick(dialog->submit_button(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->in_flight(); }, 5000));
    ASSERT_EQ(dialog->error_label()->text(), "Sign-in is taking too long. Please try again.");
    QTest::mouseClick(dialog->submit_button(), Qt::LeftButton);
    ASSERT_TRUE(dialog->in_flight());

    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 20000));
    EXPECT_TRUE(finished_with);
    EXPECT_EQ(auth_client::get_token(ctx), "first-token");
    // The retry's result has reached the main loop, found no dialog and been dropped.
    ASSERT_TRUE(QTest::qWaitFor([] { return workers_settled(); }, 20000));
    EXPECT_EQ(requests("/auth/login"), 2u);
    EXPECT_EQ(auth_client::get_token(ctx), "retry-token");  // what its sign-in stored
    EXPECT_TRUE(std::filesystem::exists(dir / "auth_token.json"));
}

TEST_F(LoginDialogTest, ClosingDuringSignInLeavesNoTokenBehind) {
    server.create_account("ana@example.com", "the-right-one");
    server.queue({{"method", "POST"},
                  {"path", "/auth/login"},
                  {"stall_ms", 800},
                  {"body", {{"access_token", "fresh-token"}, {"token_type", "bearer"}}}});
    open();
    bool finished_with = true;
    dialog->set_on_finished([&](bool ok) { finished_with = ok; });
    fill("ana@example.com", "the-right-one");
    QTest::mouseClick(dialog->submit_button(), Qt::LeftButton);
    ASSERT_TRUE(dialog->in_flight());
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 2000));
    EXPECT_FALSE(finished_with);
    // The request completes, stores its token, and the token is removed again.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return protected_count > 0 && !std::filesystem::exists(dir / "auth_token.json") &&
                   !auth_client::get_token(ctx).has_value();
        },
        20000));
}

TEST_F(LoginDialogTest, SavedSignInSkipsTheDialog) {
    const std::string token = server.create_account("ana@example.com", "the-right-one");
    ASSERT_FALSE(token.empty());
    session->store_token(token);
    EXPECT_TRUE(show_login_and_wait(nullptr, ctx));
    EXPECT_EQ(QApplication::topLevelWidgets().count(), 0);
}

TEST_F(LoginDialogTest, RejectedSavedSignInShowsTheDialogAndClosingCancels) {
    session->store_token("not-a-real-token");
    bool saw_dialog = false;
    QTimer::singleShot(100, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = dynamic_cast<LoginDialog*>(w)) {
                saw_dialog = true;
                QMetaObject::invokeMethod(
                    d, [d] { d->_on_close(); }, Qt::QueuedConnection);
            }
        }
    });
    EXPECT_FALSE(show_login_and_wait(nullptr, ctx));
    EXPECT_TRUE(saw_dialog);
    EXPECT_FALSE(std::filesystem::exists(dir / "auth_token.json"));  // the 401 cleared it
}

TEST_F(LoginDialogTest, OfflineStartKeepsTheSavedSignIn) {
    session->store_token("token-while-offline");
    server.stop();
    EXPECT_TRUE(show_login_and_wait(nullptr, ctx));
    EXPECT_TRUE(auth_client::get_token(ctx).has_value());
}

TEST(SplashGreeting, Table) {
    const struct {
        json account;
        const char* greeting;
    } table[] = {
        {{{"email", "ana@example.com"}}, "Welcome back, ana"},
        {{{"email", "a@b@c.example"}}, "Welcome back, a"},
        {{{"email", "no-at-sign"}}, "Welcome back, no-at-sign"},
        {{{"email", ""}}, "Welcome back"},
        {{{"email", "@example.com"}}, "Welcome back"},
        {{{"email", 42}}, "Welcome back"},
        {json::object(), "Welcome back"},
        {json(nullptr), "Welcome back"},
    };
    for (const auto& row : table)
        EXPECT_EQ(splash_greeting(row.account), row.greeting);
}

TEST_F(LoginDialogTest, SplashGreetsFromTheAccountAndClosesByItself) {
    const std::string token = server.create_account("b.o.b@example.com", "the-right-one");
    session->store_token(token);
    QPointer<SplashScreen> seen;
    QString greeting;
    QTimer::singleShot(50, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* s = dynamic_cast<SplashScreen*>(w)) {
                seen = s;
                greeting = s->greeting_label()->text();
                EXPECT_EQ(s->size(), QSize(500, 340));
            }
        }
    });
    QElapsedTimer clock;
    clock.start();
    show_splash_and_wait(nullptr, ctx, 400);
    EXPECT_GE(clock.elapsed(), 400);
    EXPECT_EQ(greeting, "Welcome back, b.o.b");
    EXPECT_TRUE(seen.isNull());
}

TEST_F(LoginDialogTest, SplashWithoutAnyAccountDocumentStillShows) {
    server.stop();
    QString greeting;
    QTimer::singleShot(50, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* s = dynamic_cast<SplashScreen*>(w))
                greeting = s->greeting_label()->text();
    });
    show_splash_and_wait(nullptr, ctx, 300);
    EXPECT_EQ(greeting, "Welcome back");
}

// The error line keeps its room: showing a message, clearing it for a request and showing the
// server's answer never move the fields and buttons below it.
TEST_F(LoginDialogTest, TheLayoutHoldsStillWhileTheErrorLineChanges) {
    server.queue({{"method", "POST"},
                  {"path", "/auth/login"},
                  {"stall_ms", 800},
                  {"status", 401},
                  {"body", {{"detail", "Incorrect email or password."}}}});
    open();
    auto submit_top = [&] {
        QApplication::processEvents();
        return dialog->submit_button()->mapTo(dialog.data(), QPoint(0, 0)).y();
    };
    const int at_start = submit_top();
    dialog->_submit();  // nothing typed
    ASSERT_EQ(dialog->error_label()->text(), "Enter both an email and password.");
    EXPECT_EQ(submit_top(), at_start) << "with a message";
    fill("ana@example.com", "password-1");
    dialog->_submit();
    ASSERT_TRUE(dialog->in_flight());
    ASSERT_TRUE(dialog->error_label()->text().isEmpty());
    EXPECT_EQ(submit_top(), at_start) << "while the request is in flight";
    ASSERT_TRUE(settled());
    EXPECT_EQ(dialog->error_label()->text(), "Incorrect email or password.");
    EXPECT_EQ(submit_top(), at_start) << "with the server's answer";
}

// A server's message longer than one line is shown whole: the error line grows for its wrapped
// lines.
TEST_F(LoginDialogTest, ALongErrorIsShownWhole) {
    const std::string detail =
        "This account is locked after too many attempts. Reset your password from the website, "
        "or wait fifteen minutes and try again.";
    server.queue({{"method", "POST"},
                  {"path", "/auth/login"},
                  {"status", 401},
                  {"body", {{"detail", detail}}}});
    open();
    fill("ana@example.com", "password-1");
    dialog->_submit();
    ASSERT_TRUE(settled());
    QLabel* error = dialog->error_label();
    ASSERT_EQ(error->text().toStdString(), detail);
    const auto needed = [error] {
        return error->fontMetrics()
            .boundingRect(error->contentsRect().adjusted(0, 0, 0, 100000),
                          int(error->alignment()) | Qt::TextWordWrap, error->text())
            .height();
    };
    (void)QTest::qWaitFor([&] { return needed() <= error->contentsRect().height(); }, 2000);
    EXPECT_GT(needed(), error->fontMetrics().height()) << "the message takes more than a line";
    EXPECT_LE(needed(), error->contentsRect().height()) << "the message is cut";
    EXPECT_LE(error->mapTo(dialog.data(), QPoint(0, error->height())).y(),
              dialog->submit_button()->mapTo(dialog.data(), QPoint(0, 0)).y())
        << "the message runs under the button";
    const QWidget* toggle = dialog->toggle_button();
    EXPECT_LE(toggle->mapTo(dialog.data(), QPoint(0, toggle->height())).y(), dialog->height())
        << "the mode toggle is pushed out of the dialog";
}

TEST_F(LoginDialogTest, EnterInTheEmailFieldMovesToThePassword) {
    open();
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.data()));
    dialog->email_entry()->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(dialog->email_entry(), "ana@example.com");
    QTest::keyClick(dialog->email_entry(), Qt::Key_Return);
    EXPECT_TRUE(dialog->password_entry()->hasFocus());
    EXPECT_FALSE(dialog->in_flight());
    EXPECT_TRUE(dialog->error_label()->text().isEmpty()) << "Enter in the e-mail field submitted";
    EXPECT_EQ(requests("/auth/login"), 0u);
}

}  // namespace
}  // namespace corvale
