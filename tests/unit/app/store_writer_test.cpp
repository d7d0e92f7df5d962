// The background store writer: a burst of saves of one file costs few writes and the latest
// wins, a flush waits for what was queued (and only up to its limit), and failures are reported.

#include "core/app/store_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvale {
namespace {

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr auto DEADLINE = std::chrono::seconds(30);

// Writes that only record what they were given, and a gate that can hold a write in progress.
class Recorder {
  public:
    StoreWriter::Write write(std::string file, bool held = false) {
        return [this, file = std::move(file), held](const json& document) {
            std::unique_lock lock(mutex_);
            started_ = true;
            changed_.notify_all();
            if (held)
                changed_.wait(lock, [&] { return open_; });
            writes_.push_back(file + "=" + document.dump());
        };
    }

    // Waits until a write has begun; false at the deadline.
    bool wait_started() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, DEADLINE, [&] { return started_; });
    }

    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

    std::vector<std::string> writes() {
        std::lock_guard lock(mutex_);
        return writes_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool started_ = false;
    bool open_ = false;
    std::vector<std::string> writes_;
};

std::shared_ptr<const json> doc(int n) {
    return std::make_shared<const json>(json{{"n", n}});
}

TEST(StoreWriterThread, BurstOfSavesIsCoalescedAndTheLatestWins) {
    StoreWriter writer;
    Recorder recorder;
    const fs::path a = "/data/a.json";
    const fs::path b = "/data/b.json";
    // The first save is held on the disk while 200 more of the same file arrive.
    writer.schedule(a, doc(0), recorder.write("a", /*held=*/true));
    ASSERT_TRUE(recorder.wait_started());
    for (int n = 1; n <= 200; ++n) {
        writer.schedule(a, doc(n), recorder.write("a"));
        if (n == 100)
            writer.schedule(b, doc(n), recorder.write("b"));
        // Readers see the newest document at once, long before it is written.
        ASSERT_EQ(*writer.pending(a), *doc(n));
    }
    EXPECT_EQ(*writer.pending(b), *doc(100));
    // The same file under another spelling is the same file.
    EXPECT_EQ(writer.pending("/data/./x/../a.json"), writer.pending(a));

    recorder.open();
    ASSERT_TRUE(writer.flush(DEADLINE));
    // One write of each waiting file, in the order they were first queued, the newest document.
    EXPECT_THAT(recorder.writes(), ElementsAre("a={\"n\":0}", "a={\"n\":200}", "b={\"n\":100}"));
    EXPECT_EQ(writer.pending(a), nullptr);
    EXPECT_EQ(writer.pending(b), nullptr);
}

TEST(StoreWriterThread, SavesAfterAFlushAreStillWritten) {
    StoreWriter writer;
    Recorder recorder;
    for (int n = 0; n < 3; ++n) {
        writer.schedule("/data/a.json", doc(n), recorder.write("a"));
        ASSERT_TRUE(writer.flush(DEADLINE));
        ASSERT_EQ(recorder.writes().size(), static_cast<size_t>(n + 1));
        EXPECT_EQ(recorder.writes().back(), "a=" + doc(n)->dump());
    }
    // Nothing queued: a flush returns at once.
    EXPECT_TRUE(writer.flush(std::chrono::milliseconds(0)));
}

TEST(StoreWriterThread, FlushGivesUpAtItsLimitWhileAWriteIsStuck) {
    Recorder recorder;
    // The program's own writer, as the exit path uses it.
    store_writer().schedule("/data/stuck.json", doc(1), recorder.write("stuck", /*held=*/true));
    ASSERT_TRUE(recorder.wait_started());
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(flush_store_writes(std::chrono::milliseconds(20)));
    EXPECT_THAT(::testing::internal::GetCapturedStdout(),
                HasSubstr("[WARNING] Some saves were not finished before exit"));
    recorder.open();
    EXPECT_TRUE(flush_store_writes(DEADLINE));
    EXPECT_THAT(recorder.writes(), ElementsAre("stuck={\"n\":1}"));
}

TEST(StoreWriterThread, CancelDropsAWaitingSaveAndPendingInListsAFolder) {
    StoreWriter writer;
    Recorder recorder;
    writer.schedule("/data/busy.json", doc(0), recorder.write("busy", /*held=*/true));
    ASSERT_TRUE(recorder.wait_started());
    writer.schedule("/data/codex/a.json", doc(1), recorder.write("a"));
    writer.schedule("/data/codex/b.json", doc(2), recorder.write("b"));
    writer.schedule("/data/other/c.json", doc(3), recorder.write("c"));
    const auto listed = writer.pending_in("/data/codex");
    std::vector<std::string> names;
    for (const auto& [path, document] : listed)
        names.push_back(path.filename().string() + "=" + document->dump());
    std::sort(names.begin(), names.end());
    EXPECT_THAT(names, ElementsAre("a.json={\"n\":1}", "b.json={\"n\":2}"));

    writer.cancel("/data/codex/a.json");
    EXPECT_EQ(writer.pending("/data/codex/a.json"), nullptr);
    recorder.open();
    ASSERT_TRUE(writer.flush(DEADLINE));
    EXPECT_THAT(recorder.writes(), ElementsAre("busy={\"n\":0}", "b={\"n\":2}", "c={\"n\":3}"));
}

TEST(StoreWriterThread, AWriteThatThrowsIsReportedAndTheWriterGoesOn) {
    StoreWriter writer;
    Recorder recorder;
    ::testing::internal::CaptureStdout();
    writer.schedule("/data/broken.json", doc(0),
                    [](const json&) { throw std::runtime_error("disk on fire"); });
    writer.schedule("/data/fine.json", doc(1), recorder.write("fine"));
    ASSERT_TRUE(writer.flush(DEADLINE));
    EXPECT_THAT(
        ::testing::internal::GetCapturedStdout(),
        AllOf(HasSubstr("[WARNING] Could not save "), HasSubstr("broken.json: disk on fire")));
    EXPECT_THAT(recorder.writes(), ElementsAre("fine={\"n\":1}"));
}

TEST(StoreWriterThread, DestroyingTheWriterWritesWhatIsWaiting) {
    Recorder recorder;
    {
        StoreWriter writer;
        writer.schedule("/data/busy.json", doc(0), recorder.write("busy", /*held=*/true));
        ASSERT_TRUE(recorder.wait_started());
        writer.schedule("/data/last.json", doc(1), recorder.write("last"));
        recorder.open();
    }
    EXPECT_THAT(recorder.writes(), ElementsAre("busy={\"n\":0}", "last={\"n\":1}"));
}

}  // namespace
}  // namespace corvale
