#include "platform/console.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "../support/temp_dir.h"
#include "child_modes.h"
#include "child_process.h"

namespace corvale::win32_test {
namespace {

using corvale::testing::TempDir;
using ::testing::HasSubstr;

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs the child without standard handles; its error note, if any, explains a failure.
void run_redirecting_child(const std::filesystem::path& log) {
    const int code =
        run_child({L"redirect-console", log.wstring()}, {.without_standard_streams = true});
    ASSERT_EQ(code, CHILD_OK) << read_file(log.wstring() + L".error");
}

TEST(Console, PipesFromTheTestRunnerCountAsStandardStreams) {
    // ctest hands us pipes: output is usable, so no log file would be made.
    EXPECT_TRUE(platform::standard_streams_available());
}

TEST(Console, WithoutStandardHandlesOutputGoesToTheLogLineByLine) {
    TempDir dir;
    // The folder does not exist yet: the redirection creates it.
    const std::filesystem::path log = dir.path() / "Corvale" / "companion.log";
    { std::ofstream earlier(dir.path() / "unrelated.txt"); }
    ASSERT_NO_FATAL_FAILURE(run_redirecting_child(log));
    const std::string text = read_file(log);
    // Every finished line is in the file although the child was killed without flushing.
    EXPECT_THAT(text, HasSubstr("first line \xc3\xa9\xe2\x9c\x93\n"));
    EXPECT_THAT(text, HasSubstr("second line on stderr\n"));
    EXPECT_THAT(text, HasSubstr("third line through iostream\n"));
    EXPECT_THAT(text, HasSubstr("fourth line through cerr\n"));
    EXPECT_THAT(text, HasSubstr("fifth line through the OS handle\n"));
    EXPECT_THAT(text, ::testing::Not(HasSubstr("\r\n"))) << "written as the program wrote it";
}

TEST(Console, RedirectionAppendsToAnExistingLog) {
    TempDir dir;
    const std::filesystem::path log = dir.path() / "companion.log";
    {
        std::ofstream earlier(log, std::ios::binary);
        earlier << "line of an earlier run\n";
    }
    ASSERT_NO_FATAL_FAILURE(run_redirecting_child(log));
    const std::string text = read_file(log);
    EXPECT_EQ(text.rfind("line of an earlier run\n", 0), 0u);
    EXPECT_THAT(text, HasSubstr("first line"));
}

TEST(Console, UnopenableLogIsReportedAndLeavesTheStreamsAlone) {
    TempDir dir;
    // A folder where the file should be.
    std::filesystem::create_directories(dir.path() / "companion.log");
    const auto error = platform::redirect_standard_streams(dir.path() / "companion.log");
    ASSERT_TRUE(error.has_value());
    EXPECT_FALSE(error->empty());
    EXPECT_TRUE(platform::standard_streams_available());
}

}  // namespace
}  // namespace corvale::win32_test
