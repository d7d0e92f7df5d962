/*
 * Checks how settings are loaded and saved as JSON and how atomic_write_json replaces a file,
 * using real files in temporary folders. A test that looks at a saved file calls save_settings,
 * waits with saves_written() and only then reads, because a save may still be under way when
 * save_settings returns. A failed save shows up as a warning on stdout, so those tests capture the
 * output around both the save and the wait. atomic_write_json reports failure through its return
 * value instead, and its results are read straight after the call.
 */
#include "core/app/settings_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "../../support/file_io.h"
#include "../../support/store_writes.h"
#include "../../support/temp_dir.h"
#include "core/app/json_store.h"

namespace corvale {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;
using testing::read_file;
using testing::saves_written;
using testing::write_file;

// Sorted because directory_iterator gives entries in no defined order, and the tests compare whole
// lists. Only the top level is listed, subfolders by name.
std::vector<std::string> folder_entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The effective user id is the one that counts, since file permission checks go by it and not by
// the real user id.
bool running_as_root() {
#ifdef _WIN32
    return false;
#else
    return ::geteuid() == 0;
#endif
}

// Makes `folder` refuse new files. Root ignores permission bits, so as root the folder is made
// immutable instead. Returns false when neither works here.
bool make_unwritable(const fs::path& folder) {
#ifdef _WIN32
    (void)folder;
    return false;  // Windows does not enforce the read-only attribute of a folder
#endif
    if (!running_as_root()) {
        // Read and execute stay so that the files inside can still be listed and opened; only the
        // write bit, which creating or renaming a file needs, is gone.
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
        return true;
    }
    // The exit status tells whether the flag was really set: chattr fails on file systems without
    // that attribute, and the caller then skips its test.
    const std::string cmd = "chattr +i '" + folder.string() + "' 2>/dev/null";
    return std::system(cmd.c_str()) == 0;
}

// Undoes make_unwritable and has to run before the folder is cleaned up, since nothing in it can
// be deleted until then.
void make_writable(const fs::path& folder) {
    // The immutable flag has to go first: while it is set even root cannot change the mode, and
    // fs::permissions would throw.
    if (running_as_root()) {
        const std::string cmd = "chattr -i '" + folder.string() + "' 2>/dev/null";
        [[maybe_unused]] const int rc = std::system(cmd.c_str());
    }
    fs::permissions(folder, fs::perms::owner_all);
}

TEST(LoadSettings, MissingFileGivesDefaultsAndFirstSaveWritesAllKeys) {
    TempDir dir;
    const fs::path file = dir / "companion_settings.json";
    json settings = load_settings(file);
    EXPECT_EQ(settings, DEFAULT_SETTINGS());

    settings["alpha"] = 0.8;
    save_settings(settings, file);
    ASSERT_TRUE(saves_written());
    const std::optional<json> stored = read_json_file(file);
    ASSERT_TRUE(stored.has_value());
    // Every key with its value, in the same order, and nothing else.
    EXPECT_EQ(stored->dump(), settings.dump());
    EXPECT_EQ(load_settings(file), settings);
    // Two-space indentation, one key per line.
    EXPECT_THAT(read_file(file), ::testing::HasSubstr("\n  \"accent\": \"#8B6BFF\",\n"));
}

TEST(LoadSettings, FileOfAnEarlierVersionGetsDefaultsForTheKeysItLacks) {
    TempDir dir;
    const fs::path file = dir / "companion_settings.json";
    // Written before most keys existed, in an order of its own.
    write_file(file, R"({"hotkey": "<ctrl>+<alt>+h", "accent": "#123456"})");
    const json settings = load_settings(file);
    // The expected record starts from the defaults and overwrites two existing keys, which keeps
    // their places. Comparing the dumps makes order count: the file has hotkey before accent, but
    // the loaded record must follow the order of the defaults.
    json expected = DEFAULT_SETTINGS();
    expected["hotkey"] = "<ctrl>+<alt>+h";
    expected["accent"] = "#123456";
    EXPECT_EQ(settings.dump(), expected.dump());

    // The next save writes the whole record, so the file no longer depends on the defaults.
    save_settings(settings, file);
    ASSERT_TRUE(saves_written());
    EXPECT_EQ(read_json_file(file)->dump(), expected.dump());
}

TEST(LoadSettings, KnownKeysAreTakenUnknownKeysDropped) {
    TempDir dir;
    const fs::path file = dir / "companion_settings.json";
    write_file(file, R"({"font_size": 16, "mystery_key": "x"})");
    json settings = load_settings(file);
    EXPECT_EQ(settings["font_size"], 16);
    EXPECT_FALSE(settings.contains("mystery_key"));

    // Saving what was loaded also removes the unknown key from the file, because the save writes
    // only the record in memory.
    save_settings(settings, file);

    ASSERT_TRUE(saves_written());
    const json stored = *read_json_file(file);
    EXPECT_FALSE(stored.contains("mystery_key"));
    EXPECT_EQ(stored["font_size"], 16);
}

// Code that reads a setting has to cope with any JSON type: here a hotkey comes back as the number
// 42 and alpha as a string.
TEST(LoadSettings, StoredValuesAreTakenWithoutTypeChecks) {
    TempDir dir;
    const fs::path file = dir / "companion_settings.json";
    write_file(file, R"({"hotkey": 42, "alpha": "high", "capture_monitor": [1, 2]})");
    const json settings = load_settings(file);
    EXPECT_EQ(settings["hotkey"], 42);
    EXPECT_EQ(settings["alpha"], "high");
    EXPECT_TRUE(settings["capture_monitor"].is_array());
}

TEST(LoadSettings, UnusableFilesGiveDefaults) {
    // Covers text that does not parse as well as valid JSON that is not an object. The binary case
    // passes its length of 6, since building the string from a plain literal would stop at the
    // leading zero byte and leave it empty.
    const std::pair<const char*, std::string> cases[] = {
        {"array", "[1, 2, 3]"},
        {"invalid JSON", "{\"accent\": "},
        {"string", "\"just text\""},
        {"null", "null"},
        {"binary", std::string("\x00\xff\xfe\x01{\x80", 6)},
        {"empty", ""},
        {"UTF-8 BOM and junk", "\xEF\xBB\xBF{oops}"},
    };
    for (const auto& [label, bytes] : cases) {
        TempDir dir;
        const fs::path file = dir / "companion_settings.json";
        write_file(file, bytes);
        EXPECT_EQ(load_settings(file), DEFAULT_SETTINGS()) << label;
    }
}

TEST(LoadSettings, HugeFileGivesDefaults) {
    TempDir dir;
    const fs::path file = dir / "companion_settings.json";
    {
        // The inner scope closes the stream, and so flushes it, before the file is loaded.
        std::ofstream out(file, std::ios::binary);
        out << "{\"accent\": \"";
        // 50 chunks of 1,048,576 bytes make 52,428,800, plus 14 bytes of JSON around them. The
        // text is a valid object with a known key, so it is the size that must lead to the
        // defaults.
        const std::string chunk(1 << 20, 'a');
        for (int i = 0; i < 50; ++i)
            out << chunk;
        out << "\"}";
    }
    EXPECT_EQ(load_settings(file), DEFAULT_SETTINGS());
}

TEST(LoadSettings, FolderInPlaceOfTheFileGivesDefaults) {
    TempDir dir;
    const fs::path file = dir / "companion_settings.json";
    // Creates a folder under the file's own name, so the path exists but cannot be read as a file.
    fs::create_directories(file);
    EXPECT_EQ(load_settings(file), DEFAULT_SETTINGS());
}

TEST(SaveSettings, NonAsciiTextRoundTripsUnescaped) {
    TempDir dir;
    const fs::path file = dir / "companion_settings.json";
    json settings = load_settings(file);
    settings["voice_wake_phrase"] = "héy öndrel – 冒険";
    settings["preferred_browser"] = "Firefox Développeur";
    save_settings(settings, file);
    ASSERT_TRUE(saves_written());
    EXPECT_THAT(read_file(file), ::testing::HasSubstr("héy öndrel – 冒険"));
    EXPECT_EQ(load_settings(file), settings);
}

TEST(SaveSettings, ReadOnlyFolderWarnsAndKeepsTheOldFile) {
    TempDir dir;
    const fs::path file = dir / "companion_settings.json";
    json settings = load_settings(file);
    save_settings(settings, file);
    ASSERT_TRUE(saves_written());
    const std::string before = read_file(file);

    if (!make_unwritable(dir.path()))
        GTEST_SKIP() << "cannot make a folder read-only here";
    settings["alpha"] = 0.5;
    ::testing::internal::CaptureStdout();
    // The capture stays open until the wait is over, because the warning may be printed only when
    // the write is carried out.
    save_settings(settings, file);
    // EXPECT and not ASSERT: a failure here must not leave the test before make_writable has run.
    EXPECT_TRUE(saves_written());
    const std::string out = ::testing::internal::GetCapturedStdout();
    make_writable(dir.path());

    EXPECT_THAT(
        out, ::testing::StartsWith("[WARNING] Could not save settings to " + file.string() + ": "));
    EXPECT_EQ(read_file(file), before);
    // A single entry shows that the failed save left no temporary file beside the old one.
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"companion_settings.json"});
}

TEST(SaveSettings, DataFolderThatIsAFileWarnsInsteadOfFailing) {
    TempDir dir;
    write_file(dir / "not-a-folder", "x");
    // The path leads through a plain file, so the missing folders cannot be created whatever the
    // permissions are, even for root.
    const fs::path file = dir / "not-a-folder" / "Corvale" / "companion_settings.json";
    ::testing::internal::CaptureStdout();
    save_settings(DEFAULT_SETTINGS(), file);
    ASSERT_TRUE(saves_written());
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_THAT(out, ::testing::StartsWith("[WARNING] Could not save settings to "));
    EXPECT_EQ(load_settings(file), DEFAULT_SETTINGS());
}

TEST(AtomicWriteJson, ReplacesTheFileAndLeavesNoTemporaryFile) {
    TempDir dir;
    const fs::path file = dir / "sub" / "store.json";
    // The returned optional holds an error text, so an empty one means success. The folder "sub"
    // does not exist yet and is created by this first write.
    ASSERT_FALSE(atomic_write_json(file, json{{"a", 1}}).has_value());
    // std::nullopt in place of an indentation gives compact output, hence the exact text {"b":2}
    // below.
    ASSERT_FALSE(atomic_write_json(file, json{{"b", 2}}, std::nullopt).has_value());
    EXPECT_EQ(read_file(file), R"({"b":2})");
    EXPECT_EQ(folder_entries(dir / "sub"), std::vector<std::string>{"store.json"});
}

TEST(AtomicWriteJson, FailedRenameRemovesTheTemporaryFile) {
    TempDir dir;
    // A non-empty folder where the file should be: the rename fails after the write succeeded.
    const fs::path target = dir / "store.json";
    fs::create_directories(target / "child");
    const std::optional<std::string> error = atomic_write_json(target, json{{"a", 1}});
    ASSERT_TRUE(error.has_value());
    // The one entry is the blocking folder itself; a leftover temporary file would be listed next
    // to it.
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"store.json"});
}

TEST(AtomicWriteJson, TemporaryNameStartsWithAFullStop) {
    // The folder part is dropped and the rest is put together as "." + "history.json" + "." +
    // "r4nd0m" + ".tmp".
    EXPECT_EQ(temporary_file_name("/x/history.json", "r4nd0m"), ".history.json.r4nd0m.tmp");
}

TEST(AtomicWriteJson, InvalidUtf8InAStringIsReplacedNotFatal) {
    TempDir dir;
    const fs::path file = dir / "store.json";
    // The bytes 0xff and 0xfe cannot occur in valid UTF-8, and the JSON library's dump throws on
    // them unless told to replace or ignore them.
    ASSERT_FALSE(atomic_write_json(file, json{{"t", std::string("ok\xff\xfe")}}).has_value());
    const std::optional<json> back = read_json_file(file);
    ASSERT_TRUE(back.has_value());
    // Only the start is compared, which leaves open what the two bad bytes are turned into.
    EXPECT_THAT((*back)["t"].get<std::string>(), ::testing::StartsWith("ok"));
}

}  // namespace
}  // namespace corvale
