// Log redirection on Linux, in a forked child whose standard descriptors are closed the way a
// launcher without a terminal (or `corvale >&- 2>&-`) leaves them.

#include "platform/console.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <iostream>
#include <vector>

#include "../../support/file_io.h"
#include "../../support/temp_dir.h"

namespace corvale {
namespace {

using ::testing::HasSubstr;
using testing::read_file;
using testing::TempDir;

// Exit codes of the child.
constexpr int CHILD_OK = 0;
// The child has no usable output of its own, so it reports through its exit code which step went
// wrong.
constexpr int CHILD_STREAMS_STILL_AVAILABLE = 3;
constexpr int CHILD_REDIRECT_FAILED = 4;

// Closes `closed`, redirects into `log`, writes through every route and ends without flushing.
[[noreturn]] void redirecting_child(const std::vector<int>& closed,
                                    const std::filesystem::path& log) {
    for (int fd : closed)
        ::close(fd);
    // One closed descriptor is enough to count as unavailable: the cases include stderr or stdout
    // closed alone.
    if (platform::standard_streams_available())
        ::_exit(CHILD_STREAMS_STILL_AVAILABLE);
    // The result is an optional error text, so a value means failure.
    if (platform::redirect_standard_streams(log))
        ::_exit(CHILD_REDIRECT_FAILED);
    // The process ends with _exit, which does not flush stdio buffers. These lines reach the log
    // only if the redirection left stdout writing without waiting for a full buffer.
    std::printf("\n=== banner line ===\n");
    std::fprintf(stderr, "line on stderr\n");
    std::cout << "line through iostream" << std::endl;
    std::cerr << "line through cerr\n";
    // Bypasses stdio and iostreams to show that descriptor 1 itself leads to the log. The
    // terminating zero is not written.
    const char raw[] = "line through the descriptor\n";
    [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, raw, sizeof raw - 1);
    // A program started from here writes into the same log.
    [[maybe_unused]] const int rc = std::system("echo line from a child program");
    // The last line has no later output that could push it out of a buffer.
    std::printf("Login canceled - exiting.\n");
    ::_exit(CHILD_OK);
}

int run_child(const std::vector<int>& closed, const std::filesystem::path& log) {
    // Forking copies unwritten stdio buffers, so without this the child could write the parent's
    // pending output into the log.
    std::fflush(nullptr);
    // Closing and redirecting happen in a separate process, which leaves the test runner's own
    // streams intact.
    const pid_t pid = ::fork();
    if (pid == 0)
        redirecting_child(closed, log);
    int status = 0;
    // A failed fork or wait, or a child ended by a signal, gives -1, which no exit code can equal
    // since those are 0 to 255.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

TEST(ConsoleRedirection, EveryLineReachesTheLogWhicheverStandardDescriptorsAreClosed) {
    struct Case {
        const char* label;
        std::vector<int> closed;
    };
    // A new descriptor takes the lowest free number. With stdin closed too, the log may be opened
    // as 0, and with only one stream closed it may land directly on 1 or 2; each case must still
    // end with both streams in the log. With one stream still open, its lines have to go there as
    // well.
    const Case cases[] = {
        {"stdout and stderr", {STDOUT_FILENO, STDERR_FILENO}},
        {"stdin, stdout and stderr", {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}},
        {"stderr only", {STDERR_FILENO}},
        {"stdout only", {STDOUT_FILENO}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        // The folder does not exist yet: the redirection creates it.
        const std::filesystem::path log = dir.path() / "Corvale" / "companion.log";
        // Stops here if the child failed, before the log is read.
        ASSERT_EQ(run_child(c.closed, log), CHILD_OK);
        const std::string text = read_file(log);
        EXPECT_THAT(text, HasSubstr("\n=== banner line ===\n"));
        EXPECT_THAT(text, HasSubstr("line on stderr\n"));
        EXPECT_THAT(text, HasSubstr("line through iostream\n"));
        EXPECT_THAT(text, HasSubstr("line through cerr\n"));
        EXPECT_THAT(text, HasSubstr("line through the descriptor\n"));
        EXPECT_THAT(text, HasSubstr("line from a child program\n"));
        EXPECT_THAT(text, HasSubstr("Login canceled - exiting.\n"));
    }
}

// Searching backwards from position 0 can match only at the start, so the old line must still open
// the file, with the new output after it.
TEST(ConsoleRedirection, AppendsToAnExistingLog) {
    TempDir dir;
    const std::filesystem::path log = dir.path() / "companion.log";
    testing::write_file(log, "line of an earlier run\n");
    ASSERT_EQ(run_child({STDOUT_FILENO, STDERR_FILENO}, log), CHILD_OK);
    const std::string text = read_file(log);
    EXPECT_EQ(text.rfind("line of an earlier run\n", 0), 0u);
    EXPECT_THAT(text, HasSubstr("Login canceled - exiting.\n"));
}

TEST(ConsoleRedirection, UnopenableLogIsReportedAndLeavesTheStreamsAlone) {
    TempDir dir;
    // A folder where the file should be.
    std::filesystem::create_directories(dir.path() / "companion.log");
    // Called in the test process itself, without closing anything: a failed redirection must leave
    // its streams usable.
    const auto error = platform::redirect_standard_streams(dir.path() / "companion.log");
    ASSERT_TRUE(error.has_value());
    EXPECT_FALSE(error->empty());
    EXPECT_TRUE(platform::standard_streams_available());
}

TEST(ConsoleRedirection, ALogThatIsASymbolicLinkIsRefusedAndItsTargetUntouched) {
    TempDir dir;
    const std::filesystem::path target = dir.path() / "elsewhere.txt";
    testing::write_file(target, "someone else's file\n");
    const std::filesystem::path log = dir.path() / "companion.log";
    std::filesystem::create_symlink(target, log);
    // The child shows the refusal with closed streams. The second call runs in this process
    // because an exit code cannot carry the error text.
    EXPECT_EQ(run_child({STDOUT_FILENO, STDERR_FILENO}, log), CHILD_REDIRECT_FAILED);
    // Following the link would have appended the child's lines to this file.
    EXPECT_EQ(read_file(target), "someone else's file\n");
    const auto error = platform::redirect_standard_streams(log);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, "the log file is a symbolic link");
    EXPECT_TRUE(platform::standard_streams_available());
}

}  // namespace
}  // namespace corvale
