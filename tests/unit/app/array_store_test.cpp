#include "core/app/array_store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

#include "../../support/file_io.h"
#include "../../support/store_writes.h"
#include "../../support/temp_dir.h"
#include "platform/files.h"

namespace corvale {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;
using testing::read_file;
using testing::saves_written;
using testing::write_file;

json names(std::initializer_list<const char*> list) {
    json entries = json::array();
    for (const char* name : list)
        entries.push_back({{"name", name}});
    return entries;
}

class ArrayStore : public ::testing::Test {
  protected:
    // Written through the store, then read once so the parsed copy is in memory.
    void write_and_read(const json& entries) {
        write_store_array(file, StoredArray{}, entries, "test");
        ASSERT_TRUE(saves_written());
        ASSERT_EQ(read_store_array(file).entries(), entries);
    }

    TempDir dir;
    fs::path file = dir / "store.json";
};

struct BehindOurBack {
    const char* name;
    // Replaces `file` with `bytes` as another writer would.
    std::function<void(const fs::path& file, const fs::path& folder, const std::string& bytes)>
        change;
};

class ChangedBehindOurBack : public ArrayStore,
                             public ::testing::WithParamInterface<BehindOurBack> {};

// Same size each time, so only the time stamp or the file's own number tells the versions apart.
TEST_P(ChangedBehindOurBack, IsReadAgain) {
    write_and_read(names({"alpha"}));
    const std::string before = read_file(file);

    std::string changed = before;
    changed.replace(changed.find("alpha"), 5, "bravo");
    GetParam().change(file, dir.path(), changed);
    ASSERT_EQ(fs::file_size(file), before.size());
    EXPECT_EQ(read_store_array(file).entries(), names({"bravo"}));

    // A damaged file of the same size is not masked by the copy in memory either.
    std::string damaged = changed;
    damaged.replace(damaged.find('['), 1, "{");
    GetParam().change(file, dir.path(), damaged);
    const StoredArray read = read_store_array(file);
    EXPECT_TRUE(read.unreadable);
    EXPECT_EQ(read.entries(), json::array());
}

INSTANTIATE_TEST_SUITE_P(
    Writers, ChangedBehindOurBack,
    ::testing::Values(
        // An editor saving in place a moment later: same file, later time stamp.
        BehindOurBack{"InPlaceLater",
                      [](const fs::path& file, const fs::path&, const std::string& bytes) {
                          const auto stamp = fs::last_write_time(file);
                          write_file(file, bytes);
                          fs::last_write_time(file, stamp + std::chrono::seconds(1));
                      }},
        // A new file renamed over it with the very same time stamp: only the file number differs.
        BehindOurBack{"RenamedOverSameTime",
                      [](const fs::path& file, const fs::path& folder, const std::string& bytes) {
                          const auto stamp = fs::last_write_time(file);
                          const fs::path other = folder / "other.json";
                          write_file(other, bytes);
                          fs::last_write_time(other, stamp);
                          fs::rename(other, file);
                      }}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Keeps the size, the file number and the time stamp to the nanosecond: the one change that cannot
// be seen without reading the file. False when the stamp cannot be set back exactly here (the
// MinGW runtime sets whole seconds, Windows keeps 100 ns).
bool change_keeping_identity(const fs::path& file, const std::string& from, const std::string& to) {
    const auto identity = platform::file_identity(file);
    const auto stamp = fs::last_write_time(file);
    std::string bytes = read_file(file);
    bytes.replace(bytes.find(from), from.size(), to);
    write_file(file, bytes);
    fs::last_write_time(file, stamp);
    return identity.has_value() && platform::file_identity(file) == identity;
}

TEST_F(ArrayStore, OwnWriteIsServedFromMemoryUntilTheFileChanges) {
    // Straight after our write, before any read: what we wrote comes from memory.
    write_store_array(file, StoredArray{}, names({"alpha"}), "test");
    ASSERT_TRUE(saves_written());
    if (!change_keeping_identity(file, "alpha", "bravo"))
        GTEST_SKIP() << "cannot set a file's time stamp back exactly here";
    const StoredArray first = read_store_array(file);
    EXPECT_EQ(first.entries(), names({"alpha"}));
    // Not parsed again either: the same document comes back.
    EXPECT_EQ(read_store_array(file).document, first.document);

    // Our next write replaces the copy in memory with what it wrote.
    write_store_array(file, first, names({"charlie"}), "test");
    ASSERT_TRUE(saves_written());
    ASSERT_TRUE(change_keeping_identity(file, "charlie", "delta__"));
    EXPECT_EQ(read_store_array(file).entries(), names({"charlie"}));

    // Any change of identity, here only a later time stamp, reads the file again.
    fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(1));
    EXPECT_EQ(read_store_array(file).entries(), names({"delta__"}));
}

// What a read gives right after our write must equal what parsing the written file gives, even
// for values the writer changes on the way (invalid UTF-8, non-finite numbers) and for number
// types (the reader gives non-negative integers as unsigned).
TEST_F(ArrayStore, WrittenCopyReadsExactlyAsTheFile) {
    json entry = json::object();
    entry["count"] = json::number_integer_t{5};
    entry["below"] = json::number_integer_t{-3};
    entry["ratio"] = 1.5;
    entry["whole"] = 1700000000.0;
    entry["text"] = "Straße ✓";
    const std::vector<std::pair<const char*, json>> cases = {
        {"numbers and text", entry},
        {"invalid UTF-8", {{"text", "bad \xff\xfe end"}}},
        {"invalid UTF-8 key", {{"k\xc3", 1}}},
        {"not a number", {{"value", std::numeric_limits<double>::quiet_NaN()}}},
    };
    for (const auto& [name, value] : cases) {
        SCOPED_TRACE(name);
        write_store_array(file, StoredArray{}, json::array({value}), "test");
        ASSERT_TRUE(saves_written());
        const json read = read_store_array(file).entries();
        const json parsed = json::parse(read_file(file));
        EXPECT_EQ(read.dump(), parsed.dump());
        ASSERT_TRUE(read.is_array() && read.size() == 1 && read[0].is_object());
        for (auto it = parsed[0].begin(); it != parsed[0].end(); ++it)
            EXPECT_EQ(read[0].at(it.key()).type(), it.value().type()) << it.key();
    }
}

// Each save turns only the entries that changed into text and reuses the rest: whatever the
// change, the file must parse to exactly the entries saved.
TEST_F(ArrayStore, CompactFileHoldsExactlyEachSaveWhateverChanged) {
    const json a = {{"id", "a"}, {"text", "first"}};
    const json b = {{"id", "b"}, {"text", "second"}};
    const json b_edited = {{"id", "b"}, {"text", "second, edited"}};
    const json no_id = {{"text", "no id"}};
    const std::vector<std::pair<const char*, json>> saves = {
        {"three entries", json::array({a, b, no_id})},
        {"one edited in place", json::array({a, b_edited, no_id})},
        {"reordered", json::array({no_id, b_edited, a})},
        {"an id twice, one copy changed", json::array({a, a, json{{"id", "a"}, {"text", "x"}}})},
        {"entries that are not objects", json::array({1, "two", json::array({a}), nullptr})},
        {"entries without id moved by one", json::array({"two", 1, nullptr})},
        {"the oldest dropped", json::array({1, nullptr})},
        {"empty", json::array()},
        {"back to the first", json::array({a, b, no_id})},
    };
    for (const auto& [name, entries] : saves) {
        SCOPED_TRACE(name);
        write_store_array(file, read_store_array(file), entries, "test");
        ASSERT_TRUE(saves_written());
        EXPECT_EQ(json::parse(read_file(file)), entries);
    }
}

TEST_F(ArrayStore, DeletedFileReadsEmpty) {
    write_and_read(names({"alpha"}));
    fs::remove(file);
    const StoredArray read = read_store_array(file);
    EXPECT_EQ(read.entries(), json::array());
    EXPECT_FALSE(read.unreadable);

    // Created again by hand: read from the new file.
    write_file(file, "[{\"name\": \"bravo\"}]");
    EXPECT_EQ(read_store_array(file).entries(), names({"bravo"}));
}

TEST_F(ArrayStore, TakingEntriesNeverChangesWhatAnotherReaderHolds) {
    write_and_read(names({"alpha"}));
    {
        const StoredArray held = read_store_array(file);
        StoredArray editing = read_store_array(file);
        json entries = take_entries(file, editing);
        EXPECT_EQ(editing.document, nullptr);
        entries.push_back({{"name", "bravo"}});
        EXPECT_EQ(held.entries(), names({"alpha"}));
        // Taken but never written: a read still gives the file's entries.
        EXPECT_EQ(read_store_array(file).entries(), names({"alpha"}));
    }

    // Held by no one else: the entries move out rather than being copied.
    StoredArray alone = read_store_array(file);
    const json* first = &alone.entries()[0];
    const json taken = take_entries(file, alone);
    EXPECT_EQ(taken, names({"alpha"}));
    EXPECT_EQ(&taken[0], first);
    EXPECT_EQ(read_store_array(file).entries(), names({"alpha"}));
}

// Workers may use the stores too: readers and writers of one file at once always see a whole
// array that some write produced.
TEST_F(ArrayStore, ConcurrentReadersAndWritersSeeWholeArrays) {
#ifdef _WIN32
    // The C runtime opens files without delete sharing, so Windows refuses to rename a new
    // version over a file another thread is reading: the save fails with its warning instead.
    GTEST_SKIP() << "Windows cannot replace a file that is open for reading";
#endif
    write_store_array(file, StoredArray{}, json::array(), "test");
    constexpr int kWrites = 60;
    std::vector<std::thread> threads;
    std::atomic<int> bad{0};
    for (int w = 0; w < 2; ++w) {
        threads.emplace_back([&, w] {
            for (int i = 0; i < kWrites; ++i) {
                StoredArray stored = read_store_array(file);
                json entries = take_entries(file, stored);
                entries.push_back({{"writer", w}, {"i", i}});
                write_store_array(file, stored, std::move(entries), "test");
            }
        });
    }
    for (int r = 0; r < 2; ++r) {
        threads.emplace_back([&] {
            for (int i = 0; i < 4 * kWrites; ++i) {
                const StoredArray stored = read_store_array(file);
                if (stored.unreadable || !stored.entries().is_array())
                    ++bad;
                for (const json& entry : stored.entries()) {
                    if (!entry.is_object() || !entry.contains("writer"))
                        ++bad;
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(bad.load(), 0);
    ASSERT_TRUE(saves_written());
    // The last write wins: whatever is on disk is what a read gives.
    EXPECT_EQ(read_store_array(file).entries(), json::parse(read_file(file)));
}

}  // namespace
}  // namespace corvale
