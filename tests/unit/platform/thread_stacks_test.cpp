/*
 * Checks the text that all_thread_stacks and current_thread_stack return: a header line with
 * "Thread " and a number, then indented frame lines. Where a test needs other threads, it holds
 * them at a known point, takes the dump, and releases and joins them afterwards. A condition
 * variable with a flag fixes that order, so the dump cannot run before the helpers are parked or
 * named.
 */
#include "platform/thread_stacks.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <regex>
#include <thread>
#include <vector>

#include "platform/thread_name.h"

namespace corvale::platform {
namespace {

// Indented lines right after the header line that ends at `newline_at`.
long frame_lines_after(const std::string& text, size_t newline_at) {
    long n = 0;
    // `at` is the newline before the line being tested. For "T:\n  a\n  b\n" and newline_at 2 it
    // steps through 2, 6 and 10 and counts 2; at 10 the compare starts at size(), which is allowed
    // and does not match. The npos test must come first, since npos + 1 wraps to 0.
    for (size_t at = newline_at; at != std::string::npos && text.compare(at + 1, 2, "  ") == 0;
         at = text.find('\n', at + 1))
        ++n;
    return n;
}

// Threads parked on a condition until released; they must go on normally afterwards.
struct ParkedThreads {
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    int parked = 0;
    std::vector<std::thread> threads;

    explicit ParkedThreads(int count) {
        for (int i = 0; i < count; ++i) {
            threads.emplace_back([this] {
                std::unique_lock lock(m);
                ++parked;
                cv.notify_all();
                cv.wait(lock, [this] { return release; });
            });
        }
        // A worker raises parked under the mutex and gives the mutex up only inside its wait, so
        // seeing count here means that all of them are waiting.
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return parked == count; });
    }
    ~ParkedThreads() {
        {
            std::lock_guard lock(m);
            release = true;
        }
        cv.notify_all();
        for (auto& t : threads)
            t.join();
    }
};

TEST(ThreadStacks, EveryThreadIsListedWithItsFrames) {
    ParkedThreads parked(2);
    const std::string text = all_thread_stacks();
    const std::regex header("(^|\\n)Thread [0-9]+[^\\n]*:\\n");
    int threads = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), header);
         it != std::sregex_iterator(); ++it) {
        ++threads;
        // The match ends with the header's newline, hence the - 1.
        EXPECT_GT(frame_lines_after(text, static_cast<size_t>(it->position() + it->length() - 1)),
                  0)
            << "a thread without frames in:\n"
            << text;
    }
    // Two parked threads plus the test's own; the process may have more.
    EXPECT_GE(threads, 3) << text;
}

TEST(ThreadStacks, ThreadsAreListedByTheNameTheyWereGiven) {
    std::mutex m;
    std::condition_variable cv;
    bool named = false;
    bool release = false;
    std::thread worker([&] {
        set_current_thread_name("stack-named");
        std::unique_lock lock(m);
        named = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
    });
    {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return named; });
    }
    const std::string text = all_thread_stacks();
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    worker.join();
    EXPECT_TRUE(std::regex_search(text, std::regex("(^|\\n)Thread [0-9]+ \\(stack-named\\):\\n  ")))
        << text;
}

TEST(ThreadStacks, RepeatedDumpsKeepWorking) {
    ParkedThreads parked(1);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(all_thread_stacks().find("Thread "), std::string::npos);
}

TEST(ThreadStacks, CurrentThreadOnly) {
    ParkedThreads parked(1);
    const std::string text = current_thread_stack();
    // rfind with position 0 can match only at the very start.
    EXPECT_EQ(text.rfind("Thread ", 0), 0u) << text;
    EXPECT_EQ(text.find("\nThread "), std::string::npos) << "one thread only:\n" << text;
    EXPECT_GT(frame_lines_after(text, text.find('\n')), 0) << text;
}

}  // namespace
}  // namespace corvale::platform
