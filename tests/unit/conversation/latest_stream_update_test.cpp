/*
 * Checks the hand-over of streamed text from a producer to a repaint. offer replaces the text and
 * append extends it; both return true only if no repaint is waiting yet, which tells the caller to
 * schedule one. take returns the newest text and lets the next offer or append schedule again, and
 * after close nothing more is accepted or handed out. The last test runs a producer thread against
 * a consuming loop.
 */
#include "core/conversation/latest_stream_update.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace corvale {
namespace {

TEST(LatestStreamUpdate, OneRepaintWaitsAndItShowsTheNewestText) {
    LatestStreamUpdate mailbox;
    EXPECT_TRUE(mailbox.offer("He"));
    EXPECT_FALSE(mailbox.offer("Hell"));  // a repaint is already waiting
    EXPECT_FALSE(mailbox.offer("Hello"));
    EXPECT_EQ(mailbox.take(), "Hello");
    EXPECT_TRUE(mailbox.offer("Hello!"));  // taken, so the next offer schedules again
    mailbox.close();
    EXPECT_EQ(mailbox.take(), std::nullopt);
    EXPECT_FALSE(mailbox.offer("late"));
    EXPECT_EQ(mailbox.take(), std::nullopt);
}

TEST(LatestStreamUpdate, AppendedPiecesBuildTheTextWhateverTheRepaintsTake) {
    LatestStreamUpdate mailbox;
    EXPECT_TRUE(mailbox.append("He"));
    EXPECT_FALSE(mailbox.append("ll"));
    EXPECT_EQ(mailbox.take(), "Hell");
    EXPECT_TRUE(mailbox.append("o"));  // a take leaves the text in place for the next pieces
    EXPECT_FALSE(mailbox.append(", world"));
    EXPECT_EQ(mailbox.take(), "Hello, world");
    mailbox.close();
    EXPECT_FALSE(mailbox.append("!"));
    EXPECT_EQ(mailbox.take(), std::nullopt);
}

TEST(LatestStreamUpdate, ConcurrentProducerNeverHasTwoRepaintsWaiting) {
    LatestStreamUpdate mailbox;
    std::atomic<int> waiting{0};
    std::atomic<int> max_waiting{0};
    std::atomic<bool> done{false};
    constexpr int kTexts = 100000;
    std::thread producer([&] {
        std::string text;
        for (int i = 0; i < kTexts; ++i) {
            text = std::to_string(i);
            if (mailbox.offer(text)) {
                const int now = ++waiting;
                int seen = max_waiting.load();
                // Raises the maximum only if now is larger; a failed exchange reloads seen and the
                // comparison runs again.
                while (now > seen && !max_waiting.compare_exchange_weak(seen, now)) {
                }
            }
        }
        done = true;
    });
    while (!done || waiting > 0) {
        if (waiting > 0) {
            // Counted down before take, because as soon as take returns the producer may schedule
            // again. The other order could count two repaints where only one waits.
            --waiting;
            mailbox.take();
        }
    }
    producer.join();
    EXPECT_EQ(max_waiting.load(), 1);
    // take still returns the last text when no repaint is waiting.
    EXPECT_EQ(mailbox.take(), std::to_string(kTexts - 1));
}

}  // namespace
}  // namespace corvale
