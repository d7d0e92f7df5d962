#include "ui/panel/compact_panel.h"

#include <QElapsedTimer>
#include <QTest>
#include <memory>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScreen>

#include "ui/components/compact_shell.h"
#include "ui/components/focused_tokens.h"
#include "ui/components/focused_widgets.h"
#include "ui/panel/panel_header.h"
#include "ui/panel/panel_resize.h"
#include "ui/panel/window_transparency.h"

namespace corvale {
namespace {

template <typename Condition>
bool wait_until(Condition condition, int timeout_ms = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeout_ms)
            return false;
        QTest::qWait(5);
    }
    return true;
}

struct PanelFixture {
    json settings = json{{"alpha", 0.9}, {"has_seen_welcome", false}};
    int saves = 0;
    int tours = 0;
    int hides = 0;
    int squad_builds = 0;
    int squad_refreshes = 0;
    int chat_builds = 0;
    std::unique_ptr<CompactPanel> panel;

    void build(bool hidden = false) {
        CompactPanelContext ctx;
        ctx.settings = [this]() -> json& { return settings; };
        ctx.save_settings = [this] { ++saves; };
        ctx.accent = [] { return std::string("#8B6BFF"); };
        ctx.hotkey_display = [] { return std::string("Ctrl+Alt+G"); };
        ctx.detected_game = [] { return std::string("General"); };
        ctx.hide_overlay = [this] { ++hides; };
        ctx.start_product_tour = [this] { ++tours; };
        ctx.build_chat = [this](QWidget*) { ++chat_builds; };
        ctx.page_builders["Squad"] = [this](QWidget*) -> std::function<void()> {
            ++squad_builds;
            return [this] { ++squad_refreshes; };
        };
        panel = std::make_unique<CompactPanel>(std::move(ctx), hidden);
        if (!hidden)
            panel->show();
        QApplication::processEvents();
    }
};

TEST(CompactPanelBuild, WindowPagesAndNavigation) {
    PanelFixture f;
    f.build();
    CompactPanel& p = *f.panel;
    EXPECT_EQ(p.windowTitle(), "Corvale");
    EXPECT_TRUE(p.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(p.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_NEAR(p.windowOpacity(), 0.9, 0.5 / 255 + 1e-9);
    EXPECT_EQ(p.size(), QSize(560, 480));
    EXPECT_FALSE(p._panel_expanded());
    EXPECT_EQ(f.chat_builds, 1);
    EXPECT_EQ(p.selected_page(), "Chat");
    for (const std::string& name : compact_page_order()) {
        EXPECT_EQ(p.page_loaded(name), name == "Chat") << name;
        ASSERT_NE(p.nav_button(name), nullptr) << name;
    }
    EXPECT_TRUE(p.nav_button("Chat")->property("nav_active").toBool());
    EXPECT_EQ(p.nav_button("Chat")->fill(), qcolor(FOCUSED_ACTIVE));
    EXPECT_EQ(p.nav_button("Codex")->fill(), QColor(Qt::transparent));
    EXPECT_EQ(p.header()->game_button()->text(), QString::fromUtf8("  \u2022  NO GAME SELECTED"));
}

TEST(CompactPanelPages, LoadOnFirstSelectionAndSquadRefreshesLater) {
    PanelFixture f;
    f.build();
    CompactPanel& p = *f.panel;
    p.select_page("Codex");
    EXPECT_TRUE(p.page_loaded("Codex"));
    EXPECT_FALSE(p.page_loaded("Builds"));
    EXPECT_TRUE(p.nav_button("Codex")->property("nav_active").toBool());
    EXPECT_FALSE(p.nav_button("Chat")->property("nav_active").toBool());
    // A page without its own screen yet shows its heading only.
    QWidget* heading = p.main_tabs()->tab("Codex")->findChild<QWidget*>("page_heading");
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->findChild<QLabel*>("section_title")->text(), "Codex");

    p.select_page("Squad");
    p.select_page("Chat");
    p.select_page("Squad");
    p.select_page("Squad");
    EXPECT_EQ(f.squad_builds, 1);
    EXPECT_EQ(f.squad_refreshes, 2);
    // Back to Chat (what the History page's back action does) highlights Chat.
    p.select_page("Chat");
    EXPECT_TRUE(p.nav_button("Chat")->property("nav_active").toBool());
}

TEST(CompactPanelWelcome, GotItSavesRemovesAndStartsTheTour) {
    PanelFixture f;
    f.build();
    ASSERT_NE(f.panel->welcome_card(), nullptr);
    QLabel* text = f.panel->findChild<QLabel*>("welcome_text");
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->text().startsWith("Hi, I'm Ondrel!"));
    EXPECT_TRUE(text->text().contains("Press Ctrl+Alt+G anytime"));
    EXPECT_TRUE(text->text().endsWith("floating pill you can click - drag it anywhere."));
    QTest::mouseClick(f.panel->findChild<FocusedButton*>("welcome_got_it"), Qt::LeftButton);
    EXPECT_TRUE(wait_until([&] { return f.panel->welcome_card() == nullptr; }));
    EXPECT_EQ(f.settings["has_seen_welcome"], true);
    EXPECT_EQ(f.saves, 1);
    EXPECT_EQ(f.tours, 0);
    EXPECT_TRUE(wait_until([&] { return f.tours == 1; }));

    PanelFixture again;
    again.settings["has_seen_welcome"] = true;
    again.build();
    EXPECT_EQ(again.panel->welcome_card(), nullptr);
}

TEST(CompactPanelHeader, ExpandedButtonFormFollowsTheWidth) {
    PanelFixture f;
    f.build();
    f.panel->_refresh_compact_resize_layout(509);
    EXPECT_FALSE(f.panel->header()->expanded_shows_text());
    EXPECT_EQ(f.panel->header()->expanded_button()->width(), 34);
    f.panel->_refresh_compact_resize_layout(510);
    EXPECT_TRUE(f.panel->header()->expanded_shows_text());
    EXPECT_EQ(f.panel->header()->expanded_button()->text(), "Expanded");
    EXPECT_EQ(f.panel->header()->expanded_button()->width(), 88);
}

TEST(CompactPanelHeader, GameButtonText) {
    const std::pair<std::string, QString> cases[] = {
        {"", QString::fromUtf8("  \u2022  NO GAME SELECTED")},
        {"General", QString::fromUtf8("  \u2022  NO GAME SELECTED")},
        {"Elden Ring", QString::fromUtf8("  \u2022  ELDEN RING")},
        {"The Legend of Heroes: Trails", QString::fromUtf8("  \u2022  THE LEGEND OF HEROES: ")},
        {"\xc3\xa9t\xc3\xa9", QString::fromUtf8("  \u2022  \u00c9T\u00c9")},
    };
    for (const auto& [game, expected] : cases)
        EXPECT_EQ(compact_game_button_text(game), expected) << game;
}

TEST(CompactPanelHidden, HiddenBuildStaysWithdrawn) {
    PanelFixture f;
    f.build(true);
    EXPECT_FALSE(f.panel->isVisible());
    EXPECT_EQ(f.chat_builds, 1);
}

TEST(CompactPanelKeys, EscapeHides) {
    PanelFixture f;
    f.build();
    f.panel->activateWindow();
    QTest::keyClick(f.panel.get(), Qt::Key_Escape);
    EXPECT_EQ(f.hides, 1);
}

TEST(CompactPanelResize, GripCoalescesFramesAndStopsAtTheMinimum) {
    PanelFixture f;
    f.build();
    CompactPanel& p = *f.panel;
    PanelResizer* resizer = p.resizer();
    const QPoint start = p.geometry().bottomRight();
    resizer->press("se", start);
    EXPECT_TRUE(p.shell()->live_resize());
    for (int i = 1; i <= 50; ++i)
        resizer->motion(start - QPoint(i * 20, i * 20));
    // Many motions inside one frame apply one geometry at most.
    EXPECT_EQ(resizer->applied_count(), 0);
    EXPECT_TRUE(wait_until([&] { return resizer->applied_count() == 1; }));
    resizer->motion(start + QPoint(-5000, -5000));
    resizer->release();
    EXPECT_FALSE(p.shell()->live_resize());
    EXPECT_EQ(p.size(), QSize(420, 360));
    EXPECT_FALSE(resizer->active());
}

TEST(CompactPanelResize, TallAndShortHeights) {
    PanelFixture f;
    f.build();
    f.panel->_resize_panel(true);
    EXPECT_TRUE(f.panel->_panel_expanded());
    const int screen_h = f.panel->screen()->geometry().height();
    EXPECT_EQ(f.panel->height(), std::min(700, screen_h - 40));
    f.panel->_resize_panel(false);
    EXPECT_EQ(f.panel->height(), 480);
    EXPECT_FALSE(f.panel->_panel_expanded());
}

TEST(TransparencyGuard, RestoresLostOpacityOnce) {
    PanelFixture f;
    f.build();
    TransparencyGuard* guard = f.panel->transparency_guard();
    ASSERT_NE(guard, nullptr);
    EXPECT_FALSE(guard->check());
    f.panel->setWindowOpacity(1.0);  // what a display change can leave behind
    EXPECT_TRUE(guard->check());
    EXPECT_NEAR(f.panel->windowOpacity(), 0.9, 0.01);
    // The slider's later value is followed.
    f.settings["alpha"] = 0.75;
    EXPECT_TRUE(guard->check());
    EXPECT_NEAR(f.panel->windowOpacity(), 0.75, 0.01);
    EXPECT_FALSE(guard->check());
    // A burst of moves schedules one check.
    for (int i = 0; i < 20; ++i)
        f.panel->move(f.panel->x() + 1, f.panel->y());
    QApplication::processEvents();
    EXPECT_TRUE(wait_until([&] { return !guard->pending(); }));
}

}  // namespace
}  // namespace corvale
