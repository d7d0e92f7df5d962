// Toasts: hosted and floating forms, one at a time, each its full duration.

#include "ui/dialogs/toasts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace corvale {
namespace {

QString toast_text(QWidget* toast) {
    auto* label = toast->findChild<QLabel*>("toast_text");
    return label != nullptr ? label->text() : QString();
}

TEST(ToastHost, ExpandedThenPanelWhenShown) {
    QWidget expanded;
    QWidget panel;
    EXPECT_EQ(choose_toast_host(&expanded, &panel), nullptr);
    panel.show();
    EXPECT_EQ(choose_toast_host(&expanded, &panel), &panel);
    expanded.show();
    EXPECT_EQ(choose_toast_host(&expanded, &panel), &expanded);
    EXPECT_EQ(choose_toast_host(nullptr, nullptr), nullptr);
}

TEST(Toasts, HostedCardSitsTopRightInsideTheHost) {
    QWidget panel;
    panel.resize(560, 480);
    panel.show();
    ToastPresenter toasts([&] { return &panel; }, [] { return std::string("#22C55E"); });
    toasts._show_toast("Saved to bookmarks");
    QWidget* toast = toasts._active_toast();
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->parentWidget(), &panel);
    EXPECT_FALSE(toast->isWindow());
    EXPECT_EQ(toast->geometry(), QRect(560 - 18 - 220, 18, 220, 48));
    EXPECT_EQ(toast_text(toast), "Saved to bookmarks");
}

TEST(Toasts, FloatingWhenNoWindowIsShown) {
    ToastPresenter toasts([] { return nullptr; }, [] { return std::string("#8B6BFF"); });
    toasts._show_toast("Listening for your question");
    QWidget* toast = toasts._active_toast();
    ASSERT_NE(toast, nullptr);
    EXPECT_TRUE(toast->isWindow());
    EXPECT_EQ(toast->windowTitle(), "Corvale");
    EXPECT_TRUE(toast->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(toast->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(toast->x(), screen.right() + 1 - 380);
    EXPECT_EQ(toast->y(), screen.top() + 40);
    delete toast;
}

TEST(Toasts, SecondWithinThreeSecondsReplacesAndLastsItsFullTime) {
    QWidget panel;
    panel.resize(560, 480);
    panel.show();
    ToastPresenter toasts([&] { return &panel; }, [] { return std::string("#8B6BFF"); });
    toasts._show_toast("First");
    QPointer<QWidget> first = toasts._active_toast();
    QTest::qWait(1000);
    QElapsedTimer since_second;
    since_second.start();
    toasts._show_toast("Second");
    QPointer<QWidget> second = toasts._active_toast();
    EXPECT_TRUE(first.isNull());
    ASSERT_FALSE(second.isNull());
    EXPECT_EQ(panel.findChildren<QWidget*>("corvale_toast").size(), 1);

    // Past the first toast's end the second is still there...
    QTest::qWait(2500);
    EXPECT_FALSE(second.isNull()) << "ended with the first toast's timer";
    // ...and it goes by itself, not before its own three seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return second.isNull(); }, 5000));
    EXPECT_GE(since_second.elapsed(), 3000);
    EXPECT_EQ(toasts._active_toast(), nullptr);
}

TEST(Toasts, HugeAndUnusualTextIsShownAsPlainText) {
    QWidget panel;
    panel.resize(560, 480);
    panel.show();
    ToastPresenter toasts([&] { return &panel; }, [] { return std::string("#8B6BFF"); });
    const QString odd =
        QString::fromUtf8("<b>not bold</b> \U0001F3AE e\u0301 ") + QString("x").repeated(100000);
    toasts._show_toast(odd);
    QWidget* toast = toasts._active_toast();
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast_text(toast), odd);
    EXPECT_EQ(toast->size(), QSize(220, 48));
    EXPECT_EQ(toast->findChild<QLabel*>("toast_text")->textFormat(), Qt::PlainText);
}

}  // namespace
}  // namespace corvale
