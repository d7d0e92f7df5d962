// Toasts: hosted and floating forms, one at a time, each its full duration.

#include "ui/dialogs/toasts.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

namespace corvale {
namespace {

// Finds the label by its object name. Without one the result is empty, so a comparison fails
// instead of a null pointer being followed.
QString toast_text(QWidget* toast) {
    auto* label = toast->findChild<QLabel*>("toast_text");
    return label != nullptr ? label->text() : QString();
}

TEST(ToastHost, ExpandedThenPanelWhenShown) {
    QWidget expanded;
    QWidget panel;
    // Both widgets exist but are hidden, and a hidden widget does not count as a host.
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
    // Right-aligned with an 18 pixel margin: x = 560 - 18 - 220 = 322.
    EXPECT_EQ(toast->geometry(), QRect(560 - 18 - 220, 18, 220, 48));
    EXPECT_EQ(toast_text(toast), "Saved to bookmarks");
    // The host resized while the toast shows (the panel's grip): it keeps to the corner.
    panel.resize(420, 360);
    // After the resize x must become 420 - 18 - 220 = 182. The wait lets events run, since the
    // move may come later than the resize call.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return toast->geometry() == QRect(420 - 18 - 220, 18, 220, 48); }, 2000))
        << toast->x();
}

TEST(Toasts, HostedCardGrowsForTextOfMoreThanTwoLines) {
    QWidget panel;
    panel.resize(560, 480);
    panel.show();
    ToastPresenter toasts([&] { return &panel; }, [] { return std::string("#22C55E"); });
    toasts._show_toast(
        "This game runs in exclusive fullscreen \u2014 switch it to borderless windowed to see "
        "Corvale over it.");
    QWidget* toast = toasts._active_toast();
    ASSERT_NE(toast, nullptr);
    auto* label = toast->findChild<QLabel*>("toast_text");
    ASSERT_NE(label, nullptr);
    // The width stays fixed, so longer text can only add height to the base 48.
    EXPECT_EQ(toast->width(), 220);
    EXPECT_GT(toast->height(), 48);
    EXPECT_EQ(toast->x(), 560 - 18 - 220);
    // Every wrapped line lies inside the card.
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    EXPECT_LE(label->geometry().bottom(), toast->height());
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
    // QRect::right() is the last column inside the screen, hence the + 1: a 1920 wide screen
    // starting at 0 gives 1919 + 1 - 380 = 1540.
    EXPECT_EQ(toast->x(), screen.right() + 1 - 380);
    EXPECT_EQ(toast->y(), screen.top() + 40);
    delete toast;
}

// A clock the test moves by hand: jobs run when their time has come and their context lives.
struct ManualClock {
    struct Job {
        long long due;
        // Becomes null when the object is destroyed, which cancels the job.
        QPointer<QObject> context;
        std::function<void()> fn;
    };
    long long now = 0;
    std::vector<Job> jobs;

    // The returned function keeps a pointer to this clock, so the clock must outlive the presenter
    // that uses it.
    ToastTimer timer() {
        return [this](int ms, QObject* context, std::function<void()> fn) {
            jobs.push_back({now + ms, context, std::move(fn)});
        };
    }
    // Due jobs leave the list before the first one runs, so a callback may schedule more without
    // disturbing the loop. A job added that way waits for the next advance, even when it is
    // already due.
    void advance(long long ms) {
        now += ms;
        // Stable, so jobs due at the same moment run in the order they were scheduled. The
        // partition_point below also relies on this sorting.
        std::stable_sort(jobs.begin(), jobs.end(),
                         [](const Job& a, const Job& b) { return a.due < b.due; });
        std::vector<Job> due;
        auto it = std::partition_point(jobs.begin(), jobs.end(),
                                       [&](const Job& j) { return j.due <= now; });
        due.assign(std::make_move_iterator(jobs.begin()), std::make_move_iterator(it));
        jobs.erase(jobs.begin(), it);
        for (Job& j : due) {
            // Checked right before the call, because an earlier job in this round may have
            // destroyed the context.
            if (!j.context.isNull())
                j.fn();
        }
    }
};

// The first toast is due at 3000; the second starts at 1000 and is due at 4000. The clock then
// stops at 3500, 3999 and 4000, so a leftover first timer would show at 3500.
TEST(Toasts, SecondWithinThreeSecondsReplacesAndLastsItsFullTime) {
    QWidget panel;
    panel.resize(560, 480);
    panel.show();
    ManualClock clock;
    ToastPresenter toasts([&] { return &panel; }, [] { return std::string("#8B6BFF"); },
                          TOAST_DURATION_MS, clock.timer());
    toasts._show_toast("First");
    QPointer<QWidget> first = toasts._active_toast();
    clock.advance(1000);
    toasts._show_toast("Second");
    QPointer<QWidget> second = toasts._active_toast();
    // The old toast must be gone as soon as the call returns, without the event loop having run.
    EXPECT_TRUE(first.isNull());
    ASSERT_FALSE(second.isNull());
    EXPECT_EQ(panel.findChildren<QWidget*>("corvale_toast").size(), 1);

    // Past the first toast's end the second is still there...
    clock.advance(2500);
    EXPECT_FALSE(second.isNull()) << "ended with the first toast's timer";
    // ...and it goes by itself at the end of its own three seconds, not before.
    clock.advance(TOAST_DURATION_MS - 2500 - 1);
    EXPECT_FALSE(second.isNull());
    clock.advance(1);
    EXPECT_TRUE(second.isNull());
    EXPECT_EQ(toasts._active_toast(), nullptr);
}

// No timer is passed in, so the presenter uses its own and the event loop has to run for the toast
// to end.
TEST(Toasts, TheRealTimerEndsTheToast) {
    QWidget panel;
    panel.resize(560, 480);
    panel.show();
    ToastPresenter toasts([&] { return &panel; }, [] { return std::string("#8B6BFF"); }, 20);
    toasts._show_toast("Short");
    QPointer<QWidget> toast = toasts._active_toast();
    ASSERT_FALSE(toast.isNull());
    EXPECT_TRUE(QTest::qWaitFor([&] { return toast.isNull(); }, 5000));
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
    // The 100000 letters have no space to wrap at, so the card keeps its base size while the label
    // still holds the whole string.
    EXPECT_EQ(toast->size(), QSize(220, 48));
    // QLabel's default format would detect the b tags and render them as rich text.
    EXPECT_EQ(toast->findChild<QLabel*>("toast_text")->textFormat(), Qt::PlainText);
}

}  // namespace
}  // namespace corvale
