/*
 * Checks that ensure_desktop_shortcut creates a shortcut only while the stored flag is not true,
 * and sets and saves the flag only when creation succeeded. The create and save steps are passed
 * in as callbacks that merely count their calls, so no real shortcut is made.
 */
#include "core/app/shortcut.h"

#include <gtest/gtest.h>

namespace corvale {
namespace {

struct StepCase {
    const char* name;
    json stored_flag;  // null: the key is missing
    bool created;
    int expected_creates;
    bool expected_flag;
    int expected_saves;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in place of the raw
// bytes of the struct.
void PrintTo(const StepCase& c, std::ostream* out) {
    *out << c.name;
}

class ShortcutStep : public ::testing::TestWithParam<StepCase> {};

TEST_P(ShortcutStep, FlagIsSetAndSavedOnlyAfterACreatedShortcut) {
    const StepCase& c = GetParam();
    json settings = json::object();
    // A null leaves the key out altogether, which differs from storing false.
    if (!c.stored_flag.is_null())
        settings["has_created_shortcut_corvale"] = c.stored_flag;
    int creates = 0;
    int saves = 0;
    ensure_desktop_shortcut(
        settings,
        [&] {
            ++creates;
            return c.created;
        },
        [&] { ++saves; });
    EXPECT_EQ(creates, c.expected_creates);
    EXPECT_EQ(saves, c.expected_saves);
    // Compared as JSON values, so a missing key (null) or the text "yes" counts as not set and
    // does not throw.
    EXPECT_EQ(settings.value("has_created_shortcut_corvale", json()) == json(true),
              c.expected_flag);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShortcutStep,
    ::testing::Values(StepCase{"first_start_creates", false, true, 1, true, 1},
                      StepCase{"failure_leaves_flag_for_next_start", false, false, 1, false, 0},
                      StepCase{"already_created_is_not_repeated", true, true, 0, true, 0},
                      StepCase{"missing_key_counts_as_not_created", json(), true, 1, true, 1},
                      StepCase{"wrong_type_counts_as_not_created", "yes", true, 1, true, 1}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(ShortcutStepRetry, FailedStartIsRetriedAtTheNextStart) {
    json settings = {{"has_created_shortcut_corvale", false}};
    int creates = 0;
    bool works = false;
    // Captures by reference, so the later change of works is seen by the same callback.
    const auto create = [&] {
        ++creates;
        return works;
    };
    ensure_desktop_shortcut(settings, create, [] {});
    works = true;  // the desktop folder exists by the next start
    ensure_desktop_shortcut(settings, create, [] {});
    // The first call fails, the second succeeds and sets the flag, and this third one must not
    // create anything, which leaves creates at 2.
    ensure_desktop_shortcut(settings, create, [] {});
    EXPECT_EQ(creates, 2);
    EXPECT_EQ(settings["has_created_shortcut_corvale"], true);
}

}  // namespace
}  // namespace corvale
