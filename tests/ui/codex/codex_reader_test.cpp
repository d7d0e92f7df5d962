// The reader's page view, sidebar, skins, narration controls and user sections, offscreen.
#include "ui/codex/codex_reader.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "../../support/temp_dir.h"
#include "../../support/wheel.h"
#include "core/app/dispatch.h"
#include "core/codex/codex_store.h"
#include "core/services/auth_session.h"
#include "reader_fixture.h"
#include "ui/components/fonts.h"

namespace corvale::codex {
namespace {

using test::anchor_for;
using test::click_span;
using test::fixture_wiki;
using test::format_of;

const QString WRITING_NOW = QString::fromUtf8("Not written yet — writing now…");

// Opens a reader window on a temporary store and acts on it as a user would, through rendered
// text, sidebar labels and dialog buttons. Results are read from the window's wiki, from the
// snapshots that on_change adds to changes_, and from the stored file. The backend is unreachable,
// so a page write started by a test brings no page text. Sidebar widgets are looked up again after
// a click because the sidebar may have been rebuilt. Teardown deletes the window and leftover
// dialogs, then lets the workers end.
class ReaderTest : public ::testing::Test {
  protected:
    void SetUp() override { register_font_substitutes(); }
    void TearDown() override {
        // A test that deletes the window itself must set reader_ to null, since this is a plain
        // pointer; deleting null does nothing.
        delete reader_;
        // Dialogs are found by object name among the top-level widgets, so one left open by a
        // failed test could be mistaken for the next test's own.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(w) != nullptr)
                delete w;
        // Background writes against the unreachable backend end before the next test.
        ASSERT_TRUE(QTest::qWaitFor([] { return workers_settled(); }, 10000));
    }

    // Directory, API context and on_change are overwritten whatever the caller passed; speech is
    // filled from speech_ when the caller left it unset, so speech_ must be assigned before this
    // call.
    ReaderWindow* open(json wiki, ReaderOptions options = {}) {
        options.context.codex_dir = dir_.path();
        options.context.api = &api_;
        if (!options.context.speech)
            options.context.speech = speech_;
        options.on_change = [this](const json& w) { changes_.push_back(w); };
        reader_ = new ReaderWindow(nullptr, std::move(wiki), std::move(options));
        reader_->show();
        return reader_;
    }
    QString text() const { return reader_->view()->toPlainText(); }
    std::string current() const {
        const json* page = reader_->current_page();
        return page == nullptr ? "" : page_slug(*page);
    }
    // Searches the sidebar as it stands now. A rebuild may replace the widgets, so results should
    // not be kept across a click that changes the sidebar.
    template <typename T = QLabel>
    std::vector<T*> sidebar_items(const QString& name) const {
        std::vector<T*> out;
        for (T* w : reader_->sidebar()->findChildren<T*>(name))
            out.push_back(w);
        return out;
    }
    QPushButton* button(const QString& text) const {
        for (QPushButton* b : reader_->sidebar()->findChildren<QPushButton*>())
            if (b->text() == text)
                return b;
        return nullptr;
    }
    // Skips hidden dialogs, so a closed one with the same name is passed over. The first visible
    // match decides: if it lacks the named child, the result is null and no other dialog is tried.
    template <typename T>
    T* in_dialog(const char* dialog, const char* child = nullptr) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == dialog && w->isVisible())
                return child == nullptr ? qobject_cast<T*>(w) : w->findChild<T*>(child);
        return nullptr;
    }
    static QPushButton* dialog_button(QWidget* dialog, const QString& text) {
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == text)
                return b;
        return nullptr;
    }

    // Declaration order matters: session_ builds its path from dir_ and api_ keeps a pointer to
    // session_, so both must come after what they use.
    testing::TempDir dir_;
    AuthSession session_{dir_.path() / "auth" / "auth_token.json"};
    ApiContext api_{"http://127.0.0.1:9", &session_};
    SpeechOutput* speech_ = nullptr;
    ReaderWindow* reader_ = nullptr;
    std::vector<json> changes_;
};

// Godrick has no text yet but does have a page, so its link is coloured as found; Morgott has no
// page at all. Following a resolved link adds no page and saves nothing.
TEST_F(ReaderTest, LinksResolveIgnoringCaseAndSpacingAndMissingOnesAreCoral) {
    open(fixture_wiki());
    struct Case {
        const char* shown;
        const char* colour;
    } cases[] = {{"stormveil   CASTLE", "#8fa8ff"}, {"Godrick", "#8fa8ff"}, {"Morgott", "#e8926b"}};
    for (const Case& c : cases) {
        const QTextCharFormat f = format_of(reader_->view(), c.shown);
        EXPECT_EQ(f.foreground().color().name(), c.colour) << c.shown;
        EXPECT_TRUE(f.fontUnderline()) << c.shown;
        EXPECT_FALSE(anchor_for(reader_->view(), c.shown).isEmpty()) << c.shown;
    }
    ASSERT_TRUE(click_span(reader_->view(), "stormveil   CASTLE"));
    EXPECT_EQ(current(), "stormveil-castle");
    EXPECT_EQ(reader_->wiki()["pages"].size(), 3u);
    EXPECT_TRUE(changes_.empty());
}

TEST_F(ReaderTest, CoralClickAddsAnUncategorisedPageSavesAndStartsWriting) {
    json wiki = fixture_wiki();
    // The category exists to show that the new page is not placed in it.
    ASSERT_TRUE(add_category(wiki, "Bosses"));
    open(wiki);
    ASSERT_TRUE(click_span(reader_->view(), "Morgott"));
    const json& pages = reader_->wiki()["pages"];
    ASSERT_EQ(pages.size(), 4u);
    EXPECT_EQ(pages.back()["title"], "Morgott");
    // Missing key, null and empty string all mean no category. The contains() test must come
    // first, because indexing a const object with a missing key is undefined.
    EXPECT_TRUE(!pages.back().contains("category_id") || pages.back()["category_id"].is_null() ||
                pages.back()["category_id"] == "");
    EXPECT_EQ(current(), "morgott");
    EXPECT_TRUE(text().contains(WRITING_NOW));
    ASSERT_EQ(changes_.size(), 1u);
    const std::optional<json> stored = load_wiki("Elden Ring", dir_.path());
    ASSERT_TRUE(stored);
    EXPECT_NE(find_page(*stored, "Morgott"), nullptr);
}

TEST_F(ReaderTest, ContentsOnlyForPagesWithSeveralSections) {
    open(fixture_wiki());
    EXPECT_TRUE(text().contains("Contents"));
    EXPECT_FALSE(anchor_for(reader_->view(), "Tactics").isEmpty());
    reader_->show_page("stormveil-castle");
    EXPECT_FALSE(text().contains("Contents"));
    EXPECT_TRUE(text().contains("Gate"));
}

TEST_F(ReaderTest, CitationNeededOnlyAfterUngroundedGeneratedSections) {
    open(fixture_wiki());
    const QString t = text();
    // One marker, placed after the Tactics text and before the user's section, means Overview and
    // the user's own section carry none.
    EXPECT_EQ(t.count("[citation needed]"), 1);
    const qsizetype at = t.indexOf("[citation needed]");
    EXPECT_GT(at, t.indexOf("Dodge late."));
    EXPECT_LT(at, t.indexOf("YOUR SECTION"));
}

TEST_F(ReaderTest, CitationsAreSuperscriptsEvenBeyondTheRefs) {
    json wiki = fixture_wiki();
    wiki["pages"][1]["sections"][0]["paragraphs"] = {"A long climb.[2]"};
    open(wiki);
    // Number 1 has a matching reference and 7 lies beyond the list; both are raised and clickable,
    // and the brackets are dropped.
    for (const char* number : {"1", "7"}) {
        const QTextCharFormat f = format_of(reader_->view(), number);
        EXPECT_EQ(f.verticalAlignment(), QTextCharFormat::AlignSuperScript) << number;
        EXPECT_FALSE(f.anchorHref().isEmpty()) << number;
    }
    EXPECT_FALSE(text().contains("[7]"));
    ASSERT_TRUE(click_span(reader_->view(), "7"));  // scrolls to the References, no crash
    EXPECT_EQ(current(), "margit");
    reader_->show_page("stormveil-castle");  // no refs: the number is not clickable
    EXPECT_EQ(format_of(reader_->view(), "2").verticalAlignment(),
              QTextCharFormat::AlignSuperScript);
    EXPECT_TRUE(anchor_for(reader_->view(), "2").isEmpty());
}

TEST_F(ReaderTest, ReferenceUrlsOpenOnlyForHttp) {
    std::vector<QUrl> opened;
    ReaderOptions options;
    options.context.open_url = [&](const QUrl& url) { opened.push_back(url); };
    open(fixture_wiki(), options);
    EXPECT_TRUE(text().contains("javascript:alert(1)"));
    EXPECT_TRUE(anchor_for(reader_->view(), "javascript:alert(1)").isEmpty());
    ASSERT_TRUE(click_span(reader_->view(), "https://w/m"));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toString(), "https://w/m");
    // The signal is emitted by hand, with no click behind it. The count stays at one: neither an
    // outside address nor an unknown reader target reaches open_url.
    emit reader_->view()->anchorClicked(QUrl("https://evil.example/"));  // never followed
    emit reader_->view()->anchorClicked(QUrl("corvale-reader:999"));
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(ReaderTest, PaperSkinKeepsTheAccent) {
    ReaderOptions options;
    options.accent = "#33CC99";
    open(fixture_wiki(), options);
    const QString kicker = QString::fromUtf8("E L D E N   R I N G     ·     G U I D E");
    ASSERT_TRUE(text().startsWith(kicker)) << text().left(60).toStdString();
    struct Case {
        const char* skin;
        const char* body;
    } cases[] = {{"paper", "#2a2620"}, {"ink", "#edeaf6"}};
    // The window opens in ink, so the first toggle gives paper and the second returns to ink. The
    // body colour changes with the skin while the kicker keeps the accent, compared in lower case
    // because QColor::name() writes it so.
    for (const Case& c : cases) {
        reader_->toggle_skin();
        EXPECT_EQ(reader_->skin_name(), c.skin);
        EXPECT_EQ(format_of(reader_->view(), "Short.").foreground().color().name(), c.body);
        EXPECT_EQ(format_of(reader_->view(), kicker).foreground().color().name(), "#33cc99");
        EXPECT_EQ(reader_->view()->palette().color(QPalette::Base).name(),
                  QColor(reader_skin(c.skin).bg).name());
    }
}

TEST_F(ReaderTest, GroupsStartCollapsedAndAHeaderClickExpands) {
    json wiki = fixture_wiki();
    ASSERT_TRUE(add_category(wiki, "Bosses"));
    open(wiki);
    auto headers = sidebar_items("codex-group-header");
    // Two groups: Bosses, still empty, and the one holding the three pages without a category,
    // which comes first.
    ASSERT_EQ(headers.size(), 2u);
    for (QLabel* h : headers)
        EXPECT_TRUE(h->text().startsWith(QString::fromUtf8("▸ "))) << h->text().toStdString();
    EXPECT_TRUE(sidebar_items("codex-page-entry").empty());
    QTest::mouseClick(headers[0], Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sidebar_items("codex-page-entry").size() == 3; }));
    EXPECT_TRUE(sidebar_items("codex-group-header")[0]->text().startsWith(QString::fromUtf8("▾ ")));
}

// Distance is counted as horizontal plus vertical pixels. A move of (3, 2) makes 5 and is still a
// click; (4, 2) makes 6 and is a drag, although its straight-line length is about 4.5.
TEST_F(ReaderTest, DragMovesPagesOnlyBeyondFivePixelsAndOnlyOntoAHeader) {
    json wiki = fixture_wiki();
    ASSERT_TRUE(add_category(wiki, "Bosses"));
    open(wiki);
    QTest::mouseClick(sidebar_items("codex-group-header")[0], Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sidebar_items("codex-page-entry").size() == 3; }));
    auto entry = [&](const char* slug) -> QLabel* {
        for (QLabel* e : sidebar_items("codex-page-entry"))
            if (e->property("slug").toString() == slug)
                return e;
        return nullptr;
    };
    const QPoint press(20, 5);
    // Within the threshold the release opens the page.
    QTest::mousePress(entry("godrick"), Qt::LeftButton, {}, press);
    QTest::mouseRelease(entry("godrick"), Qt::LeftButton, {}, press + QPoint(3, 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return current() == "godrick"; }));
    // Beyond it, released away from every header: nothing moves.
    QTest::mousePress(entry("stormveil-castle"), Qt::LeftButton, {}, press);
    QTest::mouseRelease(entry("stormveil-castle"), Qt::LeftButton, {}, press + QPoint(4, 2));
    // Lets a queued page change happen, if there were one, before checking that Godrick is still
    // shown.
    QApplication::processEvents();
    EXPECT_EQ(current(), "godrick");
    EXPECT_TRUE(changes_.empty());
    // Onto the Bosses header: assigned, saved.
    QLabel* source = entry("stormveil-castle");
    QLabel* bosses = sidebar_items("codex-group-header")[1];
    QTest::mousePress(source, Qt::LeftButton, {}, press);
    // The pressed label receives the release, so the point on the Bosses header is converted
    // through global coordinates into the source's own.
    const QPoint target = source->mapFromGlobal(bosses->mapToGlobal(QPoint(5, 3)));
    QTest::mouseRelease(source, Qt::LeftButton, {}, target);
    ASSERT_EQ(changes_.size(), 1u);
    const json* moved = find_page(reader_->wiki(), "Stormveil Castle");
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ((*moved)["category_id"], reader_->wiki()["categories"][0]["id"]);
}

TEST_F(ReaderTest, TheWheelScrollsThePageListOneUnitPerNotch) {
    json wiki = fixture_wiki();
    for (int i = 0; i < 60; ++i)
        wiki["pages"].push_back(new_page("Extra " + std::to_string(i)));
    open(wiki);
    QTest::mouseClick(sidebar_items("codex-group-header")[0], Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sidebar_items("codex-page-entry").size() == 63; }));
    auto* list = reader_->sidebar()->findChild<QScrollArea*>("codex-nav-list");
    QScrollBar* bar = list->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    QLabel* entry = sidebar_items("codex-page-entry")[2];
    // One wheel notch is 120 units. The event goes to a page label inside the list, so this also
    // checks that a wheel turned over a label still scrolls the list.
    auto wheel = [&](int delta) { testing::send_wheel(entry, delta, QPointF(5, 5)); };
    wheel(-120);
    EXPECT_EQ(bar->value(), bar->singleStep());
    wheel(-120);
    wheel(120);
    EXPECT_EQ(bar->value(), bar->singleStep());
}

// Plays nothing: it records the request and keeps both callbacks, so a test decides when an item
// starts or the narration ends, and from which thread.
class FakeSpeech final : public SpeechOutput {
  public:
    struct Session final : SpeechSession {
        std::atomic<bool> stopped{false};
        void stop() override { stopped = true; }
    };
    std::shared_ptr<SpeechSession> speak_sequence_async(std::vector<std::string> texts,
                                                        std::string mode, ItemStarted started,
                                                        Finished finished) override {
        texts_ = std::move(texts);
        mode_ = std::move(mode);
        started_ = std::move(started);
        finished_ = std::move(finished);
        session_ = std::make_shared<Session>();
        return session_;
    }
    std::vector<std::string> texts_;
    std::string mode_;
    ItemStarted started_;
    Finished finished_;
    std::shared_ptr<Session> session_;
};

TEST_F(ReaderTest, NarrationButtonsFollowWhatCanBeRead) {
    FakeSpeech speech;
    json unwritten = fixture_wiki();
    for (json& page : unwritten["pages"])
        page["written"] = false;
    // The fields page and all are the expected states of the two buttons. An unwritten page cannot
    // be read itself, while Read all needs written pages somewhere in the wiki and a speech
    // output.
    struct Case {
        const char* name;
        json wiki;
        const char* slug;
        SpeechOutput* speech;
        bool page, all;
    } cases[] = {
        {"nothing written", unwritten, "margit", &speech, false, false},
        {"unwritten page", fixture_wiki(), "godrick", &speech, false, true},
        {"written page", fixture_wiki(), "margit", &speech, true, true},
        {"no speech output", fixture_wiki(), "margit", nullptr, false, false},
    };
    for (Case& c : cases) {
        speech_ = c.speech;
        ReaderOptions options;
        options.initial_slug = c.slug;
        open(c.wiki, options);
        ASSERT_NE(button("Read page"), nullptr);
        EXPECT_EQ(button("Read page")->isEnabled(), c.page) << c.name;
        EXPECT_EQ(button("Read all")->isEnabled(), c.all) << c.name;
        // Each case gets a fresh window. Clearing reader_ keeps TearDown from deleting it again,
        // and waiting here keeps one case's background writes out of the next.
        delete reader_;
        reader_ = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([] { return workers_settled(); }, 10000));
    }
}

TEST_F(ReaderTest, NarrationReportsProgressFromTheSpeechThread) {
    FakeSpeech speech;
    speech_ = &speech;
    open(fixture_wiki());
    auto status = [&] {
        return reader_->sidebar()->findChild<QLabel*>("codex-narration-status")->text();
    };
    EXPECT_EQ(status(), "Ondrel can read this Codex aloud.");
    button("Read all")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return speech.session_ != nullptr; }));
    EXPECT_EQ(speech.mode_, "codex");
    // Three pages, of which Godrick is unwritten, leave two texts.
    ASSERT_EQ(speech.texts_.size(), 2u);
    EXPECT_EQ(speech.texts_[1].rfind("From the Elden Ring Codex. Stormveil Castle.", 0), 0u);
    EXPECT_EQ(status(), "Preparing Margit audio...");
    EXPECT_NE(button("Stop"), nullptr);
    // The callback runs off the main thread; joining does not update the label, which changes when
    // the event loop runs in the wait below. Index 1 counts from zero, so it names the second
    // text.
    std::thread([&] { speech.started_(1); }).join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return status() == "Reading Stormveil Castle..."; }));
    EXPECT_EQ(current(), "stormveil-castle");  // "all" follows the narration
    // Stopping takes two steps: the session is told to stop, and the status stays at Stopping
    // until the speech side reports that it has finished.
    button("Stop")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return status() == "Stopping narration..."; }));
    EXPECT_TRUE(speech.session_->stopped);
    std::thread([&] { speech.finished_(true, std::nullopt); }).join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return status() == "Narration stopped."; }));
    EXPECT_EQ(button("Stop"), nullptr);
}

TEST_F(ReaderTest, NarrationTextOfAPage) {
    const json wiki = fixture_wiki();
    // Titles and headings end in a full stop and parts are separated by blank lines. Link
    // brackets, the citation number after Rumour and the citation-needed marker are left out,
    // while the odd spacing inside the link text is kept.
    EXPECT_EQ(narration_text(wiki, wiki["pages"][0]),
              "From the Elden Ring Codex. Margit.\n\nThe gatekeeper of Stormveil.\n\n"
              "Key facts. Region: Limgrave.\n\nOverview.\n\nHe guards  stormveil   CASTLE for "
              "Godrick. Rumour.\n\nTactics.\n\nDodge late. See Morgott.\n\nMy notes.\n\nUse the "
              "bell.\n\nLore.\n\nShort.");
}

TEST_F(ReaderTest, SectionEditorStoresUntitledAndSplitsParagraphsAtBlankLines) {
    open(fixture_wiki());
    ASSERT_TRUE(click_span(reader_->view(), "+ Add your own section"));
    auto* dialog = in_dialog<QDialog>("codex-section-editor");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Add your own section");
    // Lines holding spaces or tabs count as blank, and a run of them makes one break with no empty
    // paragraph. Outer spaces are trimmed, giving three paragraphs; the heading field is left
    // empty, hence Untitled section.
    dialog->findChild<QPlainTextEdit*>("codex-section-body")
        ->setPlainText("  One [[Godrick]].\n   \nTwo.\n \t \n\nThree.  ");
    dialog_button(dialog, "Save")->click();
    const json& sections = reader_->wiki()["pages"][0]["sections"];
    ASSERT_EQ(sections.size(), 5u);
    EXPECT_EQ(sections[4]["heading"], "Untitled section");
    EXPECT_EQ(sections[4]["paragraphs"], json({"One [[Godrick]].", "Two.", "Three."}));
    EXPECT_TRUE(sections[4]["mine"].get<bool>());
    ASSERT_EQ(changes_.size(), 1u);
    EXPECT_TRUE(text().contains("Untitled section"));

    // Editing keeps the flags; removal asks first.
    ASSERT_TRUE(click_span(reader_->view(), "[Edit]"));
    // The first [Edit] on the page belongs to My notes at index 2, not to the section just added
    // at index 4.
    dialog = in_dialog<QDialog>("codex-section-editor");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Edit your section");
    EXPECT_EQ(dialog->findChild<QPlainTextEdit*>("codex-section-body")->toPlainText(),
              "Use the bell.");
    dialog->findChild<QLineEdit*>("codex-section-heading")->setText("  Notes  ");
    dialog_button(dialog, "Save")->click();
    EXPECT_EQ(reader_->wiki()["pages"][0]["sections"][2]["heading"], "Notes");
    EXPECT_TRUE(reader_->wiki()["pages"][0]["sections"][2]["mine"].get<bool>());
    ASSERT_TRUE(click_span(reader_->view(), "[Remove]"));
    dialog = in_dialog<QDialog>("codex-removal-dialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_NE(
        dialog->findChild<QLabel*>()->text().indexOf("Remove \"Notes\"? This can't be undone."),
        -1);
    dialog_button(dialog, "Remove")->click();
    EXPECT_EQ(reader_->wiki()["pages"][0]["sections"].size(), 4u);
    EXPECT_EQ(changes_.size(), 3u);
}

TEST_F(ReaderTest, RevisionDialogWithOnlySpacesStaysOpen) {
    open(fixture_wiki());
    ASSERT_TRUE(click_span(reader_->view(), QString::fromUtf8("✨ Ask Ondrel to add more →")));
    auto* dialog = in_dialog<QDialog>("codex-revision-dialog");
    ASSERT_NE(dialog, nullptr);
    // Text made of spaces and line breaks counts as empty, so no revision starts and the dialog
    // waits for a real request.
    dialog->findChild<QPlainTextEdit*>()->setPlainText("   \n  ");
    dialog_button(dialog, "Ask Ondrel")->click();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(reader_->pages_being_revised().empty());
}

TEST_F(ReaderTest, NavigationToggleHidesOnlyTheSidebar) {
    open(fixture_wiki());
    auto* toggle = reader_->findChild<QPushButton*>("codex-nav-toggle");
    EXPECT_EQ(toggle->text(), QString::fromUtf8("‹"));
    toggle->click();
    EXPECT_FALSE(reader_->sidebar()->isVisible());
    EXPECT_EQ(toggle->text(), QString::fromUtf8("›"));
    reader_->show_page("stormveil-castle");  // a rebuilt sidebar stays hidden
    EXPECT_FALSE(reader_->sidebar()->isVisible());
    toggle->click();
    EXPECT_TRUE(reader_->sidebar()->isVisible());
}

// Builds the reader without open(), so reader_ stays null and the host, as parent, deletes the
// window. The directory and API context have to be set here by hand.
TEST_F(ReaderTest, EmbeddedReaderFillsItsHostAndOffersTheWayBack) {
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    bool closed = false;
    ReaderOptions options;
    options.embedded = true;
    options.on_close = [&] { closed = true; };
    options.context.codex_dir = dir_.path();
    options.context.api = &api_;
    auto* reader = open_reader(&host, fixture_wiki(), options);
    // Resized after the reader is in place, so the reader has to follow its host and not just copy
    // a size at creation.
    host.resize(800, 500);
    host.show();
    EXPECT_FALSE(reader->isWindow());
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader->size() == host.size(); }));
    QPushButton* back = nullptr;
    for (QPushButton* b : reader->sidebar()->findChildren<QPushButton*>())
        if (b->text() == QString::fromUtf8("←  Back to Codex overview"))
            back = b;
    ASSERT_NE(back, nullptr);
    back->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed; }));
}

TEST_F(ReaderTest, BadWikiContentRendersWithoutLosingTheWiki) {
    const std::string huge(1 << 20, 'a');
    json wiki = new_wiki("Bad Game");
    wiki["categories"] =
        json::array({"not a category", {{"id", 5}}, {{"id", "c1"}, {"name", "Ok"}}});
    // The entries mix wrong types with valid ones, and two pages share the slug twin. The nested
    // brackets strain the link parsing, and the twenty-digit citation is larger than a 64-bit
    // integer can hold.
    wiki["pages"] =
        json::array({json("a string"),
                     {{"title", "No fields"}},
                     {{"title", "Twin"},
                      {"slug", "twin"},
                      {"written", true},
                      {"kind", "nonsense"},
                      {"sections",
                       {{{"heading", "A"},
                         {"paragraphs", {"x [[a [b] c]] [[x]]] [one] [99999999999999999999]"}}},
                        "not a section",
                        7,
                        {{"heading", 3}, {"paragraphs", "no"}}}},
                      {"refs", {{{"title", "F"}, {"url", "file:///etc/passwd"}}, "bad"}},
                      {"facts", {"bad", {{"label", 1}}}},
                      {"validation", "odd"}},
                     {{"title", "Twin"},
                      {"slug", "twin"},
                      {"written", true},
                      {"sections", {{{"heading", "Big"}, {"paragraphs", {huge}}}}}},
                     {{"title", ""}, {"sections", json::object()}}});
    open(wiki);
    EXPECT_EQ(current(), "no-fields");
    for (const char* slug : {"twin", "", "no-fields"})
        reader_->show_page(slug);
    reader_->show_page("twin");
    // An unknown kind may be shown as it stands or as lore; either is accepted.
    EXPECT_TRUE(text().contains(QString::fromUtf8("N O N S E N S E")) ||
                text().contains(QString::fromUtf8("L O R E")));
    EXPECT_TRUE(text().contains("file:///etc/passwd"));
    EXPECT_TRUE(anchor_for(reader_->view(), "file:///etc/passwd").isEmpty());
    reader_->toggle_skin();
    // All five entries remain, even the bare string: showing bad content neither drops nor saves
    // it.
    EXPECT_EQ(reader_->wiki()["pages"].size(), 5u);
    EXPECT_TRUE(changes_.empty());
}

// The rendered page of both skins, kept as pictures beside the test binary.
TEST_F(ReaderTest, RenderedPageInBothSkins) {
    json wiki = fixture_wiki();
    wiki["pages"][0]["facts"].push_back({{"label", "Drops"}, {"value", "Talisman Pouch"}});
    open(wiki);
    reader_->resize(900, 800);
    for (const char* skin : {"ink", "paper"}) {
        if (reader_->skin_name() != skin)
            reader_->toggle_skin();
        QApplication::processEvents();
        const ReaderSkin& colours = reader_skin(skin);
        const QImage shot = reader_->grab().toImage();
        shot.save(QString("codex_reader_%1.png").arg(skin));
        const QImage page = reader_->view()->viewport()->grab().toImage();
        EXPECT_EQ(page.pixelColor(page.width() - 3, page.height() - 3).name(),
                  QColor(colours.bg).name())
            << skin;
        // Smoothed text edges blend with the background, so a near match is enough: the channel
        // differences must sum to less than 30. Against (232, 146, 107), a pixel of (225, 140,
        // 100) differs by 7 + 6 + 7 = 20 and counts as coral.
        bool coral = false;
        const QColor want(colours.link_missing);
        for (int y = 0; y < page.height() && !coral; ++y)
            for (int x = 0; x < page.width() && !coral; ++x) {
                const QColor c = page.pixelColor(x, y);
                coral = std::abs(c.red() - want.red()) + std::abs(c.green() - want.green()) +
                            std::abs(c.blue() - want.blue()) <
                        30;
            }
        EXPECT_TRUE(coral) << skin;
    }
    // The infobox is one box: its border colour runs round the outside and never between rows
    // or columns. Its top and bottom edges are the first two long runs of that colour (the
    // heading rules come after it).
    {
        const QImage shot = reader_->view()->viewport()->grab().toImage();
        const QColor line(reader_skin(reader_->skin_name()).border);
        std::vector<int> edges;
        int left = -1, right = -1;
        for (int y = 0; y < shot.height() && edges.size() < 2; ++y) {
            int count = 0, first = -1, last = -1;
            for (int x = 0; x < shot.width(); ++x)
                if (shot.pixelColor(x, y) == line) {
                    ++count;
                    first = first < 0 ? x : first;
                    last = x;
                }
            // A row through the sides alone has few pixels of this colour, so 300 singles out the
            // top and bottom edges; left and right are then the ends of that run.
            if (count >= 300) {
                edges.push_back(y);
                left = first;
                right = last;
            }
        }
        ASSERT_EQ(edges.size(), 2u);
        auto lines_between = [&](QPoint from, QPoint step, int count) {
            int hits = 0;
            for (int i = 0; i < count; ++i)
                hits += shot.pixelColor(from + step * i) == line ? 1 : 0;
            return hits;
        };
        // Both edge rows are excluded: edges at 100 and 160 leave 59 rows inside. An edge two rows
        // thick would give 0 here and fail the check below.
        const int inside_height = edges[1] - edges[0] - 1;
        const int inside_width = right - left - 1;
        ASSERT_GT(inside_height, 40);  // two rows of facts
        // Walking down meets lines between rows, walking right meets lines between columns; the 4
        // pixel offset keeps the path clear of the border itself.
        EXPECT_EQ(lines_between({left + 4, edges[0] + 1}, {0, 1}, inside_height), 0);
        EXPECT_EQ(lines_between({left + 1, edges[0] + 4}, {1, 0}, inside_width), 0);
        EXPECT_EQ(shot.pixelColor(left, edges[0] + inside_height / 2), line);
        EXPECT_EQ(shot.pixelColor(right, edges[0] + inside_height / 2), line);
    }
    // The citation's lowest ink is above the baseline of the word before it.
    QTextDocument* doc = reader_->view()->document();
    const QTextCursor word = doc->find("Rumour");
    // Searching onward from the word skips any 7 earlier in the page.
    const QTextCursor number = doc->find("7", word);
    ASSERT_FALSE(word.isNull());
    ASSERT_FALSE(number.isNull());
    const QImage page = reader_->view()->viewport()->grab().toImage();
    const QColor bg(reader_skin(reader_->skin_name()).bg);
    // Finds the largest y at which the span has a pixel unlike the background; y grows downward,
    // so that is the lowest ink. Cursor rectangles are in viewport coordinates, matching the
    // grabbed picture. The span must sit on one line, and -1 means no ink was found.
    auto lowest_ink = [&](const QTextCursor& span) {
        QTextCursor at(doc);
        at.setPosition(span.selectionStart());
        const QRect from = reader_->view()->cursorRect(at);
        at.setPosition(span.selectionEnd());
        const QRect to = reader_->view()->cursorRect(at);
        int lowest = -1;
        for (int y = from.top(); y <= from.bottom() && y < page.height(); ++y)
            for (int x = from.left() + 1; x < to.left() && x < page.width(); ++x)
                if (page.pixelColor(x, y) != bg)
                    lowest = std::max(lowest, y);
        return lowest;
    };
    const int body_bottom = lowest_ink(word);
    const int citation_bottom = lowest_ink(number);
    ASSERT_GT(body_bottom, 0);
    ASSERT_GT(citation_bottom, 0);
    // Rumour has no descenders, so its lowest ink lies at the baseline. With that at 210, the
    // citation must end at 207 or higher up.
    EXPECT_LT(citation_bottom, body_bottom - 2);
}

}  // namespace
}  // namespace corvale::codex
