/*
 * Drives the game detection with a fake desktop and checks what it does to the state it shares
 * with the panel. One call to the poll starts a repeating cycle: a worker asks the probe who is in
 * front and for the title, and the main loop takes the result into last_known_game. A refresh, or
 * the panel itself, later adopts that value as detected_game. The tests change the desktop between
 * polls and wait with the event loop running, since results arrive through it.
 */
#include "ui/game/game_detection.h"

#include <gtest/gtest.h>
#include <QTest>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "core/app/dispatch.h"
#include "ui/game/game_artwork.h"

namespace corvale {
namespace {

constexpr int WAIT_MS = 15000;

// The desktop the worker sees; changed by the test while polls run. Shared with the workers,
// which may outlive the test.
using platform::ForegroundOwner;

struct FakeDesktop : std::enable_shared_from_this<FakeDesktop> {
    std::mutex m;
    std::string title;
    ForegroundOwner owner = ForegroundOwner::other_process;
    bool hold = false;  // blocks title reads until released
    std::condition_variable cv;
    std::atomic<int> own_checks{0};
    std::atomic<int> running{0};
    std::atomic<int> max_running{0};

    void set(std::string t, ForegroundOwner front = ForegroundOwner::other_process) {
        std::lock_guard lock(m);
        title = std::move(t);
        owner = front;
    }
    void release() {
        std::lock_guard lock(m);
        hold = false;
        cv.notify_all();
    }
    ForegroundProbe probe() {
        // Each callback owns a reference to the desktop, so a late worker still has one to read.
        // The counter goes up before the lock is taken, so it tells of checks begun, not of
        // results delivered.
        return {[self = shared_from_this()] {
                    ++self->own_checks;
                    std::lock_guard lock(self->m);
                    return self->owner;
                },
                [self = shared_from_this()] { return self->read_title(); }};
    }
    std::string read_title() {
        // Counted before the wait below, so a read that is held back still shows as running.
        const int now = ++running;
        int seen = max_running.load();
        // Raises the maximum if now is higher: with now 2 and seen 1 it stores 2. A failed
        // exchange reloads seen, so the loop ends once another thread has stored as much.
        while (now > seen && !max_running.compare_exchange_weak(seen, now)) {
        }
        std::unique_lock lock(m);
        cv.wait(lock, [this] { return !hold; });
        --running;
        return title;
    }
};

class GameDetectionTest : public ::testing::Test {
  protected:
    // Members are built in declaration order, so seen and desktop have to be declared before the
    // artwork and the detection that use them here. The lookup finds no thumbnail but records the
    // name; it runs on a worker, hence the lock.
    GameDetectionTest()
        : artwork([seen = seen](const std::string& name) {
              std::lock_guard lock(seen->m);
              seen->names.push_back(name);
              return std::optional<GameThumbnail>();
          }),
          detection(GameDetectionContext{settings, detected_game, last_known_game, artwork,
                                         [this] { ++cleared; }, [this] { ++compact_refreshes; },
                                         [this](const std::string& text) { label = text; },
                                         [this] { ++capture_refreshes; }},
                    desktop->probe()) {}

    // A worker still held back ends once released; what it delivers finds no detection.
    ~GameDetectionTest() override { desktop->release(); }

    std::vector<std::string> lookups() {
        std::lock_guard lock(seen->m);
        return seen->names;
    }

    // Runs the event loop while waiting; a blocking wait would keep the poll's result from
    // arriving.
    bool wait_last_known(const std::string& expected) {
        return QTest::qWaitFor([&] { return last_known_game == expected; }, WAIT_MS);
    }

    json settings = {{"auto_detect_game_enabled", true}};
    std::string detected_game;
    std::string last_known_game;
    // Artwork workers may outlive the test; what they touch is shared with them.
    struct Seen {
        std::mutex m;
        std::vector<std::string> names;
    };
    std::shared_ptr<Seen> seen = std::make_shared<Seen>();
    std::shared_ptr<FakeDesktop> desktop = std::make_shared<FakeDesktop>();
    GameArtwork artwork;
    int cleared = 0;
    int compact_refreshes = 0;
    int capture_refreshes = 0;
    std::string label;
    // Declared last, so it is destroyed first, while the state and counters its callbacks use
    // still exist.
    GameDetection detection;
};

TEST_F(GameDetectionTest, PollFindsGameAndDropsItAtOnceWhenGone) {
    desktop->set("Some Game");
    detection._poll_game_detection();
    ASSERT_TRUE(wait_last_known("Some Game"));
    // Seen, not adopted: the panel takes it when summoned.
    EXPECT_EQ(detected_game, "");
    EXPECT_EQ(artwork._current_game_thumbnail_name(), "Some Game");
    EXPECT_EQ(cleared, 0);

    // Adopting the game changes detected_game and so clears the conversation once. When the game
    // goes, the poll does the clearing itself, which makes two.
    detection._refresh_detect_hint();
    EXPECT_EQ(detected_game, "Some Game");
    EXPECT_EQ(cleared, 1);

    desktop->set("");  // an xterm or a browser in front
    ASSERT_TRUE(wait_last_known(""));
    ASSERT_TRUE(QTest::qWaitFor([&] { return detected_game.empty(); }, WAIT_MS));
    EXPECT_EQ(cleared, 2);
    EXPECT_GE(compact_refreshes, 2);
}

TEST_F(GameDetectionTest, OverlayInFrontFreezesTheLastKnownGame) {
    desktop->set("Some Game");
    detection._poll_game_detection();
    ASSERT_TRUE(wait_last_known("Some Game"));
    // The title is empty, but the front window is our own, so this must not be taken for the game
    // having gone.
    desktop->set("", ForegroundOwner::own_process);
    const int checks = desktop->own_checks.load();
    // The count was read after the change, so both further checks see the new owner.
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop->own_checks.load() >= checks + 2; }, WAIT_MS));
    // The second check's result has reached the main loop.
    ASSERT_TRUE(QTest::qWaitFor([] { return workers_settled(); }, WAIT_MS));
    EXPECT_EQ(last_known_game, "Some Game");
}

// Between the panel hiding and the window manager giving the game its focus back, nobody's
// window is in front (on X11 also the root window, or a desktop window): the game never left.
TEST_F(GameDetectionTest, NothingInFrontBetweenTwoPollsOfTheSameGameKeepsTheConversation) {
    desktop->set("Some Game");
    detection._poll_game_detection();
    ASSERT_TRUE(wait_last_known("Some Game"));
    detected_game = last_known_game;  // adopted when the panel was summoned
    // The two names are already equal, so this refresh finds no change of game.
    detection._refresh_detect_hint();
    const int cleared_before = cleared;

    desktop->set("", ForegroundOwner::nobody);
    const int checks = desktop->own_checks.load();
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop->own_checks.load() >= checks + 2; }, WAIT_MS));
    desktop->set("Some Game");
    const int back = desktop->own_checks.load();
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop->own_checks.load() >= back + 2; }, WAIT_MS));
    // Every poll's result has reached the main loop.
    ASSERT_TRUE(QTest::qWaitFor([] { return workers_settled(); }, WAIT_MS));
    EXPECT_EQ(last_known_game, "Some Game");
    EXPECT_EQ(detected_game, "Some Game");
    EXPECT_EQ(cleared, cleared_before) << "the conversation was cleared";
}

TEST_F(GameDetectionTest, AtMostOneWorkerInFlight) {
    {
        std::lock_guard lock(desktop->m);
        // Set before the first poll, so its title read blocks until the release.
        desktop->hold = true;
        desktop->title = "Stuck Game";
    }
    // The first call occupies the one worker; the other four must not start a second.
    for (int i = 0; i < 5; ++i) {
        detection._poll_game_detection();
        QTest::qWait(20);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop->running.load() == 1; }, WAIT_MS));
    EXPECT_TRUE(detection.polling_in_flight());
    EXPECT_EQ(desktop->max_running.load(), 1);
    desktop->release();
    ASSERT_TRUE(wait_last_known("Stuck Game"));
    EXPECT_EQ(desktop->max_running.load(), 1);
}

TEST_F(GameDetectionTest, SwitchingStraightFromAToBKeepsTheConversationWhenAdopted) {
    desktop->set("Game A");
    detection._poll_game_detection();
    ASSERT_TRUE(wait_last_known("Game A"));
    detected_game = last_known_game;  // the panel adopts before refreshing
    detection._refresh_detect_hint();
    desktop->set("Game B");
    ASSERT_TRUE(wait_last_known("Game B"));
    EXPECT_EQ(artwork._current_game_thumbnail_name(), "Game B");
    // Lookups run on workers, so the second name may be recorded after the poll's result is in.
    // There is one entry for each game, although the polls repeat.
    ASSERT_TRUE(QTest::qWaitFor([&] { return lookups().size() == 2; }, WAIT_MS));
    EXPECT_EQ(lookups(), (std::vector<std::string>{"Game A", "Game B"}));
    detected_game = last_known_game;
    // With detected_game already set to Game B, the refresh sees no difference and leaves the
    // conversation alone.
    detection._refresh_detect_hint();
    EXPECT_EQ(detected_game, "Game B");
    EXPECT_EQ(cleared, 0);
}

TEST_F(GameDetectionTest, ManualSelection) {
    detected_game = "Hades";
    // Trimmed, this equals the current choice, so nothing happens, not even an artwork request.
    detection._on_manual_game_selected("  Hades ");
    EXPECT_EQ(cleared, 0);
    EXPECT_EQ(compact_refreshes, 0);
    EXPECT_EQ(artwork._current_game_thumbnail_name(), "");

    detection._on_manual_game_selected(" Elden Ring\t");
    EXPECT_EQ(detected_game, "Elden Ring");
    EXPECT_EQ(artwork._current_game_thumbnail_name(), "Elden Ring");
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(compact_refreshes, 1);

    // An empty choice deselects the game, and that counts as a change too.
    detection._on_manual_game_selected("");
    EXPECT_EQ(detected_game, "");
    EXPECT_EQ(cleared, 2);
}

TEST_F(GameDetectionTest, AutoDetectOffLeavesTheChoiceToThePlayer) {
    settings["auto_detect_game_enabled"] = false;
    detected_game = "Chosen";
    // Differs from detected_game, so a refresh that ignored the setting would adopt it and be
    // noticed.
    last_known_game = "Seen";
    detection._refresh_detect_hint();
    detection._refresh_expanded_game_hint();
    EXPECT_EQ(detected_game, "Chosen");
    EXPECT_EQ(cleared, 0);
}

TEST_F(GameDetectionTest, ExpandedHintAdoptsAndLabelsWithoutClearing) {
    last_known_game = "The Elder Scrolls V: Skyrim Special Edition";
    detection._refresh_expanded_game_hint();
    EXPECT_EQ(detected_game, last_known_game);
    // Upper case and cut to 28 characters; the cut falls just after SKYRIM and keeps the space.
    EXPECT_EQ(label, "THE ELDER SCROLLS V: SKYRIM ");
    EXPECT_EQ(cleared, 0);
    EXPECT_EQ(compact_refreshes, 1);
    EXPECT_EQ(capture_refreshes, 1);

    // An empty last known game is not adopted.
    last_known_game.clear();
    detection._refresh_expanded_game_hint();
    EXPECT_EQ(detected_game, "The Elder Scrolls V: Skyrim Special Edition");

    EXPECT_EQ(expanded_game_label_text(""), "NO GAME SELECTED");
    EXPECT_EQ(expanded_game_label_text("General"), "NO GAME SELECTED");
    // The É takes more than one byte in UTF-8 and must come through the upper-casing intact.
    EXPECT_EQ(expanded_game_label_text("ÉLDEN ring"), "ÉLDEN RING");
}

}  // namespace
}  // namespace corvale
