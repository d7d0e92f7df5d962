// File identity and exclusive creation, on the OS being built (Linux, and Windows under Wine).

#include "platform/files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

#include "../../support/file_io.h"
#include "../../support/temp_dir.h"

namespace corvale {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

TEST(FileIdentity, OnlyRegularFilesHaveOne) {
    TempDir dir;
    EXPECT_FALSE(platform::file_identity(dir / "missing.json").has_value());
    // A folder exists but is not a regular file, so it gets the same empty answer as a missing
    // path.
    EXPECT_FALSE(platform::file_identity(dir.path()).has_value());
    write_file(dir / "store.json", "[]");
    const auto identity = platform::file_identity(dir / "store.json");
    ASSERT_TRUE(identity.has_value());
    EXPECT_EQ(identity->size, 2u);
    EXPECT_EQ(platform::file_identity(dir / "store.json"), identity) << "unchanged file";
}

// Both versions hold three bytes, "[1]" and then "[2]", so size cannot tell them apart and the
// identity has to differ in something else. Each case removes one more clue.
TEST(FileIdentity, TellsVersionsOfTheSameSizeApart) {
    struct Case {
        const char* label;
        // Replaces `file` with another version of the same size.
        void (*change)(const fs::path& file, const fs::path& folder);
    };
    const Case cases[] = {
        {"rewritten in place a second later",
         [](const fs::path& file, const fs::path&) {
             // The stamp is read before the write and then set exactly one second later, so the
             // result does not depend on how finely the file system or clock records time.
             const auto stamp = fs::last_write_time(file);
             write_file(file, "[2]");
             fs::last_write_time(file, stamp + std::chrono::seconds(1));
         }},
        {"another file renamed over it with the same time stamp",
         [](const fs::path& file, const fs::path& folder) {
             const auto stamp = fs::last_write_time(file);
             write_file(folder / "other.json", "[2]");
             // With size and time stamp both equal to the old file's, the identity must hold
             // something that belongs to the file itself and not to its name or contents length.
             fs::last_write_time(folder / "other.json", stamp);
             fs::rename(folder / "other.json", file);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const fs::path file = dir / "store.json";
        write_file(file, "[1]");
        const auto before = platform::file_identity(file);
        ASSERT_TRUE(before.has_value());
        c.change(file, dir.path());
        const auto after = platform::file_identity(file);
        ASSERT_TRUE(after.has_value());
        // Guards the test itself: if the sizes differed, the inequality below would prove nothing.
        EXPECT_EQ(after->size, before->size);
        EXPECT_NE(after, before);
    }
}

TEST(CreateNewFile, CreatesOnlyWhatDoesNotExist) {
    TempDir dir;
    const fs::path file = dir / ".store.json.abc.tmp";
    std::FILE* created = platform::create_new_file(file);
    ASSERT_NE(created, nullptr);
    // The line ending exposes a stream opened in text mode, which on Windows would turn "\r\n"
    // into "\r\r\n".
    ASSERT_GE(std::fputs("new\r\n", created), 0);
    ASSERT_EQ(std::fclose(created), 0);
    EXPECT_EQ(read_file(file), "new\r\n") << "written byte for byte";

    // Cleared first, so that EEXIST below can only come from the second attempt.
    errno = 0;
    EXPECT_EQ(platform::create_new_file(file), nullptr);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(read_file(file), "new\r\n") << "the existing file is left alone";

    // A missing parent folder is also a null result; it is not created on the way.
    EXPECT_EQ(platform::create_new_file(dir / "no-such-folder" / "x.tmp"), nullptr);
}

}  // namespace
}  // namespace corvale
