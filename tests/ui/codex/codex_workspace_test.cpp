// The Codex tab against a private development backend with scripted answers: the library, the
// new-Codex card, planning, the detail view, sharing, and the organising and growth tools.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include "../../support/store_writes.h"
#include "../../unit/services/client_fixture.h"
#include "core/app/dispatch.h"
#include "core/codex/codex_client.h"
#include "core/codex/codex_model.h"
#include "core/codex/codex_store.h"
#include "ui/codex/codex_workspace.h"
#include "ui/components/focused_widgets.h"
#include "ui/components/fonts.h"

namespace corvale::codex {
namespace {

using Script = nlohmann::json;
namespace fs = std::filesystem;

// Sets the written flag and stores one section with text, so the page counts as finished from the
// start. The category id is set only when one is given; otherwise the page keeps what new_page()
// put there.
json written_page(const std::string& title, const std::string& category = "") {
    json page = new_page(title, "lore", "", json::array({"Overview"}));
    page["written"] = true;
    page["sections"] = json::array({{{"heading", "Overview"}, {"paragraphs", {"Text."}}}});
    if (!category.empty())
        page["category_id"] = category;
    return page;
}

// Pages are appended in the order given, so a test can address them by index afterwards. Category
// ids on pages are not checked against the list, which lets a test store a page under an id that
// no category has.
json wiki_of(const std::string& game, const std::vector<json>& pages,
             const json& categories = json::array()) {
    json wiki = new_wiki(game);
    for (const json& page : pages)
        wiki["pages"].push_back(page);
    wiki["categories"] = categories;
    return wiki;
}

// A test stores wikis and queues scripted answers, calls open(), then finds widgets by object name
// and clicks them. The callbacks handed to the workspace lead back into the fixture, so toasts,
// the confirmation answer and the time are all under the test's control. Results are checked in
// the labels, in the stored wiki and in the backend's request log.
class CodexWorkspaceTest : public DevServerTest {
  protected:
    void SetUp() override {
        DevServerTest::SetUp();
        register_font_substitutes();
        host_ = new QWidget;
        host_->resize(720, 1400);
    }
    // The host pointer is null if a test has already deleted it, and deleting null does nothing.
    // Share dialogs are searched for among the top-level widgets, so they are removed even when
    // they do not belong to the host.
    void TearDown() override {
        delete host_.data();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "codex-share-dialog")
                delete w;
        // Background work gets up to 30 seconds to settle, so that it does not run on into the
        // next test.
        ASSERT_TRUE(QTest::qWaitFor([] { return workers_settled(); }, 30000));
    }
    fs::path codex() const { return dir_.path() / "codex"; }
    // Waits for the save to be written, so the workspace or a direct file read that follows sees
    // this wiki. A failed ASSERT leaves only this helper; the calling test carries on.
    void store(const json& wiki) {
        save_wiki(wiki, codex());
        ASSERT_TRUE(store_writer_idle());
    }
    static bool store_writer_idle() { return corvale::testing::saves_written(); }
    // A wiki that cannot be loaded comes back as a null json, on which value() throws. Tests that
    // expect no wiki therefore ask load_wiki() directly.
    json stored(const std::string& game) {
        const std::optional<json> wiki = load_wiki(game, codex());
        return wiki ? *wiki : json();
    }
    // Stored wikis and timeout_ms_ must be in place before this call. The clock and the
    // confirmation answer may change later, because their callbacks read the fixture's fields each
    // time they are called.
    CodexWorkspace* open(bool compact = true, std::string detected = "") {
        CodexWorkspaceContext c;
        c.codex_dir = codex();
        c.api = &ctx_;
        // Captured by value: the callback is kept by the workspace after this function's parameter
        // is gone.
        c.detected_game = [detected] { return detected; };
        c.show_toast = [this](const QString& text) { toasts_.push_back(text); };
        c.confirm = [this](const QString&, const QString&) { return confirm_answer_; };
        c.now_ms = [this] { return clock_ms_; };
        // Copied here, so changing timeout_ms_ after open() has no effect on this workspace.
        c.expansion_timeout_ms = timeout_ms_;
        ws_ = _build_codex_tab(host_, std::move(c), compact);
        host_->show();
        // EXPECT rather than ASSERT, because ASSERT can only be used in a function that returns
        // void.
        EXPECT_TRUE(wait_for("codex-library"));
        return ws_;
    }
    // Polls while the event loop runs, so queued results and repaints can arrive. A widget hidden
    // inside the host is passed over even if its name matches, and a time-out gives null, which is
    // why callers wrap the call in ASSERT_TRUE.
    QWidget* wait_for(const QString& name, int ms = 15000) {
        QWidget* found = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                // The search is repeated on every poll, since the widget may be created or
                // replaced while waiting.
                for (QWidget* w : host_->findChildren<QWidget*>(name))
                    if (w->isVisibleTo(host_)) {
                        found = w;
                        return true;
                    }
                return false;
            },
            ms);
        return found;
    }
    // Unlike wait_for() this neither waits nor looks at visibility: a hidden widget is found too,
    // and null means that none with this name and type exists at this moment.
    template <typename T = QPushButton>
    T* child(const QString& name) {
        return host_->findChild<T*>(name);
    }
    // Matching part of the text is what makes group headers easy to find: "Uncategorized" matches
    // "▸  Uncategorized    1" without the caller knowing the arrow or the count.
    QPushButton* button_with(const QString& name, const QString& text) {
        for (auto* b : host_->findChildren<QPushButton*>(name))
            if (b->text() == text || b->text().contains(text))
                return b;
        return nullptr;
    }
    // A missing label reads as empty text. Polling conditions can thus call this before the label
    // exists, but a comparison with "" does not prove that the label is there.
    QString label_text(const QString& name) {
        auto* l = child<QLabel>(name);
        return l ? l->text() : QString();
    }
    // Opens a game's detail and waits for its body.
    void detail(const std::string& game) {
        ws_->show_detail(game);
        // Loading ends in one of two ways: a wiki is shown, or the setup form appears because
        // there is none to show. Either one ends the wait.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return ws_->detail_wiki() || child<QWidget>("codex-setup"); }, 15000));
        clock_ms_ += 1000;  // past the header click guard
    }
    // Looks through all toasts collected so far, so one that came earlier satisfies it at once. A
    // test that repeats a scenario has to clear toasts_ between rounds.
    bool toasted(const QString& text, int ms = 20000) {
        return QTest::qWaitFor([&] { return toasts_.contains(text); }, ms);
    }
    // Queues one answer for one request, so a test calls this once per request it wants scripted,
    // before the request is sent. The answer travels as JSON text inside the JSON body, hence
    // dump(). With any status but 200 the answer is ignored and an error detail is sent; stall_ms
    // holds the reply back so that a test can act while the request is in flight.
    void reply(const json& answer, int stall_ms = 0, int status = 200) {
        Script body = status == 200
                          ? Script{{"answer", answer.dump()}, {"sources", Script::array()}}
                          : Script{{"detail", "Engine offline"}};
        ASSERT_TRUE(server().queue({{"method", "POST"},
                                    {"path", "/ai/ask"},
                                    {"stall_ms", stall_ms},
                                    {"status", status},
                                    {"body", body}}));
    }
    // The heading is repeated in the paragraph, so a test can search the stored page for that word
    // to prove that this very answer was saved.
    static json page_answer(const std::string& heading) {
        return {
            {"hatnote", "Sample."},
            {"sections", {{{"heading", heading}, {"paragraphs", {"Text of " + heading + "."}}}}}};
    }
    // A request without a mode is listed as an empty string instead of being dropped, so comparing
    // the whole list also catches unexpected requests.
    std::vector<std::string> asked_modes() {
        std::vector<std::string> modes;
        for (const nlohmann::json& entry : log("/ai/ask"))
            modes.push_back(entry["body"].value("mode", ""));
        return modes;
    }
    void ask(const QString& instruction) {
        auto* box = child<QPlainTextEdit>("codex-expand-text");
        ASSERT_NE(box, nullptr);
        box->setPlainText(instruction);
        child("codex-expand-ask")->click();
    }
    // The texts hold the arrow, the name and the page count, so one comparison checks order,
    // folding and counts together.
    QStringList group_headers() {
        QStringList out;
        for (auto* b : host_->findChildren<QPushButton*>("codex-group-header"))
            out << b->text();
        return out;
    }
    std::vector<std::string> titles(const json& wiki) { return all_titles(wiki); }

    // Becomes null by itself when the host is deleted, which lets a test replace the host and
    // TearDown() still delete whatever is left.
    QPointer<QWidget> host_;
    // Set by open(). A test that replaces the host must call open() again before using this
    // pointer.
    CodexWorkspace* ws_ = nullptr;
    QStringList toasts_;
    bool confirm_answer_ = true;
    // Milliseconds, moved only by the tests. Rules about elapsed time can be checked on both sides
    // of their limit without real waiting.
    long long clock_ms_ = 1000000;
    int timeout_ms_ = EXPANSION_WATCHDOG_MS;
};

TEST_F(CodexWorkspaceTest, EmptyLibraryShowsItsTextAndOnlyTheNewCodexCard) {
    open();
    EXPECT_EQ(label_text("codex-library-empty"), "No Codices yet - start one below.");
    EXPECT_TRUE(host_->findChildren<QWidget*>("codex-tile").isEmpty());
    EXPECT_NE(child<QWidget>("codex-new-card"), nullptr);
}

// Zelda is saved first yet Elden Ring is expected as the first tile, so the order does not come
// from the order of saving. Zelda supplies "1 of 2 pages written", as Link is written and Ganon is
// not; Elden Ring's one category checks the singular form.
TEST_F(CodexWorkspaceTest, LibraryTilesCountWrittenPagesInGameOrder) {
    store(wiki_of("Zelda", {written_page("Link"), new_page("Ganon")}));
    store(wiki_of("Elden Ring", {written_page("Margit")},
                  json::array({{{"id", "c1"}, {"name", "Bosses"}}})));
    open(false);
    const auto tiles = host_->findChildren<QWidget*>("codex-tile");
    ASSERT_EQ(tiles.size(), 2);
    EXPECT_EQ(tiles[0]->property("game").toString(), "Elden Ring");
    QStringList texts;
    for (auto* l : host_->findChildren<QLabel*>())
        texts << l->text();
    EXPECT_TRUE(texts.contains("1 of 2 pages written"));
    EXPECT_TRUE(texts.contains("1 category of guides, reference pages, and practical notes."));
    EXPECT_TRUE(texts.contains("Local game knowledge, ready when you are."));
}

// "Start": the entry's name, else the detected game's; with neither nothing happens.
TEST_F(CodexWorkspaceTest, StartTakesTheEntryElseTheDetectedGame) {
    struct Case {
        std::string entry, detected, opens;
    };
    // The second case shows that a typed name is trimmed and wins over the detected game. In the
    // last one both names are only blanks, which counts as having neither.
    for (const Case& c : std::vector<Case>{{"", "Hades", "Hades"},
                                           {"  Celeste ", "Hades", "Celeste"},
                                           {"", "", ""},
                                           {"  ", " ", ""}}) {
        // Each case starts from a new host and a new workspace, since a successful start leaves
        // the previous one in the detail view.
        delete host_.data();
        host_ = new QWidget;
        open(true, c.detected);
        child<FocusedEntry>("codex-game-entry")->setText(QString::fromStdString(c.entry));
        child("codex-start")->click();
        if (c.opens.empty()) {
            // There is no event to wait for when nothing should happen, so the loop runs briefly
            // to give a wrongly opened detail the chance to show.
            QTest::qWait(50);
            EXPECT_FALSE(ws_->in_detail()) << c.entry;
            continue;
        }
        ASSERT_TRUE(wait_for("codex-setup")) << c.entry;
        EXPECT_EQ(label_text("codex-status"), QString::fromStdString("Codex for: " + c.opens));
    }
}

TEST_F(CodexWorkspaceTest, ClickingLoreTwiceLeavesTheBalancedFocusForPlanning) {
    open();
    child("codex-focus-lore")->click();
    EXPECT_EQ(ws_->focus(), "lore");
    EXPECT_TRUE(child("codex-focus-lore")->property("selected").toBool());
    child("codex-focus-lore")->click();
    // The second click on the selected focus clears it, and a cleared focus is "both", not an
    // empty value.
    EXPECT_EQ(ws_->focus(), "both");
    EXPECT_FALSE(child("codex-focus-lore")->property("selected").toBool());
    reply({{"pages", {{{"title", "Stagger"}, {"headings", {"Basics"}}}}}});
    child<FocusedEntry>("codex-game-entry")->setText("Hollow Knight");
    child("codex-start")->click();
    ASSERT_TRUE(wait_for("codex-setup"));
    EXPECT_EQ(child<QComboBox>("codex-setup-focus")->currentText(), "Both");
    child("codex-build")->click();
    ASSERT_TRUE(wait_for("codex-reader-host"));
    // The planning call first; the reader then starts writing the first page.
    const json asked = log("/ai/ask");
    ASSERT_GE(asked.size(), 1u);
    EXPECT_EQ(asked[0]["body"]["mode"], "codex_plan");
    // Comparing with plan_question() for "both" shows that the focus left by the two clicks went
    // all the way from the card through the setup form into the request.
    EXPECT_EQ(asked[0]["body"]["question"], plan_question("Hollow Knight", "both", ""));
    EXPECT_EQ(titles(stored("Hollow Knight")), std::vector<std::string>{"Stagger"});
}

// The scripted 503 carries "Engine offline", which must reach the status line. After the failure
// the button has its first text back and is enabled, so the user can try again, and no wiki has
// been stored.
TEST_F(CodexWorkspaceTest, APlanningFailureLeavesNoWikiAndTheFormReady) {
    open();
    reply({}, 0, 503);
    ws_->show_detail("Hades");
    ASSERT_TRUE(wait_for("codex-setup"));
    child("codex-build")->click();
    // Read straight after the click with no event loop in between, so the button must change its
    // text within the click handler itself.
    EXPECT_EQ(child("codex-build")->text(), QString::fromUtf8("Planning…"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return label_text("codex-status").startsWith("Error: "); }, 15000));
    EXPECT_TRUE(label_text("codex-status").contains("Engine offline"));
    EXPECT_TRUE(child("codex-build")->isEnabled());
    EXPECT_EQ(child("codex-build")->text(), "Build my Codex");
    EXPECT_FALSE(load_wiki("Hades", codex()).has_value());
}

// Opens the detail by clicking the tile instead of through detail(), because that helper moves the
// clock past the very guard tested here.
TEST_F(CodexWorkspaceTest, AHeaderClickRightAfterTheTileIsIgnored) {
    store(wiki_of("Hades", {written_page("Zagreus", "c1")},
                  json::array({{{"id", "c1"}, {"name", "Heroes"}}})));
    open();
    // The tile's own release, then a header click before 0.75 s have passed.
    QWidget* tile = child<QWidget>("codex-tile");
    QTest::mousePress(tile, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(tile, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(wait_for("codex-group-header"));
    // 700 ms after the tile click is still inside the 750 ms guard, so the group stays folded and
    // keeps the "▸" arrow.
    clock_ms_ += 700;
    child("codex-group-header")->click();
    EXPECT_EQ(group_headers(), QStringList{QString::fromUtf8("▸  Heroes    1")});
    // Now 800 ms have passed in total, so the same click unfolds the group: the arrow turns to "▾"
    // and the page row exists.
    clock_ms_ += 100;
    child("codex-group-header")->click();
    EXPECT_EQ(group_headers(), QStringList{QString::fromUtf8("▾  Heroes    1")});
    EXPECT_NE(child<QWidget>("codex-page-row"), nullptr);
}

// A stored category keeps its header with a count of 0, while Uncategorized appears only when a
// page needs it. The page "Stray" names the category id "gone", which is not in the list, so it is
// counted there.
TEST_F(CodexWorkspaceTest, EmptyCategoriesShowZeroAndUncategorizedOnlyWhenUsed) {
    const json categories =
        json::array({{{"id", "c1"}, {"name", "Bosses"}}, {{"id", "c2"}, {"name", "Empty"}}});
    store(wiki_of("Hades", {written_page("Megaera", "c1")}, categories));
    open();
    detail("Hades");
    EXPECT_EQ(group_headers(), (QStringList{QString::fromUtf8("▸  Bosses    1"),
                                            QString::fromUtf8("▸  Empty    0")}));
    store(wiki_of("Hades", {written_page("Megaera", "c1"), written_page("Stray", "gone")},
                  categories));
    detail("Hades");
    EXPECT_EQ(group_headers().last(), QString::fromUtf8("▸  Uncategorized    1"));
}

// The dialog is a top-level widget, so wait_for(), which searches only inside the host, would not
// find it. The test polls the application's windows instead.
TEST_F(CodexWorkspaceTest, TheShareDialogOfAUserWithoutSquadsSaysSo) {
    store(wiki_of("Hades", {written_page("Zagreus")}));
    open();
    detail("Hades");
    child("codex-share")->click();
    QLabel* message = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == "codex-share-dialog")
                    message = w->findChild<QLabel*>("codex-share-message");
            return message != nullptr;
        },
        15000));
    EXPECT_EQ(message->text(), "You're not in a squad yet - create or join one first.");
}

// The first click is refused and must leave the detail open; the second is accepted. Switching
// confirm_answer_ is enough, as the callback reads it at each question.
TEST_F(CodexWorkspaceTest, DeleteAsksFirstAndRemovesTheStoredWiki) {
    store(wiki_of("Hades", {written_page("Zagreus")}));
    open();
    detail("Hades");
    confirm_answer_ = false;
    child("codex-delete")->click();
    QTest::qWait(50);
    EXPECT_TRUE(ws_->in_detail());
    confirm_answer_ = true;
    child("codex-delete")->click();
    ASSERT_TRUE(toasted("Hades Codex deleted."));
    ASSERT_TRUE(wait_for("codex-library-empty"));
    EXPECT_FALSE(load_wiki("Hades", codex()).has_value());
}

TEST_F(CodexWorkspaceTest, TheReaderOpensInPlaceAndGoesBackToTheDetail) {
    store(wiki_of("Hades", {written_page("Zagreus")}));
    open();
    detail("Hades");
    child("codex-open")->click();
    ASSERT_TRUE(wait_for("codex-reader-host"));
    // The detail is hidden while the reader is open, not destroyed: child() still finds it, and it
    // is shown again on the way back.
    EXPECT_FALSE(child<QWidget>("codex-detail")->isVisible());
    QPushButton* back = nullptr;
    for (auto* b : host_->findChildren<QPushButton*>())
        if (b->text() == QString::fromUtf8("←  Back to Codex overview"))
            back = b;
    ASSERT_NE(back, nullptr);
    back->click();
    // child() finds hidden widgets too, so this waits until the reader's host is really gone and
    // not merely out of sight.
    ASSERT_TRUE(QTest::qWaitFor([&] { return child<QWidget>("codex-reader-host") == nullptr; }));
    ASSERT_TRUE(wait_for("codex-detail"));
    EXPECT_EQ(ws_->reader(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Organising

TEST_F(CodexWorkspaceTest, AddStaysDisabledUntilAPageIsTickedAndMovingNoneToastsNothing) {
    const json categories = json::array({{{"id", "c1"}, {"name", "Bosses"}}});
    store(wiki_of("Hades", {written_page("Megaera"), written_page("Alecto")}, categories));
    open();
    detail("Hades");
    child("codex-manage")->click();
    // The tick boxes are waited for only after this group has been unfolded. The click is accepted
    // because detail() has moved the clock past the guard.
    button_with("codex-group-header", "Uncategorized")->click();
    ASSERT_TRUE(wait_for("codex-page-tick"));
    EXPECT_FALSE(child("codex-add-to-category")->isEnabled());
    auto* menu = child<QComboBox>("codex-target-menu");
    // setCurrentIndex() does not emit activated(), which Qt sends only for a choice made by the
    // user. The signal is emitted by hand to stand for that choice of "Bosses".
    menu->setCurrentIndex(1);
    emit menu->activated(1);
    auto ticks = host_->findChildren<QCheckBox*>("codex-page-tick");
    ASSERT_EQ(ticks.size(), 2);
    ticks[0]->setChecked(true);
    EXPECT_TRUE(child("codex-add-to-category")->isEnabled());
    ticks[0]->setChecked(false);
    EXPECT_FALSE(child("codex-add-to-category")->isEnabled());
    // This is Alecto, the second page stored, and the one that is deleted from the stored wiki
    // next.
    ticks[1]->setChecked(true);
    // The ticked page goes from the stored wiki behind the view: nothing moves.
    json changed = stored("Hades");
    ASSERT_TRUE(delete_page(changed, "alecto"));
    store(changed);
    child("codex-add-to-category")->click();
    // Settled workers mean the move has been tried, so an empty toast list is a result and not
    // just a check made too early.
    ASSERT_TRUE(QTest::qWaitFor([] { return workers_settled(); }, 15000));
    EXPECT_TRUE(toasts_.isEmpty());
    // A real move toasts and lands in the file.
    host_->findChildren<QCheckBox*>("codex-page-tick")[0]->setChecked(true);
    child("codex-add-to-category")->click();
    ASSERT_TRUE(toasted("Added 1 page to Bosses."));
    // With Alecto deleted, Megaera is the only page left, so index 0 is the page that was moved.
    EXPECT_EQ(stored("Hades")["pages"][0].value("category_id", ""), "c1");
}

TEST_F(CodexWorkspaceTest, NewPagesGoWhereThePlacementSaysOrAreRefused) {
    const json categories = json::array({{{"id", "c1"}, {"name", "Bosses"}}});
    store(wiki_of(
        "Hades",
        {written_page("Megaera", "c1"), written_page("Alecto", "c1"), written_page("Stray")},
        categories));
    open();
    detail("Hades");
    auto* place = child<QComboBox>("codex-placement-menu");
    QStringList options;
    for (int i = 0; i < place->count(); ++i)
        options << place->itemText(i);
    // The group starts come first, then one "After" entry per page in stored order. Index 2, used
    // below, is therefore "After: Megaera".
    EXPECT_EQ(options, (QStringList{"Start of Uncategorized", "Start of Bosses", "After: Megaera",
                                    "After: Alecto", "After: Stray"}));
    struct Case {
        QString title;
        int placement;
        QString error;
    };
    // The blank title and "megaera", which differs from a stored title only in case, are both
    // refused with a message. Only Tisiphone is added, which the title list after the loop
    // confirms.
    for (const Case& c :
         std::vector<Case>{{"Tisiphone", 2, ""},
                           {"  ", 0, "Enter a page name."},
                           {"megaera", 0, "That page already exists or its location changed."}}) {
        child<FocusedEntry>("codex-new-page-title")->setText(c.title);
        // The menu is looked up anew in each round, so the loop does not depend on the pointer
        // taken before the first page was added.
        child<QComboBox>("codex-placement-menu")->setCurrentIndex(c.placement);
        child("codex-new-page-add")->click();
        ASSERT_TRUE(QTest::qWaitFor([] { return workers_settled(); }, 15000));
        QTest::qWait(20);
        EXPECT_EQ(label_text("codex-new-page-error"), c.error) << c.title.toStdString();
    }
    const json wiki = stored("Hades");
    // Placed after Megaera, the new page sits before Alecto and takes over category c1. It is
    // stored unwritten: adding a page creates its place, not its text.
    EXPECT_EQ(titles(wiki), (std::vector<std::string>{"Megaera", "Tisiphone", "Alecto", "Stray"}));
    EXPECT_EQ(wiki["pages"][1].value("category_id", ""), "c1");
    EXPECT_FALSE(is_written(wiki["pages"][1]));
}

// ---------------------------------------------------------------------------------------------
// Expansion

TEST_F(CodexWorkspaceTest, AnInstructionRevisesTheEarliestNamedWrittenPageElsePlans) {
    struct Case {
        std::vector<json> pages;
        QString instruction;
        std::string mode;
        QString toast;
    };
    // The first case matches the title in lower case. In the second the named page is still
    // unwritten, so there is nothing to revise and a plan is asked for. In the third, "Ash" also
    // matches as the start of "Ashen", and the expected winner is Ash, the first page in the wiki.
    const std::vector<Case> cases = {
        {{written_page("Ashen Covenant")},
         "add more about ashen covenant",
         "codex_revise",
         "Ondrel expanded Ashen Covenant."},
        {{new_page("Ashen Covenant")},
         "add more about Ashen Covenant",
         "codex_plan",
         "Ondrel added 1 new Codex page."},
        {{written_page("Ash"), written_page("Ashen Covenant")},
         "tell me more on Ashen Covenant",
         "codex_revise",
         "Ondrel expanded Ash."},
    };
    for (const Case& c : cases) {
        delete host_.data();
        host_ = new QWidget;
        toasts_.clear();
        // asked_modes() is compared as a whole below, so requests of the previous case must not
        // remain in the log.
        ASSERT_TRUE(server().clear_request_log());
        store(wiki_of("Elden Ring", c.pages));
        if (c.mode == "codex_revise")
            reply(page_answer("Deeper"));
        else
            reply({{"pages", {{{"title", "The Covenant Oath"}}}}});
        open();
        detail("Elden Ring");
        ask(c.instruction);
        ASSERT_TRUE(toasted(c.toast))
            << c.instruction.toStdString() << " " << toasts_.join("|").toStdString();
        EXPECT_EQ(asked_modes(), std::vector<std::string>{c.mode});
        const json wiki = stored("Elden Ring");
        if (c.mode == "codex_revise") {
            const json& revised = wiki["pages"][0];
            EXPECT_NE(revised.dump().find("Deeper"), std::string::npos);
        } else {
            EXPECT_EQ(titles(wiki).back(), "The Covenant Oath");
        }
    }
}

// Of the three operators Mute already has a page, so two are added. Their content comes from the
// roster alone, and the request log stays empty. "ATTACK" becomes "Attack operator", an empty side
// gives plain "Operator", and " Ash " is trimmed.
TEST_F(CodexWorkspaceTest, TheOperatorRosterAddsMissingPagesOrSaysAllExist) {
    const std::string game = "Rainbow Six Siege";
    {
        // The stream lives in its own block, so the roster is flushed and closed before the
        // workspace asks for it.
        std::ofstream roster(server().data_dir() / "codex_topics.json");
        roster << Script{{game,
                          {{"operators",
                            {{"source", "Test roster"},
                             {"items",
                              {{{"title", "Sledge"}, {"side", "ATTACK"}},
                               {{"title", "Mute"}, {"side", "defense"}},
                               {{"title", " Ash "}, {"side", ""}}}}}}}}}
                      .dump();
    }
    store(wiki_of(game, {written_page("Mute")}));
    open();
    detail(game);
    ask("add every operator page");
    ASSERT_TRUE(toasted("Ondrel added 2 new Codex pages."));
    json wiki = stored(game);
    EXPECT_EQ(titles(wiki), (std::vector<std::string>{"Mute", "Sledge", "Ash"}));
    const json& sledge = wiki["pages"][1];
    EXPECT_EQ(sledge["kind"], "reference");
    EXPECT_EQ(sledge["hatnote"], "Attack operator in Rainbow Six Siege.");
    EXPECT_EQ(wiki["pages"][2]["hatnote"], "Operator in Rainbow Six Siege.");
    std::vector<std::string> headings;
    for (const json& s : sledge["sections"])
        headings.push_back(s["heading"]);
    EXPECT_EQ(headings,
              (std::vector<std::string>{"Overview", "Unique gadget", "Loadout", "Strategy"}));
    EXPECT_EQ(sledge["validation"]["sources"], json::array({"Test roster"}));
    EXPECT_TRUE(log("/ai/ask").empty());
    // Again: every operator is there now.
    ASSERT_TRUE(wait_for("codex-expand-ask"));
    ask("add all operator pages");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return label_text("codex-expand-status") == "Every operator already has a Codex page.";
        },
        15000));
}

TEST_F(CodexWorkspaceTest, AnExpansionPastItsTimeOutSaysSoAndItsLateResultChangesNothing) {
    // Set before open(), which copies it. The answer is stalled for 2500 ms, so the 300 ms limit
    // runs out long before it arrives.
    timeout_ms_ = 300;
    store(wiki_of("Hades", {written_page("Zagreus")}));
    reply({{"pages", {{{"title", "Late Page"}}}}}, 2500);
    open();
    detail("Hades");
    ask("plan the boons");
    EXPECT_EQ(child("codex-expand-ask")->text(), QString::fromUtf8("Working…"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return label_text("codex-expand-status") == "That request timed out. Please try again.";
        },
        10000));
    EXPECT_TRUE(child("codex-expand-ask")->isEnabled());
    EXPECT_EQ(child("codex-expand-ask")->text(), "Ask Ondrel");
    // The late answer comes in during this wait. Without it the checks below would pass simply
    // because nothing had arrived yet.
    ASSERT_TRUE(QTest::qWaitFor([] { return workers_settled(); }, 20000));
    EXPECT_EQ(log("/ai/ask").size(), 1u);
    EXPECT_EQ(titles(stored("Hades")), std::vector<std::string>{"Zagreus"});
    EXPECT_TRUE(toasts_.isEmpty());
}

// Blanks count as no instruction. The message must be there as soon as the click returns, and no
// request is sent.
TEST_F(CodexWorkspaceTest, AnEmptyInstructionAsksForOne) {
    store(wiki_of("Hades", {written_page("Zagreus")}));
    open();
    detail("Hades");
    ask("   ");
    EXPECT_EQ(label_text("codex-expand-status"), "Tell Ondrel what you want added.");
    EXPECT_TRUE(log("/ai/ask").empty());
}

// ---------------------------------------------------------------------------------------------
// Population

TEST_F(CodexWorkspaceTest, PopulationWithNothingUnwrittenSaysSo) {
    store(wiki_of("Hades", {written_page("Zagreus")}));
    open();
    detail("Hades");
    EXPECT_EQ(label_text("codex-population-status"), "0 unfinished pages");
    child("codex-population-button")->click();
    EXPECT_EQ(label_text("codex-population-status"), "Every page already has content.");
    EXPECT_FALSE(ws_->population_running());
}

// The first page is stalled for 1500 ms so that Stop is clicked while its request is in flight.
// That page is still saved and no second request follows, which leaves 3 - 1 = 2 unfinished pages.
TEST_F(CodexWorkspaceTest, StoppingLetsTheCurrentPageFinishAndBeSaved) {
    store(wiki_of("Hades", {new_page("Zagreus"), new_page("Nyx"), new_page("Hypnos")}));
    reply(page_answer("Prince"), 1500);
    open();
    detail("Hades");
    EXPECT_EQ(label_text("codex-population-status"), "3 unfinished pages");
    child("codex-population-button")->click();
    EXPECT_EQ(label_text("codex-population-status"), "0 of 3 completed");
    EXPECT_EQ(child("codex-population-button")->text(), "Stop after current page");
    // Stopping before the request is out would test a different path, so the test first waits for
    // the backend to log it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log("/ai/ask").size() >= 1; }, 10000));
    child("codex-population-button")->click();
    EXPECT_EQ(child("codex-population-button")->text(), QString::fromUtf8("Stopping…"));
    EXPECT_FALSE(child("codex-population-button")->isEnabled());
    EXPECT_EQ(label_text("codex-population-status"),
              QString::fromUtf8("Stopping after the current page…"));
    ASSERT_TRUE(toasted("Page population stopped."));
    const json wiki = stored("Hades");
    EXPECT_TRUE(is_written(wiki["pages"][0]));
    EXPECT_FALSE(is_written(wiki["pages"][1]));
    EXPECT_EQ(log("/ai/ask").size(), 1u);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return label_text("codex-population-status") == "2 unfinished pages"; }, 10000));
}

// The wiki is deleted while the first page's answer is stalled. The answer that then arrives must
// not bring the file back, which the last check confirms.
TEST_F(CodexWorkspaceTest, AWikiDeletedDuringARunStopsItWithItsToast) {
    store(wiki_of("Hades", {new_page("Zagreus"), new_page("Nyx")}));
    reply(page_answer("Prince"), 1200);
    open();
    detail("Hades");
    child("codex-population-button")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return log("/ai/ask").size() >= 1; }, 10000));
    ASSERT_TRUE(delete_wiki("Hades", codex()));
    ASSERT_TRUE(toasted("Page population stopped: The Codex is no longer available."));
    EXPECT_FALSE(load_wiki("Hades", codex()).has_value());
}

// Nyx is already written, so the run counts two pages, not three, and needs two answers. The 400
// ms stall on each leaves time to observe "1 of 2 completed" between them.
TEST_F(CodexWorkspaceTest, ARunWritesEveryPageAndReportsProgress) {
    store(wiki_of("Hades", {new_page("Zagreus"), written_page("Nyx"), new_page("Hypnos")}));
    reply(page_answer("Prince"), 400);
    reply(page_answer("Sleep"), 400);
    open();
    detail("Hades");
    child("codex-population-button")->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return label_text("codex-population-status") == "1 of 2 completed"; }, 10000));
    ASSERT_TRUE(toasted("All unfinished Codex pages are populated."));
    const json wiki = stored("Hades");
    for (const json& page : wiki["pages"])
        EXPECT_TRUE(is_written(page)) << page["title"];
}

// A population run and a reader edit of the same wiki at the same time: the file keeps both.
TEST_F(CodexWorkspaceTest, ConcurrentPopulationAndReaderEditKeepBothChanges) {
    store(wiki_of("Hades", {new_page("Zagreus"), new_page("Nyx"), written_page("Hypnos")}));
    // Two answers serve the unwritten pages and one the revision. They are identical because the
    // run and the reader send requests independently, so which of them gets which answer is not
    // fixed.
    for (int i = 0; i < 3; ++i)
        reply(page_answer("Deeper"), 600);
    // The reader holds the wiki as it was before the run.
    ReaderOptions options;
    options.context.codex_dir = codex();
    options.context.api = &ctx_;
    // Takes its copy of the wiki before the run starts. If its save simply replaced the file with
    // that copy, the pages written by the run would be lost. It has no parent, so the test deletes
    // it itself.
    auto* reader = new ReaderWindow(nullptr, stored("Hades"), std::move(options));
    open();
    detail("Hades");
    child("codex-population-button")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return log("/ai/ask").size() >= 1; }, 10000));
    reader->start_revision("hypnos", "more about sleep");
    ASSERT_TRUE(toasted("All unfinished Codex pages are populated.", 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader->pages_being_revised().empty(); }, 30000));
    // Both the run and the revision must be over before the reader is deleted and the file is
    // read, otherwise the file could still change.
    ASSERT_TRUE(QTest::qWaitFor([] { return workers_settled(); }, 30000));
    delete reader;
    ASSERT_TRUE(corvale::testing::saves_written());
    // Read back from the file itself.
    std::ifstream in(wiki_path("Hades", codex()));
    const json wiki = json::parse(in);
    EXPECT_TRUE(is_written(wiki["pages"][0]));
    EXPECT_TRUE(is_written(wiki["pages"][1]));
    EXPECT_NE(wiki["pages"][2].dump().find("Deeper"), std::string::npos);
    EXPECT_EQ(titles(wiki), (std::vector<std::string>{"Zagreus", "Nyx", "Hypnos"}));
}

// ---------------------------------------------------------------------------------------------
// Bad input

std::vector<std::string> files_in(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(folder, ec))
        names.push_back(fs::relative(entry.path(), folder).generic_string());
    std::sort(names.begin(), names.end());
    return names;
}

// Hostile game names end in one plain file inside the codex folder, or in a clear refusal.
TEST_F(CodexWorkspaceTest, HostileGameNamesStayInsideTheCodexFolder) {
    struct Case {
        std::string name, file;  // no file: refused on the card
    };
    const std::string long_name(300, 'x');
    // Path separators turn into dashes, and names reserved for devices on Windows, such as CON,
    // get a suffix. A trailing "*" marks an expected name of which only the part before it is
    // compared.
    const std::vector<Case> cases = {
        {"../../etc/passwd", "etc-passwd.json"},
        {"a/b\\c", "a-b-c.json"},
        {"..", ""},
        {"CON", "con-codex.json"},
        {"nul", "nul-codex.json"},
        {"\xF0\x9F\x8E\xAE\xF0\x9F\x90\x89", ""},
        {long_name, std::string(103, 'x') + "-*"},
    };
    for (const Case& c : cases) {
        delete host_.data();
        host_ = new QWidget;
        // Starting without the folder makes the file count below exact: what is found was created
        // by this round.
        fs::remove_all(dir_.path() / "codex");
        reply({{"pages", {{{"title", "First Page"}}}}});
        open();
        child<FocusedEntry>("codex-game-entry")->setText(QString::fromStdString(c.name));
        child("codex-start")->click();
        if (c.file.empty()) {
            EXPECT_EQ(label_text("codex-card-error"), "Use letters or digits in the game name.");
            EXPECT_FALSE(ws_->in_detail());
            continue;
        }
        ASSERT_TRUE(wait_for("codex-build")) << c.name;
        child("codex-build")->click();
        ASSERT_TRUE(wait_for("codex-reader-host")) << c.name;
        // The reader may still be writing the first page after it opens, so the folder is listed
        // only when work and saves are finished.
        ASSERT_TRUE(QTest::qWaitFor([] { return workers_settled(); }, 20000));
        ASSERT_TRUE(corvale::testing::saves_written());
        const std::vector<std::string> files = files_in(dir_.path());
        ASSERT_EQ(files.size(), 2u) << c.name;  // the folder and its one file
        EXPECT_EQ(files[0], "codex");
        // Drops the six characters of "codex/" and leaves the bare file name.
        const std::string file = files[1].substr(6);
        if (c.file.back() == '*')
            EXPECT_EQ(file.substr(0, c.file.size() - 1), c.file.substr(0, c.file.size() - 1));
        else
            EXPECT_EQ(file, c.file) << c.name;
        EXPECT_LE(file.size(), 130u);
        // The file name is altered but the document keeps the name as typed, so the wiki can still
        // be loaded and deleted under it.
        EXPECT_EQ(stored(c.name).value("game", ""), c.name);
        ASSERT_TRUE(delete_wiki(c.name, codex()));
    }
}

// Damaged stores: the library lists what it can, the detail says what is wrong in its status
// line, and nothing overwrites what was there.
TEST_F(CodexWorkspaceTest, DamagedStoresGiveAStatusLineAndAreNotOverwritten) {
    fs::create_directories(codex());
    store(wiki_of("Zelda", {written_page("Link")}));
    { std::ofstream(codex() / "hades.json") << "this is not JSON {"; }
    fs::create_directories(codex() / "celeste.json");
    { std::ofstream(codex() / "doom.json") << wiki_of("Quake", {written_page("Ranger")}).dump(); }
    open();
    const auto tiles = host_->findChildren<QWidget*>("codex-tile");
    ASSERT_EQ(tiles.size(), 1);
    EXPECT_EQ(tiles[0]->property("game").toString(), "Zelda");
    struct Case {
        std::string game;
        QString status;
    };
    for (const Case& c : std::vector<Case>{
             {"Hades", "Error: This game's Codex file could not be read; it was set aside."},
             {"Celeste", "Error: A folder named celeste.json stands where this Codex is kept."},
             {"Doom",
              "Error: This game's Codex file holds the Codex of \"Quake\"; it was left "
              "as it is."}}) {
        ws_->show_detail(c.game);
        // Polls for the exact text, since the status line may still show the previous game when
        // the next one is asked for.
        ASSERT_TRUE(QTest::qWaitFor([&] { return label_text("codex-status") == c.status; }, 15000))
            << label_text("codex-status").toStdString();
        EXPECT_TRUE(wait_for("codex-setup"));
    }
    // Building over the misfiled document leaves it, and Quake's own file is never written.
    reply({{"pages", {{{"title", "Imp"}}}}});
    // Doom was the last game in the loop, so this builds over doom.json, the file that holds
    // Quake.
    child("codex-build")->click();
    ASSERT_TRUE(QTest::qWaitFor([] { return workers_settled(); }, 20000));
    ASSERT_TRUE(corvale::testing::saves_written());
    EXPECT_FALSE(fs::exists(codex() / "quake.json"));
    std::ifstream misfiled(codex() / "doom.json");
    EXPECT_EQ(json::parse(misfiled)["game"], "Quake");
    EXPECT_TRUE(fs::is_directory(codex() / "celeste.json"));
}

// One paragraph of 50 MiB makes the file large while the wiki keeps a single page, so what is
// tested is size and not the number of widgets.
TEST_F(CodexWorkspaceTest, AFiftyMegabyteWikiOpensInTheLibraryAndDetail) {
    json wiki = wiki_of("Hades", {written_page("Zagreus")});
    wiki["pages"][0]["sections"][0]["paragraphs"] = json::array({std::string(50u << 20, 'a')});
    store(wiki);
    // 50u << 20 is 52,428,800 bytes, the length of the paragraph alone. The file must be larger,
    // as the JSON around it comes on top; this proves that the text was stored in full.
    ASSERT_GT(fs::file_size(wiki_path("Hades", codex())), 50u << 20);
    open();
    // open() waits only for the library itself, so the tile gets its own, longer limit for reading
    // the large file.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !host_->findChildren<QWidget*>("codex-tile").isEmpty(); }, 30000));
    ws_->show_detail("Hades");
    ASSERT_TRUE(QTest::qWaitFor([&] { return ws_->detail_wiki() != nullptr; }, 30000));
    EXPECT_EQ(label_text("codex-status"), "Codex for: Hades");
    EXPECT_EQ(group_headers(), QStringList{QString::fromUtf8("▸  Uncategorized    1")});
}

}  // namespace
}  // namespace corvale::codex
