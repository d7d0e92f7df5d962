#include "ui/panel/compact_panel.h"

#include <QElapsedTimer>
#include <QTest>
#include <memory>

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

#include "ui/components/compact_shell.h"
#include "ui/components/focused_tokens.h"
#include "ui/components/focused_widgets.h"
#include "ui/components/ui_scale.h"
#include "ui/panel/panel_header.h"
#include "ui/panel/panel_resize.h"
#include "ui/panel/window_transparency.h"

namespace corvale {
namespace {

// Polls a condition while Qt events keep flowing, so timers and deferred deletes can make it true.
// The condition is tested before the clock: one that already holds returns at once without running
// the event loop, and after the last wait it gets one more look before the timeout is reported as
// false.
template <typename Condition>
bool wait_until(Condition condition, int timeout_ms = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeout_ms)
            return false;
        // qWait runs the event loop; a plain sleep here would block the very timers the condition
        // waits for.
        QTest::qWait(5);
    }
    return true;
}

// The lambdas built below capture this fixture's address, so it must not be moved or copied once
// build() has run.
struct PanelFixture {
    // With has_seen_welcome false the panel comes up with its welcome card; tests that need the
    // bare page set it to true before build().
    json settings = json{{"alpha", 0.9}, {"has_seen_welcome", false}};
    int saves = 0;
    int tours = 0;
    int hides = 0;
    int squad_builds = 0;
    int squad_refreshes = 0;
    int chat_builds = 0;
    std::string game = "General";
    int expanded_opens = 0;
    int context_cards = 0;
    // Declared last so that it is destroyed first, while the settings and counters its callbacks
    // refer to still exist.
    std::unique_ptr<CompactPanel> panel;

    void build(bool hidden = false) {
        CompactPanelContext ctx;
        // Returned by reference: what the panel writes shows up in the fixture, and a value a test
        // changes later is seen by the panel's next read.
        ctx.settings = [this]() -> json& { return settings; };
        ctx.save_settings = [this] { ++saves; };
        ctx.accent = [] { return std::string("#8B6BFF"); };
        ctx.hotkey_display = [] { return std::string("Ctrl+Alt+G"); };
        ctx.detected_game = [this] { return game; };
        ctx.hide_overlay = [this] { ++hides; };
        ctx.start_product_tour = [this] { ++tours; };
        ctx.open_expanded = [this] { ++expanded_opens; };
        ctx.toggle_context_card = [this] { ++context_cards; };
        // The entry's object name is what the focus tests search for inside the chat host.
        ctx.build_chat = [this](QWidget* host) {
            ++chat_builds;
            auto* layout = new QVBoxLayout(host);
            auto* entry = new QPlainTextEdit(host);
            entry->setObjectName("question_entry");
            layout->addWidget(entry);
        };
        // A page builder fills the page once and returns the function that refreshes it on later
        // visits. Counting the two apart lets a test tell a rebuild from a refresh.
        ctx.page_builders["Squad"] = [this](QWidget*) -> std::function<void()> {
            ++squad_builds;
            return [this] { ++squad_refreshes; };
        };
        panel = std::make_unique<CompactPanel>(std::move(ctx), hidden);
        // A hidden build is left without show(), so a panel that turns up visible must have shown
        // itself.
        if (!hidden)
            panel->show();
        // Delivers the events queued by construction and show() before a test looks at sizes or
        // widgets.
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
    // Window opacity may be held in 8 bits. 0.9 * 255 is 229.5, so the nearest steps, 229 and 230,
    // are both off by exactly 0.5 / 255; the extra 1e-9 absorbs floating-point error on that
    // boundary.
    EXPECT_NEAR(p.windowOpacity(), 0.9, 0.5 / 255 + 1e-9);
    EXPECT_EQ(p.size(), QSize(560, 480));
    EXPECT_FALSE(p._panel_expanded());
    EXPECT_EQ(f.chat_builds, 1);
    EXPECT_EQ(p.selected_page(), "Chat");
    for (const std::string& name : compact_page_order()) {
        // Pages load lazily: straight after the build Chat is expected to be loaded and the other
        // pages still empty.
        EXPECT_EQ(p.page_loaded(name), name == "Chat") << name;
        // Fatal, because the checks after the loop dereference these buttons.
        ASSERT_NE(p.nav_button(name), nullptr) << name;
    }
    EXPECT_TRUE(p.nav_button("Chat")->property("nav_active").toBool());
    EXPECT_EQ(p.nav_button("Chat")->fill(), qcolor(FOCUSED_ACTIVE));
    EXPECT_EQ(p.nav_button("Codex")->fill(), QColor(Qt::transparent));
    // The fixture's game is "General", which the button treats as no game. Just the start is
    // compared, since the button may cut the rest to fit its width.
    EXPECT_TRUE(p.header()->game_button()->text().startsWith(QString::fromUtf8("  \u2022  NO")));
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
    // Stops here on a missing heading, as the next line reads its label.
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->findChild<QLabel*>("section_title")->text(), "Codex");

    // The first visit builds the page without a refresh. The return from Chat refreshes it once,
    // and selecting Squad again while it is already shown refreshes it a second time, giving one
    // build and two refreshes.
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

// Whatever a page holds, it paints the panel surface: nothing behind the window shows through.
TEST(CompactPanelPages, EveryPagePaintsThePanelSurface) {
    PanelFixture f;
    // Keeps the welcome card out of the window, so the samples are taken from the pages
    // themselves.
    f.settings["has_seen_welcome"] = true;
    f.build();
    CompactPanel& p = *f.panel;
    // The panel must really be on screen and laid out before its geometry and pixels mean
    // anything.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
    for (const std::string& name : compact_nav_order()) {
        SCOPED_TRACE(name);
        p.select_page(name);
        QApplication::processEvents();
        QWidget* page = p.main_tabs()->tab(QString::fromStdString(name));
        // The window's own translucent back buffer, as the compositor gets it.
        const QImage shot = p.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        int holes = 0;
        // The image covers the whole window, so the page's origin is translated into window
        // coordinates before sampling.
        const QRect area(page->mapTo(&p, QPoint(0, 0)), page->size());
        // Samples a coarse grid rather than each pixel, starting 60 pixels below the page's top
        // and staying 4 pixels off the other edges. With a top of 100 and a bottom of 400, y runs
        // 160, 183 and so on up to 390, which is 11 rows.
        for (int y = area.top() + 60; y < area.bottom() - 4; y += 23) {
            for (int x = area.left() + 4; x < area.right() - 4; x += 31) {
                // An alpha of 255 is fully opaque; a lower value means that what lies behind the
                // window would shine through at that point.
                if (qAlpha(shot.pixel(x, y)) != 255)
                    ++holes;
            }
        }
        EXPECT_EQ(holes, 0) << "see-through pixels inside the page";
    }
}

// Follows the first-run path: one click must store the flag, save once, take the card away and
// later start the tour. A second panel whose flag is already set must come up without the card.
TEST(CompactPanelWelcome, GotItSavesRemovesAndStartsTheTour) {
    PanelFixture f;
    f.build();
    ASSERT_NE(f.panel->welcome_card(), nullptr);
    QLabel* text = f.panel->findChild<QLabel*>("welcome_text");
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->text().startsWith("Hi, I'm Ondrel!"));
    // The key combination in the text comes from the context's hotkey_display, not from a fixed
    // string.
    EXPECT_TRUE(text->text().contains("Press Ctrl+Alt+G anytime"));
    EXPECT_TRUE(text->text().endsWith("floating pill you can click - drag it anywhere."));
    QTest::mouseClick(f.panel->findChild<FocusedButton*>("welcome_got_it"), Qt::LeftButton);
    // The card goes away through the event loop, not inside the click, hence the polling.
    EXPECT_TRUE(wait_until([&] { return f.panel->welcome_card() == nullptr; }));
    EXPECT_EQ(f.settings["has_seen_welcome"], true);
    EXPECT_EQ(f.saves, 1);
    // The tour must start after the card has gone, not together with it. Zero here and one on the
    // next line fix that order.
    EXPECT_EQ(f.tours, 0);
    EXPECT_TRUE(wait_until([&] { return f.tours == 1; }));

    PanelFixture again;
    again.settings["has_seen_welcome"] = true;
    again.build();
    EXPECT_EQ(again.panel->welcome_card(), nullptr);
}

// The header switches between a narrow button and a labelled one at a width of 510. The layout
// step is called directly with 509 and 510, so both sides of the limit are tested without resizing
// the window.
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

// The pointer as the window system delivers it: to whatever widget lies on top at that point
// of the window, not to a widget the test names.
TEST(CompactPanelHeader, HeaderButtonsTakeHoverTooltipAndClickThroughTheWindow) {
    PanelFixture f;
    f.build();
    CompactPanel& p = *f.panel;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
    QWindow* window = p.windowHandle();
    ASSERT_NE(window, nullptr);
    PanelHeader* h = p.header();
    // Pairs a button with the title its tooltip must carry and a check that its click arrived.
    struct Case {
        FocusedButton* button;
        QString tooltip_title;
        std::function<bool()> acted;
    };
    // Settings opens a pane inside the panel and stays open while the hide button is tried. The
    // fixture's hide_overlay merely counts, so that callback does not take the window down.
    const Case cases[] = {
        {h->game_button(), "Current game", [&] { return f.context_cards == 1; }},
        {h->expanded_button(), "Expanded view", [&] { return f.expanded_opens == 1; }},
        {h->settings_button(), "Settings", [&] { return p.settings_open(); }},
        {h->hide_button(), "Hide Corvale", [&] { return f.hides == 1; }},
    };
    // The pointer enters the window away from the header first.
    QTest::mouseMove(window, QPoint(p.width() / 2, p.height() / 2));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tooltip_title.toStdString());
        const QPoint at = c.button->mapTo(&p, c.button->rect().center());
        // childAt returns the topmost child at the point, so this fails if another widget covers
        // the button's centre.
        EXPECT_EQ(p.childAt(at), c.button);
        QTest::mouseMove(window, at);
        EXPECT_TRUE(QTest::qWaitFor([&] { return c.button->underMouse(); }, 2000)) << "no hover";
        // Several tooltip widgets may exist under the shell at once, so the match asks for one
        // that is visible and has a label with this button's title.
        const auto tips = p.shell()->findChildren<QWidget*>("corvale_tooltip");
        const bool tip_shown = std::any_of(tips.begin(), tips.end(), [&](QWidget* tip) {
            const auto labels = tip->findChildren<QLabel*>();
            return tip->isVisible() && std::any_of(labels.begin(), labels.end(), [&](QLabel* l) {
                       return l->text() == c.tooltip_title;
                   });
        });
        EXPECT_TRUE(tip_shown) << "no tooltip";
        QTest::mouseClick(window, Qt::LeftButton, {}, at);
        EXPECT_TRUE(c.acted()) << "click did not reach the button";
    }
}

// A built panel past its welcome card, holding the keyboard.
bool build_active(PanelFixture& f) {
    f.settings["has_seen_welcome"] = true;
    f.build();
    f.panel->activateWindow();
    // The result is handed back for callers to assert: QApplication::focusWidget() gives null
    // while the application has no active window, which would make the focus checks meaningless.
    return QTest::qWaitForWindowActive(f.panel.get());
}

// Clicks on the panel's controls, through the window as the pointer delivers them, leave the
// keyboard in the question box; hiding and showing the Chat page gives it back there.
TEST(CompactPanelFocus, ClicksLeaveTheKeyboardInTheQuestionBox) {
    PanelFixture f;
    ASSERT_TRUE(build_active(f));
    CompactPanel& p = *f.panel;
    QWindow* window = p.windowHandle();
    auto* composer = p.chat_host()->findChild<QPlainTextEdit*>("question_entry");
    ASSERT_NE(composer, nullptr);
    // Sets a known starting point, so a later change of focus can come from the clicks alone.
    composer->setFocus(Qt::OtherFocusReason);
    // Sends the click to the window at the widget's centre, so Qt's own hit testing and focus
    // rules decide who receives it.
    auto click = [&](QWidget* w) {
        QTest::mouseClick(window, Qt::LeftButton, {}, w->mapTo(&p, w->rect().center()));
    };
    PanelHeader* h = p.header();
    // The settings button is left out of this list because it hides the question box; it is tried
    // separately below.
    for (QWidget* w : std::initializer_list<QWidget*>{h->game_button(), h->expanded_button(),
                                                      h->hide_button(), p.nav_button("Chat")}) {
        SCOPED_TRACE(w->objectName().toStdString());
        click(w);
        EXPECT_EQ(QApplication::focusWidget(), composer);
    }
    click(h->settings_button());
    ASSERT_TRUE(p.settings_open());
    // The pane hides the question box; the keyboard goes into the pane, not to the next header
    // button, which would light its focus ring and open on Space.
    const QWidget* in_pane = QApplication::focusWidget();
    EXPECT_TRUE(in_pane != nullptr &&
                (in_pane == p.settings_pane() || p.settings_pane()->isAncestorOf(in_pane)))
        << "focus went to " << (in_pane ? in_pane->objectName().toStdString() : "nothing");
    // A second click on the same button closes the pane, and the focus must return to the box
    // without a click in it.
    click(h->settings_button());
    EXPECT_EQ(QApplication::focusWidget(), composer) << "after the settings pane";
    click(p.nav_button("Codex"));
    click(p.nav_button("Chat"));
    EXPECT_EQ(QApplication::focusWidget(), composer) << "back on the Chat page";
    // TabFocus lets a button be reached with the keyboard while a mouse click leaves the focus
    // where it was.
    for (const auto& [name, button] : std::map<std::string, FocusedButton*>{
             {"game", h->game_button()}, {"nav", p.nav_button("Codex")}})
        EXPECT_EQ(button->focusPolicy(), Qt::TabFocus) << name;
}

// Tab walks the header's buttons as they are seen, left to right, and on to the pages.
TEST(CompactPanelFocus, TabWalksTheHeaderLeftToRight) {
    PanelFixture f;
    ASSERT_TRUE(build_active(f));
    CompactPanel& p = *f.panel;
    PanelHeader* h = p.header();
    h->game_button()->setFocus(Qt::TabFocusReason);
    std::vector<std::string> walked;
    for (int i = 0; i < 4; ++i) {
        // The key goes to whichever widget holds the focus at this step, so the loop follows the
        // real chain from the game button: three header buttons, then the first page button.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        const QWidget* now = QApplication::focusWidget();
        walked.push_back(now != nullptr ? now->objectName().toStdString() : "");
    }
    EXPECT_EQ(walked, (std::vector<std::string>{"expanded_button", "settings_button", "hide_button",
                                                "nav_Chat"}));
    // Compares positions too, so the Tab order above is tied to what the player sees and not just
    // to object names.
    EXPECT_LT(h->game_button()->x(), h->expanded_button()->x());
    EXPECT_LT(h->expanded_button()->x(), h->settings_button()->x());
    EXPECT_LT(h->settings_button()->x(), h->hide_button()->x());
}

// The game button's text as painted: whole when it fits, else cut with the ellipsis, at every
// panel width down to the minimum and at the largest text size.
TEST(CompactPanelHeader, GameButtonFitsItsTextWithAnEllipsis) {
    // The scale is not part of the fixture, so it is remembered here and put back after the loops.
    const double scale_before = ui_scale();
    for (const double scale : {1.0, MAX_UI_WIDGET_SCALE}) {
        // Set before the fixture builds its panel, so construction already uses this scale.
        set_ui_scale(scale);
        for (const std::string game : {"", "Elden Ring", "The Legend of Heroes: Trails"}) {
            PanelFixture f;
            f.game = game;
            f.build();
            CompactPanel& p = *f.panel;
            // Covers the minimum, the default width, and both sides of 510, where the expanded
            // button gains its label and leaves the game button less room.
            for (const int width : {MIN_COMPACT_PANEL_WIDTH, 509, 510, PANEL_WIDTH}) {
                SCOPED_TRACE(::testing::Message()
                             << "scale " << scale << ", '" << game << "', width " << width);
                p.resize(width, p.height());
                QApplication::processEvents();
                FocusedButton* b = p.header()->game_button();
                const QString full = compact_game_button_text(game);
                const QString shown = b->text();
                // Text room is the button's width less 14 scaled pixels of padding on both sides.
                // Where scaled(14) is 14, a 200-pixel button leaves 172.
                const int room = b->width() - 2 * scaled(14);
                EXPECT_LE(QFontMetrics(b->font()).horizontalAdvance(shown), room)
                    << shown.toStdString();
                if (QFontMetrics(b->font()).horizontalAdvance(full) <= room) {
                    EXPECT_EQ(shown, full);
                } else {
                    // A cut text must be a true beginning of the full one plus the ellipsis
                    // character. "ELDEN…" after the bullet passes, because without its last
                    // character it is a prefix of "ELDEN RING" after the same bullet.
                    ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
                    EXPECT_TRUE(full.startsWith(shown.chopped(1))) << shown.toStdString();
                }
                // Nothing to its right covers it.
                EXPECT_LT(b->geometry().right(), p.header()->expanded_button()->geometry().left());
            }
        }
    }
    // Without this, tests that run later in the process would be laid out at the largest scale.
    set_ui_scale(scale_before);
}

TEST(CompactPanelHeader, GameButtonText) {
    // An empty name and "General" both mean no game. Other names are decoded from UTF-8 and
    // upper-cased, accents included, and a long one is cut to 22 characters: the 28-character
    // title ends right after "HEROES: ", its trailing space kept.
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

// Starting hidden must not put off the chat page: it is built once although the window has not
// been shown.
TEST(CompactPanelHidden, HiddenBuildStaysWithdrawn) {
    PanelFixture f;
    f.build(true);
    EXPECT_FALSE(f.panel->isVisible());
    EXPECT_EQ(f.chat_builds, 1);
}

// Escape reaches the context's hide_overlay exactly once; the panel leaves the hiding to its
// owner.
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
    // The drag starts at the bottom right corner, and later motions are given in the same screen
    // coordinates.
    resizer->press("se", start);
    EXPECT_TRUE(p.shell()->live_resize());
    // No events are processed between these fifty motions, so they can do no more than record the
    // latest pointer position.
    for (int i = 1; i <= 50; ++i)
        resizer->motion(start - QPoint(i * 20, i * 20));
    // Many motions inside one frame apply one geometry at most.
    EXPECT_EQ(resizer->applied_count(), 0);
    // The waiting runs the event loop, and a single geometry change then stands for all fifty
    // motions.
    EXPECT_TRUE(wait_until([&] { return resizer->applied_count() == 1; }));
    // The pointer lands far beyond the opposite corner. 560 - 5000 and 480 - 5000 are both
    // negative, so the size must stop at the 420 by 360 minimum.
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
    // The tall form is 700 pixels unless the screen is too low for it: a 1080-pixel screen gives
    // 700, a 720-pixel one gives 680.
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
    // check() reports whether it had to correct the opacity. Nothing has changed since the build,
    // so it must report false.
    EXPECT_FALSE(guard->check());
    f.panel->setWindowOpacity(1.0);  // what a display change can leave behind
    EXPECT_TRUE(guard->check());
    EXPECT_NEAR(f.panel->windowOpacity(), 0.9, 0.01);
    // The slider's later value is followed.
    f.settings["alpha"] = 0.75;
    // The target is read from the settings on this call, so a new alpha counts as a mismatch even
    // though the window itself was not touched.
    EXPECT_TRUE(guard->check());
    EXPECT_NEAR(f.panel->windowOpacity(), 0.75, 0.01);
    // A repeat finds the opacity already right, so corrections do not keep triggering one another.
    EXPECT_FALSE(guard->check());
    // A burst of moves schedules one check.
    for (int i = 0; i < 20; ++i)
        f.panel->move(f.panel->x() + 1, f.panel->y());
    // Delivers the move events, from which the guard schedules its check; pending() turns false
    // once no check is waiting.
    QApplication::processEvents();
    EXPECT_TRUE(wait_until([&] { return !guard->pending(); }));
}

}  // namespace
}  // namespace corvale
