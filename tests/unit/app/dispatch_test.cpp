// Workers and owners without the widget toolkit: a hand-driven main loop with its own clock.

#include "core/app/dispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "../../support/latch.h"

namespace corvale {
namespace {

constexpr auto DEADLINE = std::chrono::seconds(20);

// The main loop: callbacks queue up from any thread and run on the test's thread when it turns
// the loop. Time moves only when the test advances it.
class ManualLoop final : public Dispatcher {
  public:
    void post(std::function<void()> fn) const override { post_after(0, std::move(fn)); }
    void post_after(int ms, std::function<void()> fn) const override {
        std::lock_guard lock(mutex_);
        queue_.push_back({now_ms_ + ms, std::move(fn)});
        changed_.notify_all();
    }

    void advance(int ms) {
        std::lock_guard lock(mutex_);
        now_ms_ += ms;
    }

    // Runs every callback that is due, until `done` holds or the deadline passes. A worker may
    // end without posting anything, so the condition is looked at every few milliseconds too.
    bool run_until(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + DEADLINE;
        for (;;) {
            for (std::function<void()>& fn : take_due())
                fn();
            if (done())
                return true;
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::unique_lock lock(mutex_);
            changed_.wait_for(lock, std::chrono::milliseconds(5));
        }
    }

    bool run_until_settled() {
        return run_until([] { return workers_settled(); });
    }

    size_t waiting() const {
        std::lock_guard lock(mutex_);
        return queue_.size();
    }

  private:
    struct Entry {
        long long due_ms;
        std::function<void()> fn;
    };

    std::vector<std::function<void()>> take_due() {
        std::lock_guard lock(mutex_);
        std::vector<std::function<void()>> due;
        std::vector<Entry> later;
        for (Entry& e : queue_) {
            if (e.due_ms <= now_ms_)
                due.push_back(std::move(e.fn));
            else
                later.push_back(std::move(e));
        }
        queue_ = std::move(later);
        return due;
    }

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable std::vector<Entry> queue_;
    long long now_ms_ = 0;
};

using corvale::testing::Latch;

// An owner kept by shared_ptr. Under AddressSanitizer a callback that reached a destroyed one
// would be reported as a use after free.
struct Owner {
    std::vector<std::string> received;
    std::thread::id received_on;
};

class DispatchTest : public ::testing::Test {
  protected:
    void TearDown() override { EXPECT_TRUE(loop->run_until_settled()); }

    OwnerLink<Owner> link() { return link_to(loop, std::weak_ptr<Owner>(owner)); }

    std::shared_ptr<ManualLoop> loop = std::make_shared<ManualLoop>();
    std::shared_ptr<Owner> owner = std::make_shared<Owner>();
};

TEST_F(DispatchTest, ResultReachesTheLiveOwnerOnTheMainLoop) {
    std::atomic<bool> worked_off_main{false};
    const std::thread::id main_thread = std::this_thread::get_id();
    run_then(
        link(), "answer-worker",
        [&worked_off_main, main_thread] {
            worked_off_main = std::this_thread::get_id() != main_thread;
            return std::string("forty-two");
        },
        [](Owner& o, std::string result) {
            o.received.push_back(std::move(result));
            o.received_on = std::this_thread::get_id();
        });
    ASSERT_TRUE(loop->run_until([&] { return !owner->received.empty(); }));
    EXPECT_EQ(owner->received, std::vector<std::string>{"forty-two"});
    EXPECT_EQ(owner->received_on, main_thread);
    EXPECT_TRUE(worked_off_main);

    // Work without a result still calls back.
    run_then(
        link(), "void-worker", [] {}, [](Owner& o) { o.received.push_back("done"); });
    ASSERT_TRUE(loop->run_until([&] { return owner->received.size() == 2; }));
    EXPECT_EQ(owner->received.back(), "done");
}

TEST_F(DispatchTest, OwnerGoneWhileItsWorkerRunsDropsTheResultWithoutWaiting) {
    auto latch = std::make_shared<Latch>();
    std::atomic<int> delivered{0};
    run_then(
        link(), "slow-worker",
        [latch] {
            latch->wait();
            return std::string("late");
        },
        [&delivered](Owner& o, std::string result) {
            ++delivered;
            o.received.push_back(std::move(result));
        });
    // Destroying the owner returns while its worker is still held back: nothing waited.
    owner.reset();
    EXPECT_FALSE(latch->is_open());
    latch->open();
    ASSERT_TRUE(loop->run_until_settled());
    EXPECT_EQ(delivered, 0);
    EXPECT_EQ(loop->waiting(), 0u);
}

TEST_F(DispatchTest, PostAfterFromAWorkerRunsWhenDueAndOnlyForALiveOwner) {
    struct Case {
        const char* name;
        bool owner_lives;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"owner lives", true, {"tick"}},
        {"owner gone before it is due", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        owner = std::make_shared<Owner>();
        std::weak_ptr<Owner> watch = owner;
        auto seen = std::make_shared<std::vector<std::string>>();
        spawn_worker("timer-worker", [link = link(), seen] {
            link.post_after(250, [seen](Owner& o) {
                o.received.push_back("tick");
                seen->push_back("tick");
            });
        });
        // The worker has posted; the callback waits for its time.
        ASSERT_TRUE(loop->run_until([&] { return loop->waiting() == 1; }));
        loop->advance(249);
        ASSERT_TRUE(loop->run_until([] { return true; }));
        EXPECT_TRUE(seen->empty());
        if (!c.owner_lives)
            owner.reset();
        loop->advance(1);
        ASSERT_TRUE(loop->run_until_settled());
        EXPECT_EQ(*seen, c.expected);
        if (auto alive = watch.lock()) {
            EXPECT_EQ(alive->received, c.expected);
        }
    }
}

TEST_F(DispatchTest, ExceptionsAreReportedAndThePoolAndLoopGoOn) {
    ::testing::internal::CaptureStderr();
    spawn_worker("boom-worker", [] { throw std::runtime_error("kaboom"); });
    spawn_worker("odd-worker", [] { throw 7; });
    ASSERT_TRUE(loop->run_until_settled());
    run_then(
        link(), "then-boom", [] { return 1; },
        [](Owner&, int) { throw std::logic_error("callback broke"); });
    ASSERT_TRUE(loop->run_until_settled());
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Exception in worker boom-worker: kaboom\n"), std::string::npos) << err;
    EXPECT_NE(err.find("Exception in worker odd-worker: unknown exception\n"), std::string::npos)
        << err;
    EXPECT_NE(err.find("Exception in main-loop callback: callback broke\n"), std::string::npos)
        << err;

    // The pool still runs work and the loop still delivers.
    run_then(
        link(), "after-boom", [] { return std::string("still here"); },
        [](Owner& o, std::string s) { o.received.push_back(std::move(s)); });
    ASSERT_TRUE(loop->run_until([&] { return !owner->received.empty(); }));
    EXPECT_EQ(owner->received.front(), "still here");
}

TEST_F(DispatchTest, BlockedWorkersDoNotStarveANewOne) {
    // More held-back workers than a small fixed pool would have threads.
    auto latch = std::make_shared<Latch>();
    for (int i = 0; i < 12; ++i)
        spawn_worker("held-worker", [latch] { latch->wait(); });
    run_then(
        link(), "quick-worker", [] { return std::string("quick"); },
        [](Owner& o, std::string s) { o.received.push_back(std::move(s)); });
    const bool quick_done = loop->run_until([&] { return !owner->received.empty(); });
    latch->open();
    EXPECT_TRUE(quick_done);
}

// An owner that is a plain member-holding object: its token's links die with it.
class TokenOwner {
  public:
    explicit TokenOwner(std::shared_ptr<ManualLoop> loop) : token_(this, std::move(loop)) {}
    const OwnerLink<TokenOwner>& link() const { return token_.link(); }
    int hits = 0;

  private:
    OwnerToken<TokenOwner> token_;
};

TEST_F(DispatchTest, OwnerTokenLinksDeliverOnlyWhileTheOwnerLives) {
    auto holder = std::make_unique<TokenOwner>(loop);
    const OwnerLink<TokenOwner> link = holder->link();
    std::atomic<int> ran{0};
    link.post([&ran](TokenOwner& t) {
        ++t.hits;
        ++ran;
    });
    link.post([&ran] { ++ran; });  // needs only that the owner lives
    ASSERT_TRUE(loop->run_until([&] { return ran == 2; }));
    EXPECT_EQ(holder->hits, 1);

    holder.reset();
    link.post([&ran](TokenOwner& t) {
        ++t.hits;
        ++ran;
    });
    link.post([&ran] { ++ran; });
    ASSERT_TRUE(loop->run_until([&] { return loop->waiting() == 0; }));
    EXPECT_EQ(ran, 2);
}

}  // namespace
}  // namespace corvale
