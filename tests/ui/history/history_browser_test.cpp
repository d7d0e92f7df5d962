/*
 * Checks the conversation history page together with the text helpers that shorten answers and
 * word dates and counts. The helpers are tested directly; the page is opened over temporary
 * history and bookmark files, with callbacks that record what it asks of its surroundings. Paging,
 * searching, filtering, clearing and bookmarking each end in a new render, and the tests wait for
 * that before reading the cards. Changes are also checked in the files, so a page that looks right
 * but stored something else still fails.
 */
#include "ui/history/history_browser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>

#include "../../support/file_io.h"
#include "../../support/store_writes.h"
#include "../../support/temp_dir.h"
#include "core/app/dispatch.h"
#include "core/conversation/bookmarks_store.h"
#include "core/conversation/history_store.h"
#include "ui/history/browser_text.h"
#include "wait_until.h"

namespace corvale {
namespace {

using testing::TempDir;
using testing::wait_until;

// Collects label texts by object name, in the order findChildren returns them; the tests compare
// that order with the order of the cards.
std::vector<std::string> texts(QWidget* root, const char* name) {
    std::vector<std::string> out;
    for (QLabel* l : root->findChildren<QLabel*>(name))
        out.push_back(l->text().toStdString());
    return out;
}

TEST(BrowserTextTest, PreviewsCollapseMarkupAndCutAtTheLimit) {
    // 78 letters, a blank and 21 letters make 100 characters, with the blank at the 79th place,
    // just where a limit of 82 cuts.
    const std::string hundred = std::string(78, 'a') + " " + std::string(21, 'b');
    struct Case {
        std::string answer;
        size_t limit;
        std::string expected;
    } cases[] = {
        // 79 characters would end in blanks: they go before the dots.
        {hundred, 82, std::string(78, 'a') + "..."},
        // Collapsing comes first: three blanks count as one.
        {std::string(76, 'a') + "   " + std::string(21, 'b'), 82, std::string(76, 'a') + " bb..."},
        {std::string(82, 'x'), 82, std::string(82, 'x')},
        {std::string(83, 'x'), 82, std::string(79, 'x') + "..."},
        {"  **Bold** and __under__\n\n\tnext  ", 82, "Bold and under next"},
        // Characters, not bytes: an accented answer is cut by its letters.
        {std::string(40, 'a') + std::string("\xC3\xA9") + std::string(45, 'b'), 82,
         std::string(40, 'a') + "\xC3\xA9" + std::string(38, 'b') + "..."},
        {"", 180, ""},
    };
    // The dots count towards the limit: with a limit of 82, a text of exactly 82 characters stays
    // whole, while one of 83 keeps 79 and gets three dots. In the accented case 40 + 1 + 38
    // characters make up those 79, although the accented letter takes two bytes.
    for (const Case& c : cases)
        EXPECT_EQ(answer_preview(c.answer, c.limit), c.expected) << c.answer;
    // A one-megabyte answer is previewed from its start alone.
    const std::string huge(1 << 20, 'z');
    EXPECT_EQ(answer_preview(huge, 180), std::string(177, 'z') + "...");
}

TEST(BrowserTextTest, TimestampsAndMessageCounts) {
    // A fixed zone keeps the expected hours the same on every machine, whatever its local time.
    const FixedOffsetTimeZone utc(0, "UTC");
    EXPECT_EQ(browser_timestamp(1736175840.0, utc), "Jan 06, 03:04 PM");  // 2025-01-06 15:04
    // 53,400 seconds, or 14 hours 50 minutes, before the line above: 00:14, which the twelve-hour
    // clock writes as 12:14.
    EXPECT_EQ(browser_timestamp(1736122440.0, utc), "Jan 06, 12:14 AM");
    // A time too large for a calendar date gives an empty text instead of a made-up one.
    EXPECT_EQ(browser_timestamp(1e300, utc), "");
    EXPECT_EQ(messages_in_conversation(1), "1 message in this conversation");
    EXPECT_EQ(messages_in_conversation(3), "3 messages in this conversation");
}

json turn(const std::string& q, const std::string& a, const std::string& mode = "general") {
    return {{"question", q}, {"answer", a}, {"mode", mode}, {"sources", json::array()}};
}

json conversation(int n, const std::string& game = "", json turns = json()) {
    // Only a missing argument (null) gets the single numbered turn; an empty array passed by a
    // caller stays empty.
    if (turns.is_null())
        turns = json::array({turn("question " + std::to_string(n), "answer " + std::to_string(n))});
    return {{"id", "id-" + std::to_string(n)},
            {"kind", "conversation"},
            {"turns", turns},
            {"game_name", game},
            {"timestamp", 1736175840.0 + n}};
}

class HistoryBrowserTest : public ::testing::Test {
  protected:
    void write_history(const json& entries) { testing::write_file(history(), entries.dump()); }
    std::filesystem::path history() const { return dir.path() / "history.json"; }
    std::filesystem::path bookmarks() const { return dir.path() / "bookmarks.json"; }

    // Builds the page and waits for its first render, so a test must write its files before
    // calling this. The host is never shown here, which is why the tests ask isVisibleTo(host) and
    // not isVisible().
    HistoryBrowser* open() {
        HistoryBrowserContext ctx;
        ctx.history_file = history();
        ctx.bookmarks_file = bookmarks();
        ctx.on_done = [this] { calls.push_back("done"); };
        ctx.open_conversation = [this](const json& entry) {
            calls.push_back("open " + entry.value("id", std::string()));
        };
        ctx.show_toast = [this](const std::string& text) { toasts.push_back(text); };
        // The question is answered from the confirm member, read at each click, so a test can
        // refuse first and accept later on the same page.
        ctx.confirm_clear = [this] {
            calls.push_back("confirm");
            return confirm;
        };
        host = std::make_unique<QWidget>();
        host->resize(760, 640);
        auto* browser = new HistoryBrowser(host.get(), std::move(ctx));
        browser->resize(760, 640);
        EXPECT_TRUE(wait_until([&] { return browser->rendered() == 1; }));
        return browser;
    }
    bool next_render(HistoryBrowser* b) {
        // Compares with the count at the time of the call, so nothing that runs events may stand
        // between the action and this wait.
        const auto before = b->rendered();
        return wait_until([&] { return b->rendered() > before; });
    }
    void TearDown() override {
        // Order matters: destroying the page ends its use of the callbacks, and only then are
        // workers and pending saves waited for, before dir goes away.
        host.reset();
        EXPECT_TRUE(wait_until([] { return workers_settled(); }, 20000));
        EXPECT_TRUE(testing::saves_written());
    }

    TempDir dir;
    std::unique_ptr<QWidget> host;
    std::vector<std::string> calls;
    std::vector<std::string> toasts;
    bool confirm = true;
};

TEST_F(HistoryBrowserTest, FiveConversationsGiveThreePagesOfTwo) {
    json entries = json::array();
    for (int i = 1; i <= 5; ++i)
        entries.push_back(conversation(i));
    write_history(entries);
    HistoryBrowser* b = open();
    // The newest conversation comes first, so the pages hold 5 and 4, then 3 and 2, then 1 alone.
    EXPECT_THAT(texts(b, "history_card_title"), ::testing::ElementsAre("question 5", "question 4"));
    ASSERT_NE(b->page_label(), nullptr);
    EXPECT_EQ(b->page_label()->text(), "Page 1 of 3");
    EXPECT_FALSE(b->previous_button()->isEnabled());
    QTest::mouseClick(b->next_button(), Qt::LeftButton);
    ASSERT_TRUE(next_render(b));
    QTest::mouseClick(b->next_button(), Qt::LeftButton);
    ASSERT_TRUE(next_render(b));
    EXPECT_EQ(b->page_label()->text(), "Page 3 of 3");
    EXPECT_THAT(texts(b, "history_card_title"), ::testing::ElementsAre("question 1"));
    EXPECT_FALSE(b->next_button()->isEnabled());
    EXPECT_TRUE(b->previous_button()->isEnabled());
    // Going past the last page stays on it.
    b->go_to_page(7);
    ASSERT_TRUE(next_render(b));
    // Pages are counted from 0 in the code and from 1 in the label: index 2 is "Page 3 of 3". The
    // request for 7 is brought back to 2 and still causes a render.
    EXPECT_EQ(b->page(), 2u);
}

TEST_F(HistoryBrowserTest, TypingASearchReturnsToPageOneOnlyAfterThePause) {
    json entries = json::array();
    for (int i = 1; i <= 5; ++i)
        entries.push_back(conversation(i));
    // Puts the word only in a later turn's answer and in capitals, so the search has to look past
    // the first exchange and ignore case.
    entries[0]["turns"].push_back(turn("second", "The DRAGON sleeps"));
    write_history(entries);
    HistoryBrowser* b = open();
    // Starts from the second page; otherwise the return to the first one would prove nothing.
    b->go_to_page(1);
    ASSERT_TRUE(next_render(b));
    const auto rendered = b->rendered();
    QTest::keyClicks(b->search_entry(), "dragon");
    // Typing only restarts the pause.
    EXPECT_TRUE(b->search_timer()->isActive());
    EXPECT_EQ(b->search_timer()->interval(), 160);
    // Six keys were typed, yet neither the list nor the page has changed: both wait for the timer
    // to run out.
    EXPECT_EQ(b->rendered(), rendered);
    EXPECT_EQ(b->page(), 1u);
    ASSERT_TRUE(next_render(b));
    EXPECT_EQ(b->page(), 0u);
    // The card keeps the first question as its title even though the match is in the second turn.
    EXPECT_THAT(texts(b, "history_card_title"), ::testing::ElementsAre("question 1"));
    EXPECT_THAT(texts(b, "history_card_meta")[0],
                ::testing::StartsWith("General \u00B7 2 messages in this conversation \u00B7 "));
    EXPECT_EQ(b->page_label(), nullptr);  // one page: no pager
    // Enter searches at once.
    b->search_entry()->setText("nothing like it");
    QTest::keyClick(b->search_entry(), Qt::Key_Return);
    // Enter must also stop the pause, or the same search would run a second time when the timer
    // fired.
    EXPECT_FALSE(b->search_timer()->isActive());
    ASSERT_TRUE(next_render(b));
    EXPECT_THAT(texts(b, "history_empty"), ::testing::ElementsAre("No matching history yet."));
}

TEST_F(HistoryBrowserTest, OddEntriesAreListedWithoutLosingAnything) {
    const std::string big(1 << 20, 'w');
    json entries = json::array({
        42,
        "text",
        nullptr,
        // An earlier version's entry: one exchange at the top level.
        {{"question", "old question"}, {"answer", "old answer"}, {"game_name", "Elden Ring"}},
        {{"id", "x"}, {"turns", "not a list"}, {"game_name", 7}, {"timestamp", "yesterday"}},
        {{"id", "y"}, {"turns", json::array({turn("", big)})}, {"timestamp", 1.0}},
    });
    write_history(entries);
    const std::string before = testing::read_file(history());
    HistoryBrowser* b = open();
    // Three of the six values are objects and get a card, which makes two pages at two cards each.
    // Had the number, the text and the null been listed as well, there would be three pages.
    EXPECT_EQ(b->page_label()->text(), "Page 1 of 2");
    // No first question reads "Conversation" (turns that are no list: the entry is its one turn);
    // the 1 MB answer is previewed short.
    EXPECT_THAT(texts(b, "history_card_title"),
                ::testing::ElementsAre("Conversation", "Conversation"));
    const auto previews = texts(b, "history_card_preview");
    // Cards use a limit of 82 characters: 79 letters and the dots.
    EXPECT_EQ(previews[0], std::string(79, 'w') + "...");
    // Finds the entry that has no turns list by its top-level question, and again without regard
    // to case.
    b->search_entry()->setText("OLD QUESTION");
    QTest::keyClick(b->search_entry(), Qt::Key_Return);
    ASSERT_TRUE(next_render(b));
    EXPECT_THAT(texts(b, "history_card_title"), ::testing::ElementsAre("old question"));
    EXPECT_THAT(texts(b, "history_card_meta")[0],
                ::testing::StartsWith("Elden Ring \u00B7 1 message in this conversation"));
    // Reading never rewrote the file.
    EXPECT_EQ(testing::written_file(history()), before);
}

TEST_F(HistoryBrowserTest, TheGameMenuOffersKnownGamesAndFilters) {
    write_history(json::array({conversation(1, "Hades"), conversation(2, "Elden Ring"),
                               conversation(3, "Hades"), conversation(4)}));
    HistoryBrowser* b = open();
    QComboBox* menu = b->game_menu();
    // The fixed first item, then each game once in alphabetical order: Hades appears in two
    // conversations but takes one line, and the conversation without a game adds none.
    ASSERT_EQ(menu->count(), 3);
    EXPECT_EQ(menu->itemText(0), "All games");
    EXPECT_EQ(menu->itemText(1), "Elden Ring");
    EXPECT_EQ(menu->itemText(2), "Hades");
    menu->setCurrentIndex(2);
    // The filter acts on activated, which setCurrentIndex alone does not send.
    emit menu->activated(2);
    ASSERT_TRUE(next_render(b));
    EXPECT_THAT(texts(b, "history_card_title"), ::testing::ElementsAre("question 3", "question 1"));
}

TEST_F(HistoryBrowserTest, ClearAllAsksFirstThenLeavesTheEmptyText) {
    write_history(json::array({conversation(1)}));
    HistoryBrowser* b = open();
    ASSERT_TRUE(b->clear_button()->isVisibleTo(host.get()));
    confirm = false;
    QTest::mouseClick(b->clear_button(), Qt::LeftButton);
    // A refusal leaves the stored entry in place; the file is read directly because no render
    // follows.
    EXPECT_EQ(history_store::list_entries("", "", history()).size(), 1u);
    confirm = true;
    QTest::mouseClick(b->clear_button(), Qt::LeftButton);
    ASSERT_TRUE(next_render(b));
    EXPECT_THAT(texts(b, "history_empty"), ::testing::ElementsAre("No matching history yet."));
    EXPECT_EQ(testing::written_json(history()), json::array());
    // One question for each click, and no "done": clearing does not leave the page.
    EXPECT_THAT(calls, ::testing::ElementsAre("confirm", "confirm"));
}

TEST_F(HistoryBrowserTest, WithoutAHistoryThereIsNothingToClear) {
    HistoryBrowser* b = open();
    EXPECT_FALSE(b->clear_button()->isVisibleTo(host.get()));
    EXPECT_THAT(texts(b, "history_empty"), ::testing::ElementsAre("No matching history yet."));
}

TEST_F(HistoryBrowserTest, BookmarkingKeepsTheLastTurnWithItsGameModeAndSources) {
    // The two turns differ in question, answer and mode, and only the last has sources, so a
    // bookmark made from the wrong turn would show in the checks below.
    json turns = json::array({turn("first", "one"), turn("last", "two", "build_loadout")});
    turns[1]["sources"] = json::array({json::array({"Guide", "1 day", "https://example.com"})});
    write_history(json::array({conversation(1, "Hades", turns)}));
    HistoryBrowser* b = open();
    auto* mark = b->findChild<FocusedButton*>("history_bookmark");
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->text(), "\u2606 Bookmark");
    QTest::mouseClick(mark, Qt::LeftButton);
    ASSERT_TRUE(next_render(b));
    // Looked up again after the render, since the cards may have been rebuilt and the old pointer
    // with them.
    mark = b->findChild<FocusedButton*>("history_bookmark");
    EXPECT_EQ(mark->text(), "\u2605 Bookmarked");
    const json stored = testing::written_json(bookmarks()).value_or(json());
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]["question"], "last");
    EXPECT_EQ(stored[0]["answer"], "two");
    EXPECT_EQ(stored[0]["game_name"], "Hades");
    EXPECT_EQ(stored[0]["mode"], "build_loadout");
    EXPECT_EQ(stored[0]["sources"], turns[1]["sources"]);
    QTest::mouseClick(mark, Qt::LeftButton);
    ASSERT_TRUE(next_render(b));
    // Removing the only bookmark leaves an empty list in the file, not a missing file.
    EXPECT_EQ(testing::written_json(bookmarks()), json::array());
    EXPECT_THAT(toasts, ::testing::ElementsAre("Saved to Bookmarks.", "Removed from Bookmarks."));
}

TEST_F(HistoryBrowserTest, OpeningLeavesThePageThenReopens) {
    write_history(json::array({conversation(1)}));
    HistoryBrowser* b = open();
    QTest::mouseClick(b->findChild<FocusedButton*>("history_open"), Qt::LeftButton);
    // Right after the click, once the button pressed is no longer handling it.
    EXPECT_TRUE(calls.empty());
    ASSERT_TRUE(wait_until([&] { return calls.size() == 2; }));
    // The page is left before the conversation opens; the order is part of the contract with the
    // caller.
    EXPECT_THAT(calls, ::testing::ElementsAre("done", "open id-1"));
}

}  // namespace
}  // namespace corvale
