/*
 * Starts a helper program detached and learns what it received from a report file, since there is
 * no handle to wait on. The first argument names that file and the others are echoed into it, one
 * a line. A program that does not exist must instead give an error text.
 */
#include <gtest/gtest.h>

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

fs::path child_program() {
    return platform::executable_path().parent_path() /
           ("process_start_child" + std::string(PROCESS_START_CHILD_SUFFIX));
}

// The child's report, once it has written it (a deadline, never a fixed sleep).
std::string wait_for_report(const fs::path& file) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The child renames the finished report into place, so existence means it is complete. If the
    // deadline passes, the read below gives an empty string and the comparison fails instead of
    // hanging.
    while (!fs::exists(file) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ProcessStart, PassesEachArgumentWholeAndInOrder) {
    testing::TempDir dir;
    const fs::path report = dir.path() / "report.txt";
    // The space, the inner quote and the trailing backslash are the hard cases where arguments are
    // joined into one command line, as on Windows.
    const std::vector<std::string> args{"/VERYSILENT",   "/SUPPRESSMSGBOXES", "two words",
                                        "quote\"inside", "trailing\\",        "/NORESTART"};
    std::vector<std::string> all{report.string()};
    all.insert(all.end(), args.begin(), args.end());
    ASSERT_EQ(platform::start_detached_process(child_program(), all), std::nullopt);
    std::string expected;
    for (const std::string& a : args)
        expected += a + "\n";
    const std::string got = wait_for_report(report);
    // Compares only the beginning, because the child may add descriptor lines after the arguments.
    EXPECT_EQ(got.substr(0, expected.size()), expected);
}

TEST(ProcessStart, MissingProgramIsAnErrorText) {
    testing::TempDir dir;
    const std::optional<std::string> error =
        platform::start_detached_process(dir.path() / "no-such-installer.exe", {"/VERYSILENT"});
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find("no-such-installer.exe"), std::string::npos) << *error;
}

}  // namespace
}  // namespace corvale
