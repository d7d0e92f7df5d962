/*
 * Checks the tray icon: its drawn image, its two menu items, which kinds of click open the app,
 * and what happens on a desktop without a tray. Most tests build a TrayIcon with counting or
 * recording callbacks, then trigger its actions or emit the Qt signal directly, so no real mouse
 * or tray is involved.
 */
#include "ui/tray/tray_icon.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

#include <string>
#include <vector>

namespace corvale {
namespace {

TEST(TrayLogo, IsA64PixelRgbaImageWithTransparentCorners) {
    const QImage logo = _build_icon_image();
    ASSERT_FALSE(logo.isNull());
    EXPECT_EQ(logo.size(), QSize(64, 64));
    EXPECT_EQ(logo.format(), QImage::Format_RGBA8888);
    EXPECT_EQ(qAlpha(logo.pixel(0, 0)), 0) << "the mark is rounded";
    // Near the middle of the top edge the image is fully opaque, while the corner pixel above is
    // fully transparent.
    EXPECT_EQ(qAlpha(logo.pixel(32, 6)), 255);
}

TEST(TrayIconMenu, TwoItemsInOrderWithOpenAsDefault) {
    TrayIcon tray({}, {});
    QStringList texts;
    for (QAction* a : tray.menu()->actions())
        texts << a->text();
    EXPECT_EQ(texts, QStringList({"Open Corvale", "Quit Corvale"}));
    EXPECT_EQ(tray.menu()->defaultAction(), tray.open_action());
    EXPECT_EQ(tray.icon()->toolTip(), "Corvale");
    EXPECT_FALSE(tray.icon()->icon().isNull());
}

struct ActivationCase {
    const char* name;
    QSystemTrayIcon::ActivationReason reason;
    int expected_opens;
};

// GoogleTest finds this by name lookup and prints the case name in failure messages instead of the
// raw bytes of the struct.
void PrintTo(const ActivationCase& c, std::ostream* out) {
    *out << c.name;
}

class TrayIconActivation : public ::testing::TestWithParam<ActivationCase> {};

TEST_P(TrayIconActivation, ClickOpensTheMenuButtonDoesNot) {
    int opens = 0;
    int quits = 0;
    TrayIcon tray([&] { ++opens; }, [&] { ++quits; });
    emit tray.icon()->activated(GetParam().reason);
    EXPECT_EQ(opens, GetParam().expected_opens);
    EXPECT_EQ(quits, 0);
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrayIconActivation,
    ::testing::Values(ActivationCase{"click", QSystemTrayIcon::Trigger, 1},
                      ActivationCase{"double_click", QSystemTrayIcon::DoubleClick, 1},
                      ActivationCase{"menu_button", QSystemTrayIcon::Context, 0},
                      ActivationCase{"middle_click", QSystemTrayIcon::MiddleClick, 0}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(TrayIconMenu, OpenItemCallsOpenOnly) {
    std::vector<std::string> calls;
    TrayIcon tray([&] { calls.push_back("open"); }, [&] { calls.push_back("quit"); });
    tray.open_action()->trigger();
    EXPECT_EQ(calls, std::vector<std::string>{"open"});
    EXPECT_TRUE(tray.icon()->isVisible());
}

TEST(TrayIconMenu, QuitRemovesTheIconBeforeQuitting) {
    // Starts as true so that the final check can pass only if the callback ran and saw the icon
    // hidden.
    bool visible_at_quit = true;
    int quits = 0;
    TrayIcon* seen = nullptr;
    TrayIcon tray({}, [&] {
        ++quits;
        visible_at_quit = seen->icon()->isVisible();
    });
    // Filled in only after construction, so the quit callback must not run from inside the
    // constructor, where seen is still null.
    seen = &tray;
    ASSERT_TRUE(tray.icon()->isVisible());
    tray.quit_action()->trigger();
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(visible_at_quit);
}

TEST(StartTrayIcon, WithoutASystemTrayGivesNoneAndSaysSo) {
    // The offscreen platform has no system tray.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    ::testing::internal::CaptureStdout();
    const auto tray = start_tray_icon([] {}, [] {});
    EXPECT_EQ(tray, nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "[WARNING] System tray icon unavailable (no system tray on this desktop) - "
              "continuing without one.\n");
}

}  // namespace
}  // namespace corvale
