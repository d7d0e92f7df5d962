// The hand-off over Qt's event loop: links to QObject owners and the dispatcher's own safety
// against the destruction of its context.

#include "ui/app/qt_dispatcher.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QTest>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "../../support/latch.h"

namespace corvale {
namespace {

// An upper limit for slow machines, not a delay: qWaitFor returns as soon as its condition holds.
constexpr int WAIT_MS = 20000;

// Keeps the main loop turning while it waits, so results handed over by workers can be delivered
// meanwhile. False means the workers had not settled in time.
bool settle() {
    return QTest::qWaitFor([] { return workers_settled(); }, WAIT_MS);
}

using corvale::testing::Latch;

// A QObject owner that records what reaches it.
class Receiver : public QObject {
  public:
    std::vector<std::string> received;
    // Once a single delivery arrives on another thread this stays false, whatever comes later.
    bool on_main_thread = true;

    void take(std::string s) {
        on_main_thread = on_main_thread && QThread::currentThread() == qApp->thread();
        received.push_back(std::move(s));
    }
};

TEST(QtOwnerLink, ResultReachesTheOwnerOnTheMainThread) {
    Receiver receiver;
    run_then(
        &receiver, "qt-worker", [] { return std::string("hello"); },
        [](Receiver& r, std::string s) { r.take(std::move(s)); });
    // The wait is what runs the main loop; blocking here without processing events would keep the
    // result from reaching the owner.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !receiver.received.empty(); }, WAIT_MS));
    EXPECT_EQ(receiver.received, std::vector<std::string>{"hello"});
    EXPECT_TRUE(receiver.on_main_thread);
}

TEST(QtOwnerLink, OwnerDestroyedWhileItsWorkerRunsDropsTheResultWithoutWaiting) {
    // Shared with the worker's lambda, so it outlives whichever side finishes first. It holds the
    // worker back until the owner is gone.
    auto latch = std::make_shared<Latch>();
    // Kept outside the receiver because it is read after the receiver has been deleted.
    auto delivered = std::make_shared<std::atomic<int>>(0);
    auto* receiver = new Receiver();
    run_then(
        receiver, "held-worker",
        [latch] {
            latch->wait();
            return std::string("late");
        },
        [delivered](Receiver& r, std::string s) {
            ++*delivered;
            r.take(std::move(s));
        });
    // The owner goes while its worker is held back: its destruction waited for nothing.
    delete receiver;
    EXPECT_FALSE(latch->is_open());
    latch->open();
    // Without this wait a count of zero could just mean that the result had not arrived yet.
    ASSERT_TRUE(settle());
    EXPECT_EQ(*delivered, 0);
}

TEST(QtOwnerLink, PostAfterFromAWorkerRunsOnTheMainThreadAfterItsDelay) {
    Receiver receiver;
    const OwnerLink<Receiver> link = link_to(&receiver);
    QElapsedTimer clock;
    // Started before the worker, so the measured time covers the thread's start as well as the
    // delay.
    clock.start();
    qint64 ran_after = -1;
    spawn_worker("timer-worker",
                 [link] { link.post_after(80, [](Receiver& r) { r.take("tick"); }); });
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Takes the time at the first poll that sees the tick; -1 marks "not seen yet". The
            // poll may come a little after the callback, for example 90 ms for one that ran at 84,
            // so only the lower limit is checked.
            if (!receiver.received.empty() && ran_after < 0)
                ran_after = clock.elapsed();
            return !receiver.received.empty();
        },
        WAIT_MS));
    EXPECT_EQ(receiver.received, std::vector<std::string>{"tick"});
    EXPECT_TRUE(receiver.on_main_thread);
    EXPECT_GE(ran_after, 80);
}

TEST(QtOwnerLink, ExceptionInACallbackIsReportedAndTheLoopGoesOn) {
    Receiver receiver;
    ::testing::internal::CaptureStderr();
    run_then(
        &receiver, "then-boom", [] { return 1; },
        [](Receiver&, int) { throw std::runtime_error("callback broke"); });
    // The callback has to run before the capture is read, or the report would be missing from the
    // text.
    ASSERT_TRUE(settle());
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Exception in main-loop callback: callback broke\n"), std::string::npos)
        << err;
    // A second round trip through the same owner shows that the failure broke neither the loop nor
    // the link.
    run_then(
        &receiver, "after-boom", [] { return std::string("still here"); },
        [](Receiver& r, std::string s) { r.take(std::move(s)); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !receiver.received.empty(); }, WAIT_MS));
}

// Posts from other threads race the destruction of the dispatcher's context: every post is
// either run while the context lives or dropped, and none runs after it.
TEST(QtDispatcher, PostsRacingTheContextsDestructionAreRunOrDroppedNeverLate) {
    auto* context = new QObject();
    const auto dispatcher = std::make_shared<const QtDispatcher>(context);
    // Atomic because the posting threads and the main thread use these at the same time.
    std::atomic<bool> gone{false};
    std::atomic<bool> stop{false};
    std::atomic<int> ran{0};
    std::atomic<int> late{0};
    std::atomic<int> posted{0};
    // Captures the test's locals by reference, so the posters must be joined and the queue emptied
    // before the test returns.
    auto callback = [&] {
        ++ran;
        if (gone)
            ++late;
    };
    std::vector<std::thread> posters;
    // One thread posts immediate callbacks, the other delayed ones, so both paths meet the
    // destruction.
    for (int t = 0; t < 2; ++t) {
        posters.emplace_back([&, t] {
            while (!stop) {
                if (t == 0)
                    dispatcher->post(callback);
                else
                    dispatcher->post_after(1, callback);
                ++posted;
            }
        });
    }
    // Waiting for more than 50 runs makes sure that posting is in full swing when the context is
    // deleted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ran > 50; }, WAIT_MS));
    delete context;
    // Set only once the destructor has returned, so a callback that ran before or during the
    // deletion does not count as late.
    gone = true;
    // The snapshot makes the next wait demand over 1000 further posts, made with the context
    // already destroyed.
    const int posted_when_gone = posted;
    // Posting goes on after the context is gone, and the loop keeps turning meanwhile.
    ASSERT_TRUE(QTest::qWaitFor([&] { return posted > posted_when_gone + 1000; }, WAIT_MS));
    stop = true;
    // Joined before the final event processing, so nothing new is queued while leftovers get their
    // last chance to run late.
    for (std::thread& t : posters)
        t.join();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(late, 0);
}

TEST(QtDispatcher, WithoutAContextEverythingIsDropped) {
    const QtDispatcher dispatcher(nullptr);
    int ran = 0;
    dispatcher.post([&] { ++ran; });
    dispatcher.post_after(0, [&] { ++ran; });
    // Gives a callback that was wrongly queued the chance to run; otherwise zero would prove
    // nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 0);
}

}  // namespace
}  // namespace corvale
