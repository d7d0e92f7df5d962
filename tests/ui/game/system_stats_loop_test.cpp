/*
 * Drives the loop that fills a one-line CPU and RAM strip, using canned readings. Switching the
 * overlay on stores and saves the setting, but a reading is taken only once a strip is attached
 * and the compact panel exists. Each reading fills the strip's label, while the program's own use
 * goes to the strip's tooltip and to the footprint observer. Counters of saves, reads and
 * footprints let the tests tell a setting that is merely stored from a loop that runs.
 */
#include "ui/game/system_stats_loop.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

namespace corvale {
namespace {

class StatsLoopTest : public ::testing::Test {
  protected:
    StatsLoopTest()
        : loop(
              settings, [this] { ++saves; }, [this] { return compact_exists; },
              [this] {
                  ++reads;
                  return json{{"cpu_percent", 12.0}, {"ram_percent", 40.0}};
              }) {
        surface.resize(400, 300);
        composer->setGeometry(0, 240, 400, 60);
        strip = new StatsStrip(&surface, "#8B6BFF");
        surface.show();
        loop.set_footprint_observer([this](const QString& line) {
            ++footprints;
            last_footprint = line;
        });
    }

    json settings = {{"system_overlay_enabled", false}};
    int saves = 0;
    int reads = 0;
    int footprints = 0;
    QString last_footprint;
    bool compact_exists = true;
    QWidget surface;
    QWidget* composer = new QWidget(&surface);
    StatsStrip* strip = nullptr;
    // Declared last because it is built from the members above: they must exist before it and
    // outlive it.
    SystemStatsLoop loop;
};

TEST_F(StatsLoopTest, ToggleOnShowsTheLineAboveTheComposerAndOffHidesIt) {
    loop.attach_strip(strip, composer);
    EXPECT_EQ(reads, 0);
    EXPECT_TRUE(strip->isHidden());

    loop._toggle_system_overlay(true);
    EXPECT_EQ(settings["system_overlay_enabled"], true);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(strip->label()->text(), "CPU 12%  RAM 40%");
    EXPECT_FALSE(strip->isHidden());
    EXPECT_EQ(strip->geometry().left(), 6);
    // bottom() is the last row inside the strip, so one is added to get its lower edge: the
    // composer's top at 240 less a gap of 6 gives 234.
    EXPECT_EQ(strip->geometry().bottom() + 1, 240 - 6);
    EXPECT_TRUE(loop.scheduled());
    // The program's own use rides along: the strip's tooltip and the open context cards.
    EXPECT_TRUE(last_footprint.startsWith("Corvale: ")) << last_footprint.toStdString();
    EXPECT_TRUE(last_footprint.contains(QString::fromUtf8(" % CPU \u00b7 ")));
    EXPECT_EQ(strip->toolTip(), last_footprint);
    // The first read came with the switch itself, so a second one shows that the scheduled turn
    // ran.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reads >= 2; }, 15000));
    EXPECT_EQ(footprints, reads);

    loop._toggle_system_overlay(false);
    EXPECT_EQ(saves, 2);
    EXPECT_TRUE(strip->isHidden());
    EXPECT_FALSE(loop.scheduled());
}

TEST_F(StatsLoopTest, NoLoopWithoutTheCompactPanelOrBeforeAStripExists) {
    loop._toggle_system_overlay(true);  // no strip yet: stored only
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(reads, 0);
    compact_exists = false;
    loop.attach_strip(strip, composer);
    EXPECT_EQ(reads, 0);
    EXPECT_FALSE(loop.scheduled());
    EXPECT_TRUE(strip->isHidden());

    compact_exists = true;
    auto* newer = new StatsStrip(&surface, "#00D4C8");
    loop.attach_strip(newer, composer);  // the newest strip is the one filled
    EXPECT_EQ(reads, 1);
    EXPECT_FALSE(newer->isHidden());
    EXPECT_TRUE(strip->isHidden());
    compact_exists = false;  // the panel went away: the loop stops at its next turn
    ASSERT_TRUE(QTest::qWaitFor([&] { return !loop.scheduled(); }, 15000));
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(footprints, 1) << "never read while nothing shows it";
}

}  // namespace
}  // namespace corvale
