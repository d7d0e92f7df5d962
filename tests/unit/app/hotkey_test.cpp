/*
 * Tests the hotkey code from the stored text to the callback: parsing a combination, normalizing
 * key names, and matching a stream of key events. HotkeyMatchers is given a combination with
 * rebuild() and events with feed(), and the tests count how often its callback fires. The default
 * combination stays active beside a different one chosen by the user, so most tests look at both.
 * The last test rebuilds on one thread while another feeds.
 */
#include "core/app/hotkey.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace corvale {
namespace {

// Only presses, no releases: the keys count as held until a test feeds their releases itself.
std::vector<KeyEvent> presses(std::initializer_list<const char*> keys) {
    std::vector<KeyEvent> events;
    for (const char* k : keys)
        events.push_back({k, true});
    return events;
}

TEST(ParseHotkey, AcceptsTheListenerSyntax) {
    using Set = std::set<std::string>;
    // The result is a set, so order is lost and letters are lower case. One bad part rejects the
    // whole text: an empty or unknown part, a modifier without brackets, a repeated key, or a
    // plain key longer than one character. The last row is a single accented letter, stored as two
    // bytes in UTF-8.
    const std::pair<const char*, std::optional<Set>> cases[] = {
        {"<ctrl>+<alt>+g", Set{"ctrl", "alt", "g"}},
        {"<ctrl>+<alt>+<f9>", Set{"ctrl", "alt", "f9"}},
        {"<ctrl>+<shift>+G", Set{"ctrl", "shift", "g"}},
        {"<alt>+1", Set{"alt", "1"}},
        {"", std::nullopt},
        {"<ctrl>+", std::nullopt},
        {"+g", std::nullopt},
        {"<ctrl>+<hyper>+g", std::nullopt},
        {"<ctrl>+gg", std::nullopt},
        {"ctrl+alt+g", std::nullopt},
        {"<ctrl>+<ctrl>+g", std::nullopt},
        {"<f25>", std::nullopt},
        {"<ctrl>+\xc3\xa9", std::nullopt},
    };
    for (const auto& [combo, expected] : cases) {
        EXPECT_EQ(parse_hotkey(combo), expected) << '"' << combo << '"';
    }
}

TEST(NormalizeKey, SidesAndCaseCollapse) {
    const std::pair<const char*, const char*> cases[] = {
        {"ctrl_l", "ctrl"},   {"ctrl_r", "ctrl"}, {"alt_l", "alt"}, {"alt_r", "alt"},
        {"shift_r", "shift"}, {"shift", "shift"}, {"G", "g"},       {"f9", "f9"},
    };
    for (const auto& [raw, normal] : cases)
        EXPECT_EQ(normalize_key(raw), normal) << raw;
}

struct MatcherCase {
    const char* label;
    const char* stored_combo;
    std::vector<KeyEvent> events;
    int expected_fires;
    size_t expected_matchers;
};

TEST(HotkeyMatchers, Table) {
    // The matcher count is 1 when the stored text is the default, has the same keys in another
    // order, or can't be parsed; any other combination is added to the default and makes 2. A held
    // key that repeats fires once, and only a release makes it ready again, as the last row shows
    // with ctrl and alt still down.
    const MatcherCase cases[] = {
        {"default combo fires once", "<ctrl>+<alt>+g", presses({"ctrl_l", "alt_l", "g"}), 1, 1},
        {"order of presses is free", "<ctrl>+<alt>+g", presses({"g", "alt_r", "ctrl_r"}), 1, 1},
        {"extra modifiers do not block", "<ctrl>+<alt>+g",
         presses({"shift", "ctrl_l", "alt_l", "G"}), 1, 1},
        {"auto-repeat fires once", "<ctrl>+<alt>+g",
         presses({"ctrl_l", "alt_l", "g", "g", "g", "g"}), 1, 1},
        {"user combo works", "<ctrl>+<alt>+h", presses({"ctrl_l", "alt_l", "h"}), 1, 2},
        {"default still works beside user combo", "<ctrl>+<alt>+h",
         presses({"ctrl_l", "alt_l", "g"}), 1, 2},
        {"function key combo", "<ctrl>+<alt>+<f9>", presses({"ctrl_l", "alt_l", "f9"}), 1, 2},
        {"unparsable behaves as default", "<ctrl>+<nope>+g", presses({"ctrl_l", "alt_l", "g"}), 1,
         1},
        {"same keys in another order is the default", "<alt>+<ctrl>+g",
         presses({"ctrl_l", "alt_l", "g"}), 1, 1},
        {"partial combo does not fire", "<ctrl>+<alt>+g", presses({"ctrl_l", "g"}), 0, 1},
        {"release and press again fires again",
         "<ctrl>+<alt>+g",
         {{"ctrl_l", true}, {"alt_l", true}, {"g", true}, {"g", false}, {"g", true}},
         2,
         1},
    };
    for (const MatcherCase& c : cases) {
        int fires = 0;
        // Each case gets its own matchers, so keys left held by one case can't complete the next.
        HotkeyMatchers matchers([&] { ++fires; });
        matchers.rebuild(c.stored_combo);
        for (const KeyEvent& e : c.events)
            matchers.feed(e);
        EXPECT_EQ(fires, c.expected_fires) << c.label;
        EXPECT_EQ(matchers.matcher_count(), c.expected_matchers) << c.label;
    }
}

TEST(HotkeyMatchers, RebuildReturnsTheCombinationInEffect) {
    HotkeyMatchers matchers([] {});
    EXPECT_EQ(matchers.rebuild("garbage"), "<ctrl>+<alt>+g");
    EXPECT_FALSE(matchers.has_fallback());
    EXPECT_EQ(matchers.rebuild("<ctrl>+<shift>+g"), "<ctrl>+<shift>+g");
    // A fallback exists only while the combination in effect differs from the default.
    EXPECT_TRUE(matchers.has_fallback());
    EXPECT_EQ(matchers.rebuild("<ctrl>+<alt>+g"), "<ctrl>+<alt>+g");
    EXPECT_FALSE(matchers.has_fallback());
}

TEST(HotkeyMatchers, ChangingTheComboTakesEffectAtOnce) {
    int fires = 0;
    HotkeyMatchers matchers([&] { ++fires; });
    matchers.rebuild("<ctrl>+<alt>+g");
    matchers.rebuild("<ctrl>+<shift>+g");
    for (const KeyEvent& e : presses({"ctrl_l", "shift", "g"}))
        matchers.feed(e);
    EXPECT_EQ(fires, 1);
    // Without these releases g would still count as held, and its next press would look like
    // auto-repeat.
    for (const char* k : {"ctrl_l", "shift", "g"})
        matchers.feed({k, false});
    for (const KeyEvent& e : presses({"ctrl_l", "alt_l", "g"}))
        matchers.feed(e);
    // The second fire comes from the default, which stayed active beside the new combination.
    EXPECT_EQ(fires, 2);
}

TEST(HotkeyMatchers, RebuildWhileAnotherThreadFeedsIsSafe) {
    // Atomic because the callback fires on the feeder's thread while this one reads the count.
    std::atomic<int> fires{0};
    HotkeyMatchers matchers([&] { ++fires; });
    matchers.rebuild("<ctrl>+<alt>+g");
    std::atomic<bool> stop{false};
    std::thread feeder([&] {
        while (!stop) {
            for (const char* k : {"ctrl_l", "alt_l", "g"})
                matchers.feed({k, true});
            for (const char* k : {"ctrl_l", "alt_l", "g"})
                matchers.feed({k, false});
            // Leaves the core to the test thread even under a strict real-time scheduler.
            std::this_thread::yield();
        }
    });
    // The calls alternate between one matcher and two, and the fed keys are the default, so they
    // match under either setting.
    for (int i = 0; i < 2000; ++i)
        matchers.rebuild(i % 2 ? "<ctrl>+<alt>+h" : "<ctrl>+<alt>+g");
    // However late the feeder got to run, the matchers it feeds still work: wait (bounded) for
    // its fire. A data race in between shows under ThreadSanitizer.
    matchers.rebuild("<ctrl>+<alt>+g");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (fires == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    // The feeder loops until it sees this flag, so it must be set before the join.
    stop = true;
    feeder.join();
    EXPECT_GT(fires.load(), 0) << "the feeder never fired within the deadline";
}

}  // namespace
}  // namespace corvale
