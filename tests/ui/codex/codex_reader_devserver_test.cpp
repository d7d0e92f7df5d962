// The reader's background writes, revisions and splits against a private development backend
// whose replies are scripted through test control.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include "../../unit/services/client_fixture.h"
#include "core/app/dispatch.h"
#include "core/codex/codex_store.h"
#include "reader_fixture.h"
#include "ui/codex/codex_reader.h"
#include "ui/components/fonts.h"

namespace corvale::codex {
namespace {

using Script = nlohmann::json;
using test::click_span;
using test::fixture_wiki;

// Drives a real reader window against a private backend, with replies queued ahead of opening
// because showing an unwritten page sends a request at once. A test can compare three views of one
// write: the reader's own wiki, the snapshots in changes_ and the file read back by stored().
// Results come from background workers, so tests wait with the event loop running, and teardown
// removes the widgets before it waits for the workers.
class ReaderServerTest : public DevServerTest {
  protected:
    void SetUp() override {
        DevServerTest::SetUp();
        register_font_substitutes();
    }
    void TearDown() override {
        // Null when a test has deleted the window itself, because QPointer clears on destruction,
        // so this cannot delete twice.
        delete reader_;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(w) != nullptr)
                delete w;
        ASSERT_TRUE(QTest::qWaitFor([] { return workers_settled(); }, 20000));
    }
    // The next /ai/ask answers with a written page whose one section is `heading`.
    void reply_page(const std::string& heading, int stall_ms = 0) {
        // The backend's answer field carries the page as JSON text, hence dump(): an object inside
        // a string inside the reply body.
        const Script answer{
            {"hatnote", "Sample."},
            {"sections", {{{"heading", heading}, {"paragraphs", {"Text of " + heading + "."}}}}}};
        ASSERT_TRUE(
            server().queue({{"method", "POST"},
                            {"path", "/ai/ask"},
                            {"stall_ms", stall_ms},
                            {"body", {{"answer", answer.dump()}, {"sources", Script::array()}}}}));
    }
    // The fixture owns the window and TearDown deletes it; the returned pointer is a convenience.
    // With an empty slug the reader picks the page itself, which for the fixture wiki is Margit.
    ReaderWindow* open(json wiki, const std::string& slug = "") {
        ReaderOptions options;
        options.initial_slug = slug;
        options.context.codex_dir = dir_.path() / "codex";
        options.context.api = &ctx_;
        options.on_change = [this](const json& w) { changes_.push_back(w); };
        reader_ = new ReaderWindow(nullptr, std::move(wiki), std::move(options));
        reader_->show();
        return reader_;
    }
    // Reads the file afresh, so it shows what was saved and not what the window holds in memory.
    // Gives a null value when nothing could be loaded.
    json stored() {
        const std::optional<json> wiki = load_wiki("Elden Ring", dir_.path() / "codex");
        return wiki ? *wiki : json();
    }
    // A missing page gives an empty string, but a page that exists must have at least one section,
    // because indexing an empty const array is undefined.
    static std::string first_heading(const json& wiki, const char* title) {
        const json* page = find_page(wiki, title);
        return page == nullptr ? "" : (*page)["sections"][0].value("heading", "");
    }
    QString text() const { return reader_->view()->toPlainText(); }

    QPointer<ReaderWindow> reader_;
    std::vector<json> changes_;
};

// Opening Godrick, which is unwritten, sends one request, and returning to it sends another. The
// first reply stalls 1500 ms, so the other finishes first and is change 0; the stalled one arrives
// last and wins in memory, on disk and on screen.
TEST_F(ReaderServerTest, TheLaterWriteReplacesTheEarlierOne) {
    reply_page("Slow answer", 1500);  // the first request to arrive waits
    reply_page("Quick answer");
    open(fixture_wiki(), "godrick");
    reader_->show_page("margit");
    reader_->show_page("godrick");  // a second write of the same page
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes_.size() == 2; }, 20000));
    EXPECT_EQ(first_heading(changes_[0], "Godrick"), "Quick answer");
    EXPECT_EQ(first_heading(reader_->wiki(), "Godrick"), "Slow answer");
    EXPECT_EQ(first_heading(stored(), "Godrick"), "Slow answer");
    EXPECT_TRUE(text().contains("Slow answer"));
    EXPECT_EQ(server().request_log("/ai/ask").size(), 2u);
}

TEST_F(ReaderServerTest, AWriteFinishingAfterCloseIsNotSaved) {
    reply_page("Too late", 800);
    open(fixture_wiki(), "margit");
    ASSERT_TRUE(click_span(reader_->view(), "Godrick"));  // unwritten: a write starts
    // Closing must happen while the request is in flight: the log shows it has arrived, and the
    // 800 ms stall leaves time to close before the answer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server().request_log("/ai/ask").size() == 1; }));
    // An earlier save gives the file to read back.
    save_wiki(reader_->wiki(), dir_.path() / "codex");
    reader_->close();
    delete reader_;
    // Wait for the worker to end, so that a late save would already be on disk when the file is
    // read.
    ASSERT_TRUE(QTest::qWaitFor([] { return workers_settled(); }, 20000));
    EXPECT_FALSE(is_written(find_page(stored(), "Godrick")));
    EXPECT_TRUE(changes_.empty());
}

TEST_F(ReaderServerTest, AFailedRevisionKeepsStatusAndWarningUntilShownAgain) {
    // The 300 ms stall holds the failure back long enough for the revising text to be checked
    // first.
    ASSERT_TRUE(server().queue({{"method", "POST"},
                                {"path", "/ai/ask"},
                                {"stall_ms", 300},
                                {"status", 503},
                                {"body", {{"detail", "Engine offline"}}}}));
    open(fixture_wiki());
    const QString revising = QString::fromUtf8("✨ Ondrel is revising this page…");
    const QString control = QString::fromUtf8("✨ Ask Ondrel to add more →");
    ASSERT_TRUE(click_span(reader_->view(), control));
    QDialog* dialog = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "codex-revision-dialog")
            dialog = qobject_cast<QDialog*>(w);
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QPlainTextEdit*>()->setPlainText("  add the second phase  ");
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == "Ask Ondrel")
            b->click();
    EXPECT_TRUE(text().contains(revising));
    EXPECT_EQ(reader_->pages_being_revised().count("margit"), 1u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return text().contains(QString::fromUtf8("⚠ ")); }, 20000));
    // The reader no longer counts the page as being revised, yet the page still shows the status
    // line beside the warning. Showing it again clears both and brings the control back.
    EXPECT_TRUE(text().contains(revising));
    EXPECT_TRUE(reader_->pages_being_revised().empty());
    EXPECT_TRUE(changes_.empty());
    const Script sent = server().request_log("/ai/ask").back()["body"];
    EXPECT_NE(sent["question"].get<std::string>().find("add the second phase"), std::string::npos);
    reader_->show_page("margit");
    EXPECT_FALSE(text().contains(revising));
    EXPECT_FALSE(text().contains(QString::fromUtf8("⚠ ")));
    EXPECT_TRUE(click_span(reader_->view(), control));
}

TEST_F(ReaderServerTest, SplittingAUserSectionKeepsTheUserFlagOnBothPages) {
    json wiki = fixture_wiki();
    json& margit = wiki["pages"][0];
    const std::string words = [] {
        std::string out;
        for (int i = 0; i < 1900; ++i)
            out += "word ";
        return out;
    }();
    margit["sections"][2]["paragraphs"] = {words};
    open(wiki);
    ASSERT_TRUE(click_span(reader_->view(), QString::fromUtf8("Split a section →")));
    QDialog* dialog = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "codex-split-dialog" && w->isVisible())
            dialog = qobject_cast<QDialog*>(w);
    ASSERT_NE(dialog, nullptr);
    const auto radios = dialog->findChildren<QRadioButton*>();
    ASSERT_EQ(radios.size(), 3);  // the stub is not offered
    EXPECT_EQ(radios[2]->text(), "My notes (1900 words)");
    auto* title = dialog->findChild<QLineEdit*>();
    EXPECT_EQ(title->text(), "Overview");
    radios[2]->setChecked(true);
    EXPECT_EQ(title->text(), "My notes");
    auto press_split = [&] {
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == "Split")
                b->click();
    };
    // A taken title keeps the dialog open and changes nothing.
    title->setText("  stormveil castle ");
    // The title differs from Stormveil Castle in case and outer spaces, and still counts as taken.
    press_split();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->findChild<QLabel*>("codex-dialog-error")->text().isEmpty());
    EXPECT_TRUE(changes_.empty());
    title->setText("Margit notes");
    press_split();
    ASSERT_EQ(changes_.size(), 1u);
    const json* made = find_page(reader_->wiki(), "Margit notes");
    ASSERT_NE(made, nullptr);
    ASSERT_EQ((*made)["sections"].size(), 1u);
    EXPECT_TRUE((*made)["sections"][0]["mine"].get<bool>());
    // The section keeps its place in Margit as a stub pointing at the new page's slug, and stays
    // marked as the user's.
    const json& stub = (*find_page(reader_->wiki(), "Margit"))["sections"][2];
    EXPECT_EQ(stub["summary_of"], "margit-notes");
    EXPECT_TRUE(stub["mine"].get<bool>());
    EXPECT_EQ(page_slug(*reader_->current_page()), "margit-notes");
    EXPECT_NE(find_page(stored(), "Margit notes"), nullptr);
}

}  // namespace
}  // namespace corvale::codex
