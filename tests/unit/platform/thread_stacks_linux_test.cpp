// Linux specifics of the stack dump: threads are interrupted by a signal, which must neither
// disturb what they were doing nor hang the dump when a thread blocks it.

#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "platform/thread_stacks.h"

namespace corvale::platform {
namespace {

TEST(ThreadStacksLinux, ReadingThreadGetsItsDataAfterTheInterruption) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::promise<ssize_t> result;
    std::atomic<long> reader_tid{0};
    std::thread reader([&] {
        reader_tid = ::syscall(SYS_gettid);
        char c = 0;
        result.set_value(::read(fds[0], &c, 1));  // would fail with EINTR without SA_RESTART
    });
    // Wait (with a deadline) until the reader sits in read(): its current system call is 0.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    const auto in_read = [&] {
        std::ifstream current("/proc/self/task/" + std::to_string(reader_tid.load()) + "/syscall");
        std::string number;
        return reader_tid.load() != 0 && (current >> number) && number == "0";
    };
    while (!in_read() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_TRUE(in_read());
    (void)all_thread_stacks();
    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    reader.join();
    EXPECT_EQ(result.get_future().get(), 1);
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(ThreadStacksLinux, ThreadThatBlocksAllSignalsIsNotedAndTheOthersFollow) {
    std::atomic<bool> stop{false};
    std::atomic<bool> blocked{false};
    std::thread deaf([&] {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
        blocked = true;
        while (!stop)
            std::this_thread::yield();
    });
    while (!blocked)
        std::this_thread::yield();
    const std::string text = all_thread_stacks();
    stop = true;
    deaf.join();
    EXPECT_NE(text.find("(no answer: the thread blocks the signal or is stopped)"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\n  "), std::string::npos) << "the answering threads still have frames";
}

}  // namespace
}  // namespace corvale::platform
