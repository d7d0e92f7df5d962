// A writer killed at any moment must leave the old or the new document, never a mix. The store
// saves go through the background store writer; a process killed during them keeps every save
// that was written, and one that ends through the exit path writes what was still waiting.
// Nothing in this program touches the store writer before a fork, so each child starts its own.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

#include "../../support/temp_dir.h"
#include "core/app/array_store.h"
#include "core/app/json_store.h"
#include "core/app/settings_store.h"
#include "core/app/store_writer.h"

namespace corvale {
namespace {

json document(char fill) {
    // Large enough that writing it takes several system calls.
    json doc = json::object();
    doc["fill"] = std::string(1, fill);
    json items = json::array();
    for (int i = 0; i < 2000; ++i)
        items.push_back(std::string(40, fill));
    doc["items"] = items;
    return doc;
}

TEST(AtomicWriteUnderCrash, KilledWriterNeverLeavesACorruptFile) {
    testing::TempDir dir;
    const auto file = dir / "store.json";
    const json a = document('a');
    const json b = document('b');
    ASSERT_FALSE(atomic_write_json(file, a).has_value());

    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> delay_us(0, 3000);
    constexpr int kTrials = 1000;
    int corrupt = 0;
    for (int trial = 0; trial < kTrials; ++trial) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0; i < 1000; ++i) {
                if (atomic_write_json(file, (i % 2) ? a : b))
                    ::_exit(2);
            }
            ::_exit(0);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(rng)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        const std::optional<json> now = read_json_file(file);
        if (!now || (*now != a && *now != b))
            ++corrupt;
    }
    std::printf("corrupt files: %d of %d killed writers\n", corrupt, kTrials);
    EXPECT_EQ(corrupt, 0);
}

// The child saves a store array of numbered entries again and again (the newest 64 kept) and,
// every few saves, flushes the writer and reports the newest number through `report`.
[[noreturn]] void save_numbered_entries(const std::filesystem::path& file, int report) {
    const std::string text(1500, 'x');
    for (int n = 0; n < 100000; ++n) {
        StoredArray stored = read_store_array(file);
        json entries = take_entries(file, stored);
        entries.push_back({{"id", "entry-" + std::to_string(n)}, {"n", n}, {"text", text}});
        if (entries.size() > 64)
            entries.erase(entries.begin());
        write_store_array(file, stored, std::move(entries), "history");
        if (n % 8 == 7) {
            if (!flush_store_writes(std::chrono::seconds(30)))
                ::_exit(2);
            if (::write(report, &n, sizeof n) != sizeof n)
                ::_exit(3);
        }
    }
    ::_exit(0);
}

TEST(StoreWriterUnderCrash, KilledDuringSavesKeepsEveryWrittenSave) {
    testing::TempDir dir;
    std::mt19937 rng(54321);
    std::uniform_int_distribution<int> delay_us(0, 30000);
    constexpr int kTrials = 150;
    int corrupt = 0;
    int lost = 0;
    for (int trial = 0; trial < kTrials; ++trial) {
        const auto file = dir / ("history-" + std::to_string(trial) + ".json");
        int pipe_ends[2];
        ASSERT_EQ(::pipe(pipe_ends), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipe_ends[0]);
            save_numbered_entries(file, pipe_ends[1]);
        }
        ::close(pipe_ends[1]);
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(rng)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // The newest number the child saw written before it was killed.
        int confirmed = -1;
        for (int n = 0; ::read(pipe_ends[0], &n, sizeof n) == sizeof n;)
            confirmed = n;
        ::close(pipe_ends[0]);

        std::error_code ec;
        if (!std::filesystem::exists(file, ec)) {
            if (confirmed >= 0)
                ++lost;
            continue;
        }
        const std::optional<json> now = read_json_file(file);
        bool whole = now && now->is_array() && !now->empty();
        for (size_t i = 0; whole && i < now->size(); ++i) {
            const json& entry = (*now)[i];
            whole = entry.is_object() && entry.value("n", -1) == (*now)[0].value("n", -1) + int(i);
        }
        if (!whole)
            ++corrupt;
        else if (now->back().value("n", -1) < confirmed)
            ++lost;
    }
    std::printf("killed savers: %d corrupt, %d lost a written save, of %d\n", corrupt, lost,
                kTrials);
    EXPECT_EQ(corrupt, 0);
    EXPECT_EQ(lost, 0);
}

// The exit path: saves still waiting are written before the process ends without destructors.
TEST(StoreWriterUnderCrash, ExitPathWritesWhatIsStillWaiting) {
    testing::TempDir dir;
    const auto file = dir / "companion_settings.json";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        json settings = load_settings(file);
        for (int step = 0; step <= 600; ++step) {
            settings["alpha"] = step / 1000.0;
            save_settings(settings, file);
        }
        // As main() ends: flush, then end without static destructors.
        flush_store_writes(std::chrono::seconds(30));
        std::_Exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::optional<json> stored = read_json_file(file);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->at("alpha"), 0.6);
}

}  // namespace
}  // namespace corvale
