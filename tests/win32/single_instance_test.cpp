#include "platform/single_instance.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "child_modes.h"
#include "child_process.h"

namespace corvale::win32_test {
namespace {

using platform::SingleInstanceStatus;

int code_of(SingleInstanceStatus status) {
    return CHILD_SINGLE_INSTANCE_BASE + static_cast<int>(status);
}

class Event {
  public:
    explicit Event(const std::wstring& name)
        : name_(name), handle_(::CreateEventW(nullptr, TRUE, FALSE, name.c_str())) {}
    ~Event() { ::CloseHandle(handle_); }
    const std::wstring& name() const { return name_; }
    void set() { ::SetEvent(handle_); }
    bool wait(DWORD ms) { return ::WaitForSingleObject(handle_, ms) == WAIT_OBJECT_0; }

  private:
    std::wstring name_;
    HANDLE handle_;
};

// Every copy runs in a child so that this test process never holds the mutex itself.
TEST(SingleInstance, SecondCopySeesTheMutexAndTheFirstKeepsIt) {
    Event ready(unique_object_name(L"ready"));
    Event release(unique_object_name(L"release"));
    ChildProcess first({L"hold-single-instance", ready.name(), release.name()});
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(ready.wait(60000));

    // Last error 183: the duplicate is told so and closes its handle.
    EXPECT_EQ(run_child({L"single-instance"}), code_of(SingleInstanceStatus::already_running));
    EXPECT_EQ(run_child({L"single-instance"}), code_of(SingleInstanceStatus::already_running));
    EXPECT_TRUE(first.running());

    release.set();
    EXPECT_EQ(first.wait(), code_of(SingleInstanceStatus::acquired));
    // Windows released the mutex with the process: the next launch is the only copy again.
    EXPECT_EQ(run_child({L"single-instance"}), code_of(SingleInstanceStatus::acquired));
}

TEST(SingleInstance, TheMutexHasTheProductName) {
    Event ready(unique_object_name(L"ready"));
    Event release(unique_object_name(L"release"));
    ChildProcess holder({L"hold-single-instance", ready.name(), release.name()});
    ASSERT_TRUE(ready.wait(60000));

    HANDLE mutex = ::OpenMutexW(SYNCHRONIZE, FALSE, L"Local\\Mossgrove.Corvale.Companion");
    EXPECT_NE(mutex, nullptr) << "no mutex under the documented name";
    if (mutex != nullptr) {
        // Initial ownership was requested, so another process cannot take it.
        EXPECT_EQ(::WaitForSingleObject(mutex, 0), static_cast<DWORD>(WAIT_TIMEOUT));
        ::CloseHandle(mutex);
    }
    release.set();
    EXPECT_EQ(holder.wait(), code_of(SingleInstanceStatus::acquired));
}

}  // namespace
}  // namespace corvale::win32_test
