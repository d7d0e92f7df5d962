/*
 * Opens the list of saved bookmarks over a temporary JSON file and checks what it shows and what
 * it writes back. A test that needs bookmarks writes the file before opening the browser, then
 * acts through the buttons, the game menu or the scroll bar. Lists are drawn from the event loop,
 * so the tests wait on the browser's render count before they look at a changed list. Callbacks
 * append to one shared list, which lets a test compare their order as well as their number.
 */
#include "ui/history/bookmarks_browser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollBar>
#include <QTest>

#include "../../support/file_io.h"
#include "../../support/store_writes.h"
#include "../../support/temp_dir.h"
#include "core/app/dispatch.h"
#include "ui/history/browser_text.h"
#include "wait_until.h"

namespace corvale {
namespace {

using testing::wait_until;

json bookmark(int i, const std::string& game = "") {
    // The timestamp grows with i, so a higher number means a newer bookmark.
    return {{"id", "b" + std::to_string(i)},
            {"question", "question " + std::to_string(i)},
            {"answer", "answer " + std::to_string(i)},
            {"game_name", game},
            {"mode", "general"},
            {"sources", json::array()},
            {"timestamp", 1736175840.0 + i}};
}

std::vector<std::string> questions(QWidget* root) {
    std::vector<std::string> out;
    for (QLabel* l : root->findChildren<QLabel*>("bookmark_question"))
        out.push_back(l->text().toStdString());
    return out;
}

class BookmarksBrowserTest : public ::testing::Test {
  protected:
    std::filesystem::path file() const { return dir.path() / "bookmarks.json"; }
    // Returns once the first list is drawn. The host owns the browser, so the pointer is good
    // until host is reset. The wait uses EXPECT because gtest's ASSERT macros cannot be used in a
    // function that returns a value.
    BookmarksBrowser* open() {
        BookmarksBrowserContext ctx;
        ctx.bookmarks_file = file();
        ctx.on_done = [this] { calls.push_back("done"); };
        ctx.ask_again = [this](const json& b) {
            calls.push_back("ask " + b.value("question", ""));
        };
        host = std::make_unique<QWidget>();
        host->resize(800, 600);
        auto* browser = new BookmarksBrowser(host.get(), std::move(ctx));
        browser->resize(800, 600);
        host->show();
        EXPECT_TRUE(wait_until([&] { return browser->rendered() == 1; }));
        return browser;
    }
    bool next_render(BookmarksBrowser* b) {
        // The count is read here, so call this straight after the action: a render that has
        // already run would not count, and the wait would run out.
        const auto before = b->rendered();
        return wait_until([&] { return b->rendered() > before; });
    }
    void TearDown() override {
        // The browser goes first, then its background work is waited out while dir still exists.
        host.reset();
        EXPECT_TRUE(wait_until([] { return workers_settled(); }, 20000));
        EXPECT_TRUE(testing::saves_written());
    }

    testing::TempDir dir;
    std::unique_ptr<QWidget> host;
    std::vector<std::string> calls;
};

TEST_F(BookmarksBrowserTest, WithoutBookmarksTheHintShows) {
    BookmarksBrowser* b = open();
    auto* empty = b->findChild<QLabel*>("bookmarks_empty");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->text().toStdString(),
              "No bookmarks yet - save an answer worth keeping with the \U0001F516 icon under any "
              "answer.");
}

TEST_F(BookmarksBrowserTest, NewestFirstFilteredByGameWithTheirMetaAndPreview) {
    json list = json::array({bookmark(1, "Hades"), bookmark(2), bookmark(3, "Hades")});
    list[2]["answer"] = std::string(200, 'p');
    testing::write_file(file(), list.dump());
    BookmarksBrowser* b = open();
    EXPECT_THAT(questions(b), ::testing::ElementsAre("question 3", "question 2", "question 1"));
    const auto metas = b->findChildren<QLabel*>("bookmark_meta");
    EXPECT_EQ(metas[1]->text().toStdString(), "General \u00B7 " + browser_timestamp(1736175842.0));
    // The 200 letters are cut to 177 plus three dots, 180 characters in all.
    EXPECT_EQ(b->findChildren<QLabel*>("bookmark_preview")[0]->text().toStdString(),
              std::string(177, 'p') + "...");
    QComboBox* menu = b->game_menu();
    // One entry for all games and one for Hades: the bookmark without a game adds none, and the
    // repeated game is offered once.
    ASSERT_EQ(menu->count(), 2);
    menu->setCurrentIndex(1);
    // Qt sends activated only for a user's choice, not for setCurrentIndex, so the test emits it.
    emit menu->activated(1);
    ASSERT_TRUE(next_render(b));
    EXPECT_THAT(questions(b), ::testing::ElementsAre("question 3", "question 1"));
}

TEST_F(BookmarksBrowserTest, RemoveAndAskAgain) {
    testing::write_file(file(), json::array({bookmark(1), bookmark(2)}).dump());
    BookmarksBrowser* b = open();
    QTest::mouseClick(b->findChildren<FocusedButton*>("bookmark_remove")[0], Qt::LeftButton);
    ASSERT_TRUE(next_render(b));
    EXPECT_THAT(questions(b), ::testing::ElementsAre("question 1"));
    const json stored = testing::written_json(file()).value_or(json());
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]["id"], "b1");
    QTest::mouseClick(b->findChild<FocusedButton*>("bookmark_ask_again"), Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return calls.size() == 2; }));
    EXPECT_THAT(calls, ::testing::ElementsAre("done", "ask question 1"));
}

TEST_F(BookmarksBrowserTest, TenThousandBookmarksOpenInBatchesAsTheListScrolls) {
    json list = json::array();
    for (int i = 0; i < 10000; ++i)
        list.push_back(bookmark(i));
    list.push_back(17);  // a stray value is not a bookmark
    testing::write_file(file(), list.dump());
    BookmarksBrowser* b = open();
    EXPECT_EQ(b->listed(), 10000u);
    EXPECT_EQ(b->cards_shown(), BOOKMARK_CARD_BATCH);
    EXPECT_EQ(questions(b).front(), "question 9999");
    QScrollBar* bar = b->scroll()->verticalScrollBar();
    ASSERT_TRUE(wait_until([&] { return bar->maximum() > 0; }));
    bar->setValue(bar->maximum());
    // Reaching the end adds the next batch at once, with no render to wait for.
    EXPECT_EQ(b->cards_shown(), 2 * BOOKMARK_CARD_BATCH);
}

}  // namespace
}  // namespace corvale
