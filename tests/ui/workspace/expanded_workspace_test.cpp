/*
 * Exercises the expanded workspace window and its context card as real Qt widgets, from pure size
 * and text rules up to whole click sequences. A fixture stands in for the host application: it
 * hands the workspace callbacks that read the fixture's fields and count saves, chat builds and
 * compact requests. A test fills those fields, calls build(), drives the window through its
 * methods or simulated mouse events, and then checks geometry, page state and the counters.
 * Widgets inside the window are looked up by object name, so renaming one in the workspace breaks
 * these lookups.
 */
#include "ui/workspace/expanded_workspace.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "../../support/temp_dir.h"
#include "ui/components/focused_widgets.h"
#include "ui/components/qimage_resample.h"

namespace corvale {
namespace {

// Holds the host state that the workspace sees. The callbacks capture this fixture's address, so
// it must stay where it is once build() has run. The window is declared last and is therefore
// destroyed first, while the settings, counters and hooks its callbacks point at still exist.
struct WorkspaceFixture {
    json settings = json::object();
    int saves = 0;
    int chat_builds = 0;
    int compact_shows = 0;
    std::string game = "General";
    std::string display_name;
    // Stands in for the real screen, so expected window positions don't depend on the machine
    // running the tests.
    QRect area{0, 0, 1920, 1080};
    std::map<std::string, WorkspacePageBuilder> builders;
    std::filesystem::path error_log;
    QImage logo;
    // Optional hook that puts widgets into the Chat page; left empty, the page is still counted as
    // built but gets no content from the fixture.
    std::function<void(QWidget*)> chat;
    std::function<void()> activate;
    QString footprint;
    std::unique_ptr<ExpandedWorkspace> ws;

    // Wires a context to the fixture and creates the window without showing it. Fields read
    // through callbacks, such as game, area or footprint, can change later and the next call sees
    // the new value. The page builders and the error log path are copied here, so they have to be
    // set before this call.
    ExpandedWorkspace& build() {
        ExpandedWorkspaceContext ctx;
        // Returns a reference, not a copy: what the workspace writes lands in the fixture's own
        // settings, where a test can inspect it.
        ctx.settings = [this]() -> json& { return settings; };
        ctx.save_settings = [this] { ++saves; };
        ctx.accent = [] { return std::string("#8B6BFF"); };
        ctx.detected_game = [this] { return game; };
        ctx.display_name = [this] { return display_name; };
        ctx.screen_area = [this] { return area; };
        ctx.show_compact = [this] { ++compact_shows; };
        ctx.build_chat = [this](QWidget* content, int) {
            ++chat_builds;
            if (chat)
                chat(content);
        };
        ctx.activate_chat = [this] {
            if (activate)
                activate();
        };
        ctx.page_builders = builders;
        ctx.page_error_log = error_log;
        ctx.logo_source = [this] { return logo; };
        ctx.footprint_line = [this] { return footprint; };
        ws = std::make_unique<ExpandedWorkspace>(std::move(ctx));
        return *ws;
    }
};

// Each size is the area less 80 px, capped at 1200 x 760 and then centred. For 1920 x 1080 that
// gives 1200 x 760 at x = (1920 - 1200) / 2 = 360 and y = (1080 - 760) / 2 = 160.
TEST(ExpandedWorkspaceGeometry, OpensCentredWithinTheArea) {
    struct Case {
        QRect area;
        QRect expected;
    };
    const Case cases[] = {
        {{0, 0, 1280, 720}, {40, 40, 1200, 640}},
        {{0, 0, 1920, 1080}, {360, 160, 1200, 760}},
        // An area offset by a panel on the left keeps the window on it.
        {{100, 30, 1280, 720}, {140, 70, 1200, 640}},
        // Smaller than 1200 + 80 but above the smallest usable size: 80 px less, centred.
        {{0, 0, 800, 600}, {40, 40, 720, 520}},
        // Below the smallest usable size the minimum holds while the area allows it...
        {{0, 0, 700, 520}, {30, 20, 640, 480}},
        // ...and an area smaller than that minimum gets the whole area, never more.
        {{0, 0, 500, 400}, {0, 0, 500, 400}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(workspace_start_geometry(c.area), c.expected)
            << c.area.width() << "x" << c.area.height();
    // The free function is proven above; this checks that the window takes its geometry from it,
    // using the area the context supplies, before it is ever shown.
    WorkspaceFixture f;
    f.area = QRect(0, 0, 1280, 720);
    EXPECT_EQ(f.build().geometry(), QRect(40, 40, 1200, 640));
}

// The tray image's dark backdrop goes; the drawn mark stays, at 29 px in the top bar.
TEST(ExpandedWorkspaceLogo, DarkBackdropBecomesTransparent) {
    QImage tray(64, 64, QImage::Format_RGBA8888);
    tray.fill(QColor(10, 12, 20));
    // The mark fills pixels 16 to 47 of 64, which scale to roughly 7 to 22 of 29. Pixel 14
    // therefore lies well inside the mark, while 1 and 27 lie in the backdrop near opposite
    // corners.
    for (int y = 16; y < 48; ++y)
        for (int x = 16; x < 48; ++x)
            tray.setPixelColor(x, y, QColor(139, 107, 255));
    const QImage tile = logo_tile_image(tray, 29);
    ASSERT_EQ(tile.size(), QSize(29, 29));
    EXPECT_EQ(tile.pixelColor(1, 1).alpha(), 0);
    EXPECT_EQ(tile.pixelColor(27, 27).alpha(), 0);
    const QColor centre = tile.pixelColor(14, 14);
    EXPECT_EQ(centre.alpha(), 255);
    // A small tolerance on the colour, because resampling may round a channel; alpha at the centre
    // must still be exactly opaque.
    EXPECT_NEAR(centre.blue(), 255, 3);
    // A null source gives a null tile, so a missing logo is passed through instead of becoming an
    // empty 29 px square.
    EXPECT_TRUE(logo_tile_image(QImage(), 29).isNull());

    WorkspaceFixture f;
    f.logo = tray;
    ExpandedWorkspace& ws = f.build();
    const auto* logo = ws.findChild<QLabel*>("expanded_logo");
    EXPECT_EQ(logo->pixmap().size(), QSize(29, 29));
}

// Covers three different limits. A display name keeps 18 characters, or 17 plus an ellipsis when
// longer; the chip text is upper-cased and cut at 28 with no ellipsis; the watermark is cut at 16,
// which for "BALDUR'S GATE 3 ENHANCED" leaves a trailing space that is kept. An empty game and
// "General" both count as no game.
TEST(ExpandedWorkspaceText, CutRules) {
    struct Case {
        QString got;
        QString expected;
    };
    const QString ell(QChar(0x2026));
    const Case cases[] = {
        {workspace_display_name(""), "Player"},
        {workspace_display_name("ABCDEFGHIJKLMNOPQR"), "ABCDEFGHIJKLMNOPQR"},  // exactly 18
        {workspace_display_name("ABCDEFGHIJKLMNOPQRSTUVWXY"), "ABCDEFGHIJKLMNOPQ" + ell},
        // Characters, not bytes: 19 accented letters are cut too.
        {workspace_display_name("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
                                "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
                                "\xC3\xA9\xC3\xA9\xC3\xA9"),
         QString(17, QChar(0xE9)) + ell},
        {workspace_game_chip_text(""), "NO GAME SELECTED"},
        {workspace_game_chip_text("General"), "NO GAME SELECTED"},
        {workspace_game_chip_text("Elden Ring"), "ELDEN RING"},
        {workspace_game_chip_text("Warhammer 40,000: Space Marine 2"),
         "WARHAMMER 40,000: SPACE MARI"},
        {context_card_watermark("Baldur's Gate 3 Enhanced"), "BALDUR'S GATE 3 "},
        {context_card_game_name("Baldur's Gate 3 Enhanced"), "Baldur's Gate 3 Enhanced"},
        {context_card_watermark("General"), "CORVALE"},
        {context_card_game_name("General"), "No game selected"},
        {context_card_game_name(""), "No game selected"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected);

    // The card itself: watermark cut, name whole.
    WorkspaceFixture f;
    f.game = "Baldur's Gate 3 Enhanced";
    f.display_name = "ABCDEFGHIJKLMNOPQRSTUVWXY";
    ExpandedWorkspace& ws = f.build();
    EXPECT_EQ(ws.findChild<QLabel*>("expanded_display_name")->text(), "ABCDEFGHIJKLMNOPQ" + ell);
    EXPECT_EQ(ws.findChild<QLabel*>("expanded_avatar")->text(), "A");
    ws._toggle_expanded_context_popover();
    ASSERT_NE(ws.context_card(), nullptr);
    EXPECT_EQ(ws.context_card()->findChild<QLabel*>("context_watermark")->text(),
              "BALDUR'S GATE 3 ");
    EXPECT_EQ(ws.context_card()->findChild<QLabel*>("context_game_name")->text(),
              "Baldur's Gate 3 Enhanced");
    EXPECT_EQ(ws.context_card()->parentWidget(), ws.shell());
    EXPECT_EQ(ws.context_card()->value("Developer"), nullptr);  // a studio the table lacks
    // The same call closes an open card, and context_card() must report null straight away,
    // without an event loop pass.
    ws._toggle_expanded_context_popover();
    EXPECT_EQ(ws.context_card(), nullptr);
}

// The card shows the footprint line only when the text is not empty. Its position matters because
// the card's height is fixed: an extra line that did not fit would be squeezed or run past the
// bottom edge.
TEST(ContextCardTest, OwnUseLineInsideTheCardOnlyWithAReading) {
    WorkspaceFixture f;
    f.game = "Elden Ring";
    f.footprint = QString::fromUtf8("Corvale: 0.1 % CPU \u00b7 41 MB");
    ExpandedWorkspace& ws = f.build();
    ws._toggle_expanded_context_popover();
    ContextCard* card = ws.context_card();
    ASSERT_NE(card, nullptr);
    // The window is never shown here, so pending layout work is forced; otherwise the positions
    // and heights read below could be stale.
    card->layout()->activate();
    auto* line = card->findChild<QLabel*>("context_footprint");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), f.footprint);
    EXPECT_FALSE(line->isHidden());
    // Between the chat rows and the footer, within the card's fixed height.
    const QLabel* search = card->value("Web search");
    ASSERT_NE(search, nullptr);
    const QWidget* row = search->parentWidget();
    // The line and the row may have different parents, so both are mapped to card coordinates
    // first. The line's top must not be above the row's bottom edge.
    EXPECT_GE(line->mapTo(card, QPoint(0, 0)).y(), row->mapTo(card, QPoint(0, row->height())).y());
    EXPECT_LE(line->mapTo(card, QPoint(0, line->height())).y(), card->height());
    // A label squeezed below its size hint would clip its text even though it still lies inside
    // the card.
    EXPECT_GE(line->height(), line->sizeHint().height());
    card->set_footprint(QString());
    EXPECT_TRUE(line->isHidden());
}

// Each sequence of steps, and the page the final done (or toggle) lands on.
// The card in either host: placed from the host's right edge at the anchor, toggled by the same
// call, and its session values following the screen toggle.
TEST(ContextCardTest, PlacedInItsHostAndToggled) {
    struct Case {
        int host_width;
        int anchor_y;
        int x;
    };
    const Case cases[] = {
        {1194, 55, 1194 - CONTEXT_CARD_WIDTH - 18},  // the workspace shell
        {560, 52, 560 - CONTEXT_CARD_WIDTH - 18},    // the compact shell
        {300, 52, 12},                               // a host narrower than the card
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host_width);
        QWidget host;
        host.resize(c.host_width, 700);
        QPointer<ContextCard> card;
        toggle_context_card(card, &host, c.anchor_y, "VALORANT", true);
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->parentWidget(), &host);
        EXPECT_EQ(card->geometry(),
                  QRect(c.x, c.anchor_y, CONTEXT_CARD_WIDTH, CONTEXT_CARD_HEIGHT));
        EXPECT_EQ(card->value("Screen capture")->text(), "Included");
        ASSERT_NE(card->value("Developer"), nullptr);
        EXPECT_EQ(card->value("Developer")->text(), "Riot Games");
        // Updates the value in the open card; the label is looked up again, but the card itself is
        // not reopened.
        card->refresh_session(false);
        EXPECT_EQ(card->value("Screen capture")->text(), "Off");
        // With a card already open the call just closes it, so the different game name passed here
        // has no effect.
        toggle_context_card(card, &host, c.anchor_y, "Elden Ring", true);
        EXPECT_EQ(card, nullptr);
        // A null pointer alone could mean it was merely reset; this shows that the host no longer
        // has the card as a child.
        EXPECT_EQ(host.findChild<ContextCard*>(), nullptr);
    }
    // No host: nothing opens.
    QPointer<ContextCard> none;
    toggle_context_card(none, nullptr, 52, "", false);
    EXPECT_EQ(none, nullptr);
}

// Returning from an auxiliary view goes to the last real page, never to another auxiliary view. In
// the first case squad, settings, history, done lands on squad, not on settings. In the second,
// picking codex after the library replaces the page to return to, so the later done lands on codex
// and not on builds.
TEST(ExpandedWorkspaceAux, ReturnRules) {
    enum Step { Nav, Toggle, Done };
    struct Action {
        Step step;
        std::string page;
        // Read for Toggle steps only; Nav uses the page name and Done asks the workspace which
        // view is open.
        AuxView view = AuxView::settings;
    };
    struct Case {
        const char* name;
        std::vector<Action> actions;
        std::string lands_on;
    };
    const std::vector<Case> cases = {
        {"settings from squad, then history, history's done",
         {{Nav, "squad"},
          {Toggle, "", AuxView::settings},
          {Toggle, "", AuxView::history},
          {Done, ""}},
         "squad"},
        {"saved build and back to the library, then codex, settings, done",
         {{Nav, "builds"},
          {Toggle, "", AuxView::saved_build},
          {Done, ""},
          {Nav, "codex"},
          {Toggle, "", AuxView::settings},
          {Done, ""}},
         "codex"},
        {"the view's own toggle again returns, and a page pick leaves the view",
         {{Nav, "codex"},
          {Toggle, "", AuxView::bookmarks},
          {Toggle, "", AuxView::bookmarks},
          {Toggle, "", AuxView::history},
          {Nav, "builds"}},
         "builds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkspaceFixture f;
        ExpandedWorkspace& ws = f.build();
        std::optional<AuxView> last_view;
        for (const Action& a : c.actions) {
            if (a.step == Nav) {
                ws._switch_expanded_nav(a.page);
            } else if (a.step == Toggle) {
                ws.toggle_aux(a.view);
                last_view = a.view;
            } else {
                // The done action of the view on show is its own toggle.
                ASSERT_TRUE(ws.open_aux().has_value());
                ws.toggle_aux(*ws.open_aux());
            }
        }
        EXPECT_EQ(ws.current_page(), c.lands_on);
        EXPECT_FALSE(ws.open_aux().has_value());
        EXPECT_EQ(ws.aux_frame(), nullptr);
        ASSERT_NE(ws.cached_page(c.lands_on), nullptr);
        // Being the current page by name is not enough: the page must have been built and be
        // visible again after the view hid it.
        EXPECT_FALSE(ws.cached_page(c.lands_on)->isHidden());
    }
}

// The focus that sat in a page the player leaves stays in the content, never falling to the
// top bar's "Compact" (where Enter would leave the workspace).
TEST(ExpandedWorkspaceAux, FocusStaysInTheContent) {
    WorkspaceFixture f;
    // The Chat page owns the entry, so a guarded pointer is used; it turns null if the page is
    // deleted, and the activate hook then does nothing.
    QPointer<QLineEdit> entry;
    f.chat = [&](QWidget* content) { entry = new QLineEdit(content); };
    f.activate = [&] {
        if (entry)
            entry->setFocus(Qt::OtherFocusReason);
    };
    ExpandedWorkspace& ws = f.build();
    ws.show_workspace();
    ws.activateWindow();
    // Qt reports a focus widget only while one of the application's windows is active, so the
    // focus checks mean nothing until this has succeeded.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&ws));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == entry; }, 2000));

    ws.toggle_aux(AuxView::history);
    EXPECT_NE(QApplication::focusWidget(), ws.compact_button());
    // isAncestorOf() is false for the widget itself, so focus on the frame is accepted separately.
    // This also catches the case where nothing has focus, which the check against the Compact
    // button would let through.
    EXPECT_TRUE(ws.aux_frame()->isAncestorOf(QApplication::focusWidget()) ||
                QApplication::focusWidget() == ws.aux_frame());
    ws._switch_expanded_nav("codex");
    QWidget* codex = ws.cached_page("codex");
    EXPECT_TRUE(codex->isAncestorOf(QApplication::focusWidget()) ||
                QApplication::focusWidget() == codex);
    ws._switch_expanded_nav("ask");
    // Going back to the Chat page runs the activate hook, which puts focus into the same entry as
    // before; a rebuilt page would have created a new one.
    EXPECT_EQ(QApplication::focusWidget(), entry);
}

// Opening a view hides the current page without destroying it, so whatever the player had there
// survives. While a view is open no page button carries the selected fill, since no page is on
// show.
TEST(ExpandedWorkspaceAux, PagesSurviveAViewAndNoButtonLooksSelected) {
    WorkspaceFixture f;
    ExpandedWorkspace& ws = f.build();
    ws._switch_expanded_nav("squad");
    QWidget* squad = ws.cached_page("squad");
    ws.toggle_aux(AuxView::settings);
    ASSERT_NE(ws.aux_frame(), nullptr);
    EXPECT_TRUE(squad->isHidden());
    for (const std::string& key : expanded_page_keys())
        EXPECT_EQ(ws.nav_button(key)->fill(), QColor(Qt::transparent)) << key;
    ws.toggle_aux(AuxView::settings);
    // The same pointer, not merely a page with the same key, shows that squad was kept and not
    // rebuilt.
    EXPECT_EQ(ws.cached_page("squad"), squad);
    EXPECT_NE(ws.nav_button("squad")->fill(), QColor(Qt::transparent));
    EXPECT_EQ(f.chat_builds, 1);
}

// Walks one page through three visits: a first build that fails, a retry that succeeds, and a
// forced rebuild that fails. The builder was copied into the context but captures the flag and
// counter by reference, so changing them between visits alters what it does next.
TEST(ExpandedWorkspacePages, ErrorFrame) {
    testing::TempDir dir;
    WorkspaceFixture f;
    f.error_log = dir.path() / "expanded_page_error.log";
    bool fail = true;
    int builds = 0;
    f.builders["codex"] = [&](QWidget* content) -> std::function<void()> {
        ++builds;
        // The label is added before the throw on purpose, so a failing build leaves partial
        // content behind, and its number tells which build made it.
        new QLabel(QString("codex build %1").arg(builds), content);
        if (fail)
            throw std::runtime_error("codex store unreadable");
        return {};
    };
    ExpandedWorkspace& ws = f.build();

    // Never built: the message in the page's place, and the log block.
    ws._switch_expanded_nav("codex");
    EXPECT_EQ(ws.cached_page("codex"), nullptr);
    ASSERT_NE(ws.error_frame(), nullptr);
    EXPECT_EQ(ws.error_frame()->findChild<QLabel*>("expanded_error_text")->text(),
              "This page could not load. Check expanded_page_error.log.");
    EXPECT_TRUE(ws.cached_page("ask")->isHidden());
    std::ifstream in(f.error_log);
    std::stringstream log;
    log << in.rdbuf();
    // The log block is a header line ending in the page key, followed by the exception's own text
    // on the next line.
    EXPECT_NE(log.str().find(" page=codex ===\ncodex store unreadable"), std::string::npos)
        << log.str();
    // Searching backwards from position 0 can match only at the start, so this is a "starts with"
    // test: the block opens with a newline before its header.
    EXPECT_EQ(log.str().rfind("\n=== ", 0), 0u);

    // The next visit builds again; success clears the message.
    ws._switch_expanded_nav("ask");
    EXPECT_EQ(ws.error_frame(), nullptr);
    fail = false;
    ws._switch_expanded_nav("codex");
    // The failed attempt was not cached as a page, which is why an ordinary visit runs the builder
    // a second time.
    EXPECT_EQ(builds, 2);
    QWidget* good = ws.cached_page("codex");
    ASSERT_NE(good, nullptr);
    EXPECT_EQ(ws.error_frame(), nullptr);

    // A failing rebuild keeps the last good page on show.
    fail = true;
    // The second argument forces a build even though a good page is cached; without it the visit
    // would show that page and the builder would not run.
    ws._switch_expanded_nav("codex", true);
    EXPECT_EQ(builds, 3);
    EXPECT_EQ(ws.cached_page("codex"), good);
    EXPECT_FALSE(good->isHidden());
    EXPECT_EQ(ws.error_frame(), nullptr);
    bool kept_text = false;
    for (QLabel* l : good->findChildren<QLabel*>())
        kept_text = kept_text || l->text() == "codex build 2";
    EXPECT_TRUE(kept_text);
    // The half-built page of the failed rebuild is gone, not left behind the good one.
    for (QLabel* l : ws.findChildren<QLabel*>())
        EXPECT_NE(l->text(), "codex build 3");
}

// The header's lines each get their full height inside the fixed header; an empty kicker or
// subtitle takes no line (the auxiliary views' headings have only a title until they are built).
TEST(ExpandedWorkspacePages, ScaffoldLinesAreNotSqueezed) {
    WorkspaceFixture f;
    ExpandedWorkspace& ws = f.build();
    ws.show_workspace();
    struct Case {
        QString kicker;
        QString subtitle;
    };
    const Case cases[] = {{"Knowledge library", "Your living guide to every game you play."},
                          {"Knowledge library", ""},
                          {"", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE((c.kicker + "/" + c.subtitle).toStdString());
        auto* page = new QWidget(ws.content_area());
        ws._build_expanded_page_scaffold(page, c.kicker, "Settings", c.subtitle);
        // The page needs a real place in the shown window to get its true size, and it must be
        // shown explicitly because a child added to a visible parent stays hidden.
        ws.content_area()->layout()->addWidget(page);
        page->show();
        auto* header = page->findChild<QWidget*>("expanded_page_header");
        header->layout()->activate();
        auto* subtitle = page->findChild<QLabel*>("expanded_page_subtitle");
        EXPECT_EQ(subtitle->isVisibleTo(page), !c.subtitle.isEmpty());
        EXPECT_EQ(page->findChild<QLabel*>("expanded_page_kicker")->isVisibleTo(page),
                  !c.kicker.isEmpty());
        for (const char* name :
             {"expanded_page_kicker", "expanded_page_title", "expanded_page_subtitle"}) {
            auto* l = page->findChild<QLabel*>(name);
            // A hidden line takes no part in the layout, so its geometry says nothing and is
            // skipped.
            if (!l->isVisibleTo(page))
                continue;
            EXPECT_GE(l->height(), l->sizeHint().height()) << name;
            EXPECT_LE(l->geometry().bottom(), header->height()) << name;
        }
        // Deleted at once, so that the next case's page does not share the content area with this
        // one and get less height.
        delete page;
    }

    // The caller's own header content takes the place of the three lines.
    auto* page = new QWidget(ws.content_area());
    QWidget* built_into = nullptr;
    // Passing a header builder changes only the left side: the callback receives a widget inside
    // the header, the kicker label is not created, and the action button is still made. The
    // returned content widget lies outside the header, whose height is the 98 passed here.
    QWidget* content = ws._build_expanded_page_scaffold(
        page, "Squad management", "Raid night", "", "Back", [] {}, true, 98,
        [&](QWidget* left) {
            built_into = left;
            new QLabel("Raid night", left);
        });
    auto* header = page->findChild<QWidget*>("expanded_page_header");
    ASSERT_NE(built_into, nullptr);
    EXPECT_TRUE(header->isAncestorOf(built_into));
    EXPECT_FALSE(header->isAncestorOf(content));
    EXPECT_EQ(header->height(), 98);
    EXPECT_EQ(page->findChild<QLabel*>("expanded_page_kicker"), nullptr);
    EXPECT_NE(page->findChild<QWidget*>("expanded_page_action"), nullptr);
    delete page;
}

// The collapsed flag is honoured only when it is stored as a real boolean. The string "true", the
// number 1 and an array holding true all start expanded, so a damaged settings file cannot
// collapse the sidebar by accident.
TEST(ExpandedWorkspaceSidebar, CollapseSavedAndRestored) {
    struct Case {
        json stored;
        bool starts_collapsed;
    };
    const Case cases[] = {
        {json(), false},  // missing
        {true, true},
        {false, false},
        // Wrong types count as the default.
        {"true", false},
        {1, false},
        {json::array({true}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.dump());
        WorkspaceFixture f;
        // A null stands for a key that is absent, so nothing is written in that case.
        if (!c.stored.is_null())
            f.settings["expanded_sidebar_collapsed"] = c.stored;
        ExpandedWorkspace& ws = f.build();
        EXPECT_EQ(ws.sidebar_collapsed(), c.starts_collapsed);
        EXPECT_EQ(ws.findChild<QWidget*>("expanded_sidebar")->width(),
                  c.starts_collapsed ? COLLAPSED_SIDEBAR_WIDTH : EXPANDED_SIDEBAR_WIDTH);
        EXPECT_EQ(ws.nav_button("codex")->text().isEmpty(), c.starts_collapsed);
    }

    WorkspaceFixture f;
    ExpandedWorkspace& ws = f.build();
    const int open_ask = ws.ask_width();
    ws._toggle_expanded_sidebar();
    EXPECT_EQ(f.settings["expanded_sidebar_collapsed"], true);
    EXPECT_EQ(f.saves, 1);
    EXPECT_EQ(ws.findChild<QWidget*>("expanded_sidebar")->width(), COLLAPSED_SIDEBAR_WIDTH);
    // The width the sidebar gives up goes entirely to the Ask area, and expanding again must bring
    // back exactly the first width.
    EXPECT_EQ(ws.ask_width(), open_ask + EXPANDED_SIDEBAR_WIDTH - COLLAPSED_SIDEBAR_WIDTH);
    // The window is not shown in this test, so isVisible() would be false either way;
    // isVisibleTo() asks whether the label would appear if the window did.
    EXPECT_FALSE(ws.findChild<QWidget*>("expanded_display_name")->isVisibleTo(&ws));
    // A later run starts from what was saved.
    WorkspaceFixture again;
    // Copying the settings into a second fixture plays the part of a restart: the new window
    // shares nothing with the first but the stored values.
    again.settings = f.settings;
    EXPECT_TRUE(again.build().sidebar_collapsed());
    ws._toggle_expanded_sidebar();
    EXPECT_EQ(f.settings["expanded_sidebar_collapsed"], false);
    EXPECT_EQ(ws.ask_width(), open_ask);
}

// A double-click on the bar toggles between the full area and the earlier geometry, and leaving
// through Compact hides the window without destroying it.
TEST(ExpandedWorkspaceWindow, MaximiseTwiceRestoresAndCompactLeaves) {
    WorkspaceFixture f;
    f.area = QRect(0, 0, 1280, 720);
    ExpandedWorkspace& ws = f.build();
    ws.show_workspace();
    // Moves the window off its start position of 40, 40. Restoring must then bring back the
    // remembered geometry; recomputing the start geometry would fail the comparison.
    ws.move(70, 50);
    const QRect before = ws.geometry();
    QWidget* bar = ws.top_bar();
    QTest::mouseDClick(bar, Qt::LeftButton, {}, QPoint(400, 20));
    EXPECT_TRUE(ws.maximized());
    EXPECT_EQ(ws.geometry(), f.area);
    QTest::mouseDClick(bar, Qt::LeftButton, {}, QPoint(400, 20));
    EXPECT_FALSE(ws.maximized());
    EXPECT_EQ(ws.geometry(), before);

    // Two quick clicks on the game chip (a double-click) are two toggles of the card, and never
    // reach the top bar as a maximise.
    QWidget* chip = ws.findChild<QWidget*>("expanded_game_chip");
    QTest::mouseClick(chip, Qt::LeftButton);
    EXPECT_NE(ws.context_card(), nullptr);
    // Two toggles on an open card close it and open it again, so it must still be there. If the
    // second press were lost, the card would be gone here.
    QTest::mouseDClick(chip, Qt::LeftButton);
    EXPECT_NE(ws.context_card(), nullptr);
    EXPECT_FALSE(ws.maximized());
    EXPECT_EQ(ws.geometry(), before);
    QTest::mouseClick(chip, Qt::LeftButton);
    EXPECT_EQ(ws.context_card(), nullptr);

    // Compact hides the workspace and calls the host's show_compact once; opening the compact
    // window is left to the host.
    ws.compact_button()->click();
    EXPECT_TRUE(ws.isHidden());
    EXPECT_EQ(f.compact_shows, 1);
    // Shown again, never rebuilt: the Chat page is the one built at first.
    ws.show_workspace();
    EXPECT_FALSE(ws.isHidden());
    EXPECT_EQ(f.chat_builds, 1);
}

}  // namespace
}  // namespace corvale
