/*
 * Starts a copy of the helper program that has lost its execute bit, while this process holds a
 * descriptor that a child would normally inherit. The child writes its remaining arguments and its
 * open descriptors to a report file, which the test polls for and compares in full.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "../../support/temp_dir.h"
#include "platform/process_info.h"
#include "platform/process_start.h"

namespace corvale {
namespace {

namespace fs = std::filesystem;

// A downloaded installer arrives without the execute bit, and the program's descriptors (an
// open log, sockets) must not reach it.
TEST(ProcessStartLinux, RunsAFileWithoutTheExecuteBitAndHandsOnNoDescriptor) {
    testing::TempDir dir;
    const fs::path copy = dir.path() / "CorvaleSetup_update.exe";
    fs::copy_file(platform::executable_path().parent_path() / "process_start_child", copy);
    fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write);
    const int inherited = ::open("/dev/null", O_RDONLY);  // no O_CLOEXEC
    // The child looks at descriptors from 3 upwards, so a lower number would go unreported and the
    // check would prove nothing.
    ASSERT_GE(inherited, 3);
    const fs::path report = dir.path() / "report.txt";
    ASSERT_EQ(platform::start_detached_process(copy, {report.string(), "/VERYSILENT"}),
              std::nullopt);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(report) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::close(inherited);
    std::ifstream in(report);
    std::stringstream s;
    s << in.rdbuf();
    // The whole report must match: an inherited descriptor 5, say, would add the line "fd 5".
    EXPECT_EQ(s.str(), "/VERYSILENT\n");
    EXPECT_TRUE((fs::status(copy).permissions() & fs::perms::owner_exec) != fs::perms::none);
}

}  // namespace
}  // namespace corvale
