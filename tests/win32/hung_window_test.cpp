#include "platform/hung_window.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace corvale::platform {
namespace {

// A window on a thread of its own, which pumps its messages until told to stop pumping.
class WindowThread {
  public:
    WindowThread() {
        thread_ = std::thread([this] {
            window_ = ::CreateWindowExW(0, L"STATIC", L"hung test", WS_OVERLAPPEDWINDOW, 0, 0, 100,
                                        100, nullptr, nullptr, nullptr, nullptr);
            ready_ = true;
            MSG msg;
            while (!quit_) {
                if (stop_pumping_) {
                    // Stuck in something other than waiting for messages.
                    ::WaitForSingleObject(resume_, INFINITE);
                    stop_pumping_ = false;
                }
                while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
                    ::DispatchMessageW(&msg);
                ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
            }
            ::DestroyWindow(window_);
        });
        while (!ready_)
            std::this_thread::yield();
    }
    ~WindowThread() {
        quit_ = true;
        ::SetEvent(resume_);
        thread_.join();
        ::CloseHandle(resume_);
    }
    HWND window() const { return window_; }
    void stop_pumping() { stop_pumping_ = true; }

  private:
    HANDLE resume_ = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::atomic<HWND> window_{nullptr};
    std::atomic<bool> ready_{false};
    std::atomic<bool> stop_pumping_{false};
    std::atomic<bool> quit_{false};
    std::thread thread_;
};

std::uintptr_t handle(HWND w) {
    return reinterpret_cast<std::uintptr_t>(w);
}

TEST(HungWindowWin32, PumpingWindowIsNotHung) {
    WindowThread w;
    ASSERT_NE(w.window(), nullptr);
    EXPECT_FALSE(window_considered_hung(handle(w.window())));
}

TEST(HungWindowWin32, WindowWhoseThreadStopsPumpingBecomesHung) {
    WindowThread w;
    ASSERT_NE(w.window(), nullptr);
    w.stop_pumping();
    // The OS calls a window hung after some seconds without its thread asking for messages.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!window_considered_hung(handle(w.window())) &&
           std::chrono::steady_clock::now() < deadline)
        ::Sleep(50);
    EXPECT_TRUE(window_considered_hung(handle(w.window())));
}

TEST(HungWindowWin32, MissingWindowIsNotHung) {
    EXPECT_FALSE(window_considered_hung(0));
    HWND gone = nullptr;
    {
        WindowThread w;
        gone = w.window();
    }
    EXPECT_FALSE(window_considered_hung(handle(gone)));
}

}  // namespace
}  // namespace corvale::platform
