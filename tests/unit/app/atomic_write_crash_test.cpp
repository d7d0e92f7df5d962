// A writer killed at any moment must leave the old or the new document, never a mix.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

#include "../../support/temp_dir.h"
#include "core/app/json_store.h"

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

}  // namespace
}  // namespace corvale
