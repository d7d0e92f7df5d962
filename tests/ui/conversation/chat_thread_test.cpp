/*
 * Drives a chat transcript widget through a conversation and checks its bubbles: states, labels,
 * colours, footers, sources, scrolling and scaling. A fixture builds a shown thread whose timers
 * run on a hand-moved clock and whose callbacks record opened links and bookmarks, so timing and
 * clicks are checked without real waits or a browser. Most tests add a question, start an answer,
 * then update and finish, stop or fail it, because an answer takes its question from the message
 * before it. The later tests work on the text label alone and compare its kept paragraph layouts
 * with a label built afresh. Layout and painting arrive through the event loop, so those checks
 * poll with wait_until or process events first.
 */
#include "ui/conversation/chat_thread.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../../support/wheel.h"
#include "core/app/config.h"
#include "core/panel/panel_geometry.h"
#include "manual_clock.h"
#include "ui/components/focused_tokens.h"
#include "ui/components/ui_scale.h"
#include "ui/conversation/bubble_card.h"
#include "wait_until.h"

namespace corvale {
namespace {

using testing::wait_until;

// Decodes the literal as UTF-8, so labels holding characters such as the ellipsis, the caret or a
// star compare equal to what the widgets show.
QString q(const char* text) {
    return QString::fromUtf8(text);
}

// Reads the colour from the label's palette rather than from painted pixels, so it can be checked
// without waiting for a paint.
QColor text_color(const QWidget* label) {
    return label->palette().color(QPalette::WindowText);
}

// Builds a source in its positional form: title, age, url. The order matters because an array
// carries no keys; the sources test also passes the same three values as an object.
json triple(const std::string& title, const std::string& age, const std::string& url) {
    return json::array({title, age, url});
}

// The helpers leave the thread in a known state and the fields below collect what its callbacks
// report. Tests hold raw ChatBubble pointers, but the bubbles belong to the thread, so such a
// pointer must not be used after clear() or another make_thread().
class ChatThreadTest : public ::testing::Test {
  protected:
    void SetUp() override { make_thread(); }

    // Builds a thread and drops the one before it, so a test can call this again to start over.
    // The clock and the recorded calls are not reset. Without a bookmark the callback stays an
    // empty std::function, which is how the thread is told to offer no star.
    void make_thread(bool with_bookmark = true) {
        ChatThread::BookmarkCallback bookmark;
        if (with_bookmark) {
            // Records the pair and answers with bookmark_result as it stands at the time of the
            // click. The star follows that answer: true gives the filled star, false the outlined
            // one.
            bookmark = [this](const std::string& question, const std::string& answer) {
                bookmark_calls.emplace_back(question, answer);
                return bookmark_result;
            };
        }
        // The 13 is the text size the font checks start from: answers are expected at 13 points,
        // the full empty title at 14 and its body at 10.
        thread = std::make_unique<ChatThread>(
            nullptr, q("#8B6BFF"), 460, 13,
            [this](const std::string& url) { opened_urls.push_back(url); }, DEFAULT_EMPTY_TITLE,
            bookmark);
        // Handed over before any bubble exists, so the copy reset and the hover check are both
        // timed by the manual clock and run when a test advances it.
        thread->set_clock(clock);
        thread->resize(520, 400);
        thread->show();
    }

    // Takes the short way from Thinking to Finished with no streamed update between. The user
    // message has to come first, since start_answer gives the bubble the latest question, and the
    // star later hands that question to the bookmark callback.
    ChatBubble* finished_answer(const std::string& question, const std::string& answer,
                                const json& sources = json::array()) {
        thread->add_user_message(question);
        ChatBubble* bubble = thread->start_answer("lore");
        thread->finish_answer(bubble, answer, sources);
        return bubble;
    }

    // Declared before the thread, so it is destroyed after it: members go in reverse order, and
    // the thread has been given this clock.
    testing::ManualClock clock;
    std::unique_ptr<ChatThread> thread;
    std::vector<std::pair<std::string, std::string>> bookmark_calls;
    std::vector<std::string> opened_urls;
    bool bookmark_result = true;
};

TEST_F(ChatThreadTest, AnswerGoesFromThinkingToStreamingToFinished) {
    // isVisibleTo asks whether the widget would show if the thread did, so the result depends on
    // the thread hiding its own child and not on the state of the window.
    EXPECT_TRUE(thread->empty_state()->isVisibleTo(thread.get()));
    thread->add_user_message("Who is the boss?");
    EXPECT_FALSE(thread->empty_state()->isVisibleTo(thread.get()));
    ChatBubble* bubble = thread->start_answer("lore");
    EXPECT_EQ(bubble->question(), "Who is the boss?");
    EXPECT_EQ(bubble->text_label()->text(), q("Corvale is thinking…"));
    EXPECT_TRUE(bubble->text_label()->font().italic());
    EXPECT_EQ(text_color(bubble->text_label()), qcolor(TEXT_DIM));
    EXPECT_EQ(bubble->mode_label()->text(), q("RESPONDING"));

    thread->update_answer(bubble, "");  // an empty update keeps the thinking state
    EXPECT_EQ(bubble->state(), ChatBubble::State::Thinking);
    EXPECT_EQ(bubble->text_label()->text(), q("Corvale is thinking…"));

    // The first text that is not empty moves the bubble to Streaming, and the dim italic
    // placeholder style has to go with the placeholder. The caret is added to the label for
    // display and is gone once the answer is finished.
    thread->update_answer(bubble, "It is");
    EXPECT_EQ(bubble->state(), ChatBubble::State::Streaming);
    EXPECT_EQ(bubble->text_label()->text(), q("It is▍"));
    EXPECT_FALSE(bubble->text_label()->font().italic());
    EXPECT_EQ(text_color(bubble->text_label()), qcolor(TEXT_MAIN));
    EXPECT_EQ(bubble->mode_label()->text(), q("RESPONDING"));

    thread->finish_answer(bubble, "It is Malenia.", json::array());
    EXPECT_EQ(bubble->state(), ChatBubble::State::Finished);
    EXPECT_EQ(bubble->text_label()->text(), q("It is Malenia."));
    EXPECT_EQ(bubble->mode_label()->text(), q("LORE"));
    EXPECT_EQ(text_color(bubble->mode_label()), qcolor(TEXT_FAINT));
    // ASSERT rather than EXPECT, because a null button would be dereferenced further down and
    // crash the whole test program instead of failing this test.
    ASSERT_NE(bubble->copy_button(), nullptr);
    ASSERT_NE(bubble->star_button(), nullptr);
    EXPECT_EQ(bubble->star_button()->text(), q("☆"));
    EXPECT_EQ(bubble->sources_toggle(), nullptr);
    EXPECT_EQ(bubble->findChild<QWidget*>("sources_block"), nullptr);
}

TEST_F(ChatThreadTest, ModeLabelsAndSpeakers) {
    thread->add_user_message("q");
    ChatBubble* user = thread->bubbles().front();
    EXPECT_EQ(user->speaker_label()->text(), q("YOU"));
    EXPECT_EQ(text_color(user->speaker_label()), QColor("#8B6BFF"));
    EXPECT_EQ(user->mode_label()->text(), QString());
    // The user's card is filled with the accent colour darkened by the factor 0.42, while the
    // speaker label above carries the accent itself.
    EXPECT_EQ(user->card()->fill(), QColor(qstr(_darken_hex("#8B6BFF", 0.42))));
    // Maps each mode to the label its finished answer shows. Labels are not simply the mode in
    // capitals: enemy_id reads IDENTIFY, and codex_plan shares GENERAL with the general mode.
    for (const auto& [mode, label] :
         std::vector<std::pair<std::string, const char*>>{{"general", "GENERAL"},
                                                          {"build_loadout", "BUILD / LOADOUT"},
                                                          {"enemy_id", "IDENTIFY"},
                                                          {"lore", "LORE"},
                                                          {"codex_plan", "GENERAL"}}) {
        ChatBubble* bubble = thread->start_answer(mode);
        EXPECT_EQ(bubble->speaker_label()->text(), q("ONDREL"));
        thread->finish_answer(bubble, "a", json::array());
        EXPECT_EQ(bubble->mode_label()->text(), q(label)) << mode;
    }
}

TEST_F(ChatThreadTest, WithoutBookmarkCallbackThereIsNoStar) {
    make_thread(/*with_bookmark=*/false);
    ChatBubble* bubble = finished_answer("q", "a");
    EXPECT_NE(bubble->copy_button(), nullptr);
    EXPECT_EQ(bubble->star_button(), nullptr);
}

// A title may be 60 characters long. With 61 it is cut to 57 plus three dots, which makes 60
// again, while one of exactly 60 stays whole and the age follows it in brackets.
TEST_F(ChatThreadTest, SourcesBlockCutsTitlesShowsAgesAndToggles) {
    const std::string title61(61, 'x');
    const std::string title60(60, 'y');
    // Six entries of mixed shape: two full triples, an object, a bare number, an array holding
    // just a title and an array of numbers. Malformed ones still take a row, so the toggle counts
    // 6 and row indexes match the input order.
    ChatBubble* bubble = finished_answer(
        "q", "a",
        json::array({triple(title61, "", "https://a"), triple(title60, "2 days ago", ""),
                     json{{"title", "Object form"}, {"age", ""}, {"url", "https://c"}}, 42,
                     json::array({"only title"}), json::array({1, 2, 3})}));
    QPushButton* toggle = bubble->sources_toggle();
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->text(), q("Sources · 6  ▸"));
    EXPECT_FALSE(bubble->sources_list()->isVisibleTo(bubble));

    const auto rows = bubble->sources_list()->findChildren<QPushButton*>("source_row");
    ASSERT_EQ(rows.size(), 6);
    EXPECT_EQ(rows[0]->text(), QString(57, 'x') + "...");
    EXPECT_EQ(rows[1]->text(), QString::fromStdString(title60) + "  (2 days ago)");
    EXPECT_EQ(rows[2]->text(), q("Object form"));
    EXPECT_EQ(rows[3]->text(), QString());  // not a triple: an empty row
    // A title with no age or url after it is shown as it is. The next row holds numbers where
    // strings belong and comes out empty.
    EXPECT_EQ(rows[4]->text(), q("only title"));
    EXPECT_EQ(rows[5]->text(), QString());

    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_EQ(toggle->text(), q("Sources · 6  ▾"));
    EXPECT_TRUE(bubble->sources_list()->isVisibleTo(bubble));
    QTest::mouseClick(rows[0], Qt::LeftButton);
    QTest::mouseClick(rows[1], Qt::LeftButton);  // no URL: nothing happens
    QTest::mouseClick(rows[3], Qt::LeftButton);
    // Three rows were clicked but one address is recorded, which shows that the row without a url
    // and the malformed one did not reach the callback.
    EXPECT_THAT(opened_urls, ::testing::ElementsAre("https://a"));
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_EQ(toggle->text(), q("Sources · 6  ▸"));
    EXPECT_FALSE(bubble->sources_list()->isVisibleTo(bubble));

    // A second completion replaces the block.
    thread->finish_answer(bubble, "b", json::array({triple("One", "", "")}));
    // No events are processed between the second completion and this count, so the old block must
    // already have left the bubble's children. One merely waiting for deleteLater would still be
    // found and make the count 2. The new block starts folded again.
    EXPECT_EQ(bubble->findChildren<QWidget*>("sources_block").size(), 1);
    EXPECT_EQ(bubble->sources_toggle()->text(), q("Sources · 1  ▸"));
}

// Each é takes two bytes in UTF-8, so the title is 61 characters but 122 bytes. A cut at 57 bytes
// would keep 28 letters and half of another; the expected text keeps 57 whole letters.
TEST_F(ChatThreadTest, SourceTitleCutCountsCharactersNotBytes) {
    std::string title;
    for (int i = 0; i < 61; ++i)
        title += "é";
    QString expected;
    for (int i = 0; i < 57; ++i)
        expected += QChar(0xE9);
    EXPECT_EQ(source_row_text(title, ""), expected + "...");
}

TEST_F(ChatThreadTest, StopKeepsTrimmedTextOrSaysStopped) {
    thread->add_user_message("q");
    ChatBubble* thinking = thread->start_answer("general");
    // Stopped before any text arrived, so there is nothing to keep and the placeholder gives way
    // to a fixed sentence, no longer in italics.
    thread->stop_answer(thinking);
    EXPECT_EQ(thinking->state(), ChatBubble::State::Stopped);
    EXPECT_EQ(thinking->text_label()->text(), q("Response stopped."));
    EXPECT_FALSE(thinking->text_label()->font().italic());
    EXPECT_EQ(thinking->mode_label()->text(), q("STOPPED"));
    EXPECT_EQ(text_color(thinking->mode_label()), qcolor(TEXT_DIM));

    ChatBubble* streaming = thread->start_answer("general");
    // White space at both ends is dropped on stopping: two spaces before the text, a space and a
    // line break after it. A stopped answer also gets no copy button and no sources.
    thread->update_answer(streaming, "  partial text \n");
    thread->stop_answer(streaming);
    EXPECT_EQ(streaming->text_label()->text(), q("partial text"));
    EXPECT_EQ(text_color(streaming->text_label()), qcolor(TEXT_MAIN));
    EXPECT_EQ(streaming->copy_button(), nullptr);
    EXPECT_EQ(streaming->sources_toggle(), nullptr);
    // A late repaint does not paint over a frozen bubble.
    thread->update_answer(streaming, "late");
    // Stopped is a final state for updates: the late text is ignored rather than bringing the
    // bubble back to Streaming.
    EXPECT_EQ(streaming->text_label()->text(), q("partial text"));
}

TEST_F(ChatThreadTest, FailureAndNoticeUseErrorStyling) {
    thread->add_user_message("q");
    ChatBubble* bubble = thread->start_answer("general");
    thread->fail_answer(bubble, "Server error (HTTP 503).");
    EXPECT_EQ(bubble->state(), ChatBubble::State::Failed);
    EXPECT_EQ(bubble->text_label()->text(), q("Server error (HTTP 503)."));
    EXPECT_EQ(text_color(bubble->text_label()), QColor("#FFB4B9"));
    EXPECT_EQ(bubble->card()->border(), QColor("#B94C5A"));
    EXPECT_EQ(bubble->card()->fill(), QColor("#25151B"));
    EXPECT_EQ(text_color(bubble->speaker_label()), QColor("#E8926B"));
    EXPECT_EQ(bubble->mode_label()->text(), q("NEEDS ATTENTION"));
    EXPECT_EQ(bubble->copy_button(), nullptr);

    // A notice looks like a failed answer but answers nothing. Its question stays empty even
    // though a user message was added just before, so it is not paired with that question.
    ChatBubble* notice = thread->add_notice("Your session expired.");
    EXPECT_EQ(notice->state(), ChatBubble::State::Failed);
    EXPECT_EQ(notice->question(), "");
    EXPECT_EQ(notice->mode(), "");
    EXPECT_EQ(notice->side(), ChatBubble::Side::Answer);
    EXPECT_EQ(notice->text_label()->text(), q("Your session expired."));
}

TEST_F(ChatThreadTest, WrapFontAndAccentFollowToExistingBubbles) {
    thread->add_user_message("q");
    ChatBubble* user = thread->bubbles().front();
    ChatBubble* thinking = thread->start_answer("general");

    // The wrap width has a floor of 200, so 150 is raised to it. The new width must reach bubbles
    // that already exist, both the question and the answer still waiting.
    thread->set_wrap(150);
    EXPECT_EQ(thread->wrap(), 200);
    EXPECT_EQ(thinking->text_label()->wrap_width(), 200);
    thread->set_wrap(600);
    EXPECT_EQ(user->text_label()->wrap_width(), 600);

    // Text size is held between 10 and 18: 30 becomes 18 and 4 becomes 10. Changing the size must
    // leave the placeholder italic, so the font is adjusted and not replaced by a plain one.
    thread->set_font_size(30);
    EXPECT_EQ(thread->font_size(), 18);
    EXPECT_EQ(thinking->text_label()->font().pointSize(), 18);
    EXPECT_TRUE(thinking->text_label()->font().italic());
    thread->set_font_size(4);
    EXPECT_EQ(thread->font_size(), 10);
    // The empty state's fonts follow the text size with an offset. The title is one point larger,
    // 10 giving 11. The body is three smaller but not below 8, so 10 gives 8 and not 7, while 16
    // gives 13.
    EXPECT_EQ(thread->empty_title_label()->font().pointSize(), 11);
    EXPECT_TRUE(thread->empty_title_label()->font().bold());
    EXPECT_EQ(thread->empty_body_label()->font().pointSize(), 8);
    thread->set_font_size(16);
    EXPECT_EQ(thread->empty_body_label()->font().pointSize(), 13);

    // The accent is applied twice over: to the user bubbles already there, and to those added
    // later, which must not fall back to the colour given at construction.
    thread->set_accent("#22C55E");
    EXPECT_EQ(user->card()->border(), QColor("#22C55E"));
    EXPECT_EQ(text_color(user->speaker_label()), QColor("#22C55E"));
    thread->add_user_message("again");
    EXPECT_EQ(thread->bubbles().back()->card()->border(), QColor("#22C55E"));
}

// The old pair is dropped and each valid record becomes a question bubble followed by an answer
// bubble, so answers sit at the odd indexes. The string in the list is skipped, which leaves three
// records and six bubbles.
TEST_F(ChatThreadTest, RebuildMakesFinishedPairs) {
    finished_answer("old", "old answer");
    thread->rebuild(json::array({json{{"question", "q1"}, {"answer", "a1"}},
                                 json{{"question", "q2"},
                                      {"answer", "a2"},
                                      {"mode", "lore"},
                                      {"sources", json::array({triple("T", "", "u")})}},
                                 json{{"question", "q3"}, {"answer", "a3"}, {"sources", "junk"}},
                                 "not a record"}));
    ASSERT_EQ(thread->bubbles().size(), 6u);
    int finished = 0;
    for (const auto& bubble : thread->bubbles()) {
        EXPECT_NE(bubble->state(), ChatBubble::State::Streaming);
        if (bubble->state() == ChatBubble::State::Finished)
            ++finished;
    }
    // Only the answers count as Finished; the three question bubbles are in some other state.
    EXPECT_EQ(finished, 3);
    // The first record has no mode and shows GENERAL. Further down, the third record's sources are
    // a string instead of an array and are treated as none, so its answer has no toggle.
    EXPECT_EQ(thread->bubbles()[1]->mode_label()->text(), q("GENERAL"));
    EXPECT_EQ(thread->bubbles()[3]->mode_label()->text(), q("LORE"));
    EXPECT_EQ(thread->bubbles()[3]->question(), "q2");
    EXPECT_NE(thread->bubbles()[3]->sources_toggle(), nullptr);
    EXPECT_EQ(thread->bubbles()[5]->sources_toggle(), nullptr);
}

TEST_F(ChatThreadTest, CopyPutsTextOnClipboardAndResetsAfterTheFirstPress) {
    ChatBubble* bubble = finished_answer("q", "Copy me");
    QPushButton* copy = bubble->copy_button();
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_EQ(copy->text(), q("Copied!"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), q("Copy me"));
    // The reset is due 1200 ms after the first press. The second press comes at 700, and 499 more
    // makes 1199, where the label still reads Copied!; one more millisecond resets it. Had the
    // second press restarted the delay, the label would last until 1900.
    clock.advance(700);
    QTest::mouseClick(copy, Qt::LeftButton);  // the second press does not restart the reset
    EXPECT_EQ(copy->text(), q("Copied!"));
    clock.advance(499);
    EXPECT_EQ(copy->text(), q("Copied!"));
    clock.advance(1);
    EXPECT_EQ(copy->text(), q("Copy"));
    // Nothing is left waiting, so the second press did not queue a reset of its own either.
    EXPECT_EQ(clock.pending(), 0u);
}

TEST_F(ChatThreadTest, CopyResetIsSkippedWhenTheButtonIsGone) {
    // The footer is rebuilt under a pending reset, then the whole bubble goes.
    ChatBubble* bubble = finished_answer("q", "a");
    QTest::mouseClick(bubble->copy_button(), Qt::LeftButton);
    // Finishing again replaces the footer, so the reset still pending was made for a button that
    // is no longer there. When it falls due it must not touch that button, and the new one reads
    // Copy from the start.
    thread->finish_answer(bubble, "b", json::array());
    clock.advance(1200);
    EXPECT_EQ(bubble->copy_button()->text(), q("Copy"));
    QTest::mouseClick(bubble->copy_button(), Qt::LeftButton);
    // Here the bubble itself is removed while a reset is pending. Advancing the clock past 1200 ms
    // then has to run without reaching into the deleted bubble.
    thread->clear();
    clock.advance(1200);
    EXPECT_TRUE(thread->bubbles().empty());
}

TEST_F(ChatThreadTest, StarShowsOnHoverHidesAfterLeaveCheckAndToggles) {
    ChatBubble* bubble = finished_answer("Which sword?", "Moonveil");
    bool pointer_inside = false;
    // Replaces the bubble's own test for the pointer, so the result does not depend on where the
    // real mouse happens to be. The variable is captured by reference and can be changed between
    // steps.
    bubble->pointer_over = [&pointer_inside](const QWidget*) { return pointer_inside; };
    QPushButton* star = bubble->star_button();
    EXPECT_FALSE(star->isVisibleTo(bubble));

    QEvent enter(QEvent::Enter);
    QEvent leave(QEvent::Leave);
    // sendEvent delivers the event before it returns, so the star can be checked on the next line
    // without running the event loop.
    QCoreApplication::sendEvent(bubble, &enter);
    EXPECT_TRUE(star->isVisibleTo(bubble));

    // Leaving onto a child widget: the check finds the pointer still inside.
    pointer_inside = true;
    QCoreApplication::sendEvent(bubble, &leave);
    clock.advance(120);
    EXPECT_TRUE(star->isVisibleTo(bubble));

    // Leaving and coming back before the check cancels it.
    pointer_inside = false;
    QCoreApplication::sendEvent(bubble, &leave);
    clock.advance(60);
    QCoreApplication::sendEvent(bubble, &enter);
    // By now 260 ms have passed since the leave, well beyond the 120 of the check, and the pointer
    // is reported as outside. The star can still be showing only because the enter at 60 ms
    // cancelled the check.
    clock.advance(200);
    EXPECT_TRUE(star->isVisibleTo(bubble));

    // The check runs 120 ms after the leave.
    QCoreApplication::sendEvent(bubble, &leave);
    clock.advance(119);
    EXPECT_TRUE(star->isVisibleTo(bubble));
    clock.advance(1);
    EXPECT_FALSE(star->isVisibleTo(bubble));

    // The star was hidden by the check above, so the pointer has to enter again before the star is
    // clicked.
    QCoreApplication::sendEvent(bubble, &enter);
    QTest::mouseClick(star, Qt::LeftButton);
    ASSERT_EQ(bookmark_calls.size(), 1u);
    EXPECT_EQ(bookmark_calls[0],
              std::make_pair(std::string("Which sword?"), std::string("Moonveil")));
    EXPECT_EQ(star->text(), q("★"));
    EXPECT_THAT(star->styleSheet().toStdString(), ::testing::HasSubstr(std::string(ACCENT_LIGHT)));
    // The glyph follows what the callback returns, not a flag flipped on each click: with false
    // returned, the star goes back to its outline.
    bookmark_result = false;
    QTest::mouseClick(star, Qt::LeftButton);
    EXPECT_EQ(star->text(), q("☆"));
}

// A stream can end in the middle of a character. The bytes of an unfinished one are held back
// until the rest arrive, so no replacement mark flashes up while an answer grows.
TEST_F(ChatThreadTest, StreamedTextShowsWholeCharactersWhereverTheStreamCutsIt) {
    thread->add_user_message("Price?");
    ChatBubble* bubble = thread->start_answer();
    const QString caret = q("\u258D");
    // Two-, three- and four-byte characters, cut after every byte.
    const std::string answer = "Ça coûte 5 € \xF0\x9F\x8E\xAE\nfin";
    // Feeds every prefix of the answer, one byte longer each time, so each multi-byte character is
    // cut at each possible place.
    for (size_t n = 1; n <= answer.size(); ++n) {
        const std::string part = answer.substr(0, n);
        thread->update_answer(bubble, part);
        const QString shown = bubble->text_label()->text();
        ASSERT_FALSE(shown.contains(QChar(0xFFFD))) << n;
        ASSERT_TRUE(shown.endsWith(caret)) << n;
        const QString decoded = QString::fromUtf8(part.data(), qsizetype(part.size()));
        // A prefix that decodes without the mark ends on a whole character and must be shown
        // exactly. The euro sign has three bytes, so after the first or second the decoded prefix
        // ends in a mark, and just the two checks above apply.
        if (!decoded.contains(QChar(0xFFFD))) {
            ASSERT_EQ(shown, decoded + caret) << n;
        }
    }
    // A text that does not continue the last one replaces it.
    thread->update_answer(bubble, "Another start");
    EXPECT_EQ(bubble->text_label()->text(), q("Another start") + caret);
    // Broken bytes show as the replacement mark, as they would in one piece.
    thread->update_answer(bubble, "Another start \xFF");
    thread->update_answer(bubble, "Another start \xFF\x01 end");
    EXPECT_EQ(bubble->text_label()->text(), display_text("Another start \xFF\x01 end") + caret);
}

TEST_F(ChatThreadTest, StreamingUpdatesCreateNoWidgets) {
    thread->add_user_message("q");
    ChatBubble* bubble = thread->start_answer("general");
    thread->update_answer(bubble, "x");
    // Counted after the first update, so whatever the change from Thinking to Streaming creates is
    // not part of the measure. The 200 updates that follow must reuse the same label.
    const auto before = thread->findChildren<QObject*>().size();
    std::string text;
    for (int i = 0; i < 200; ++i) {
        text += "piece ";
        thread->update_answer(bubble, text);
    }
    EXPECT_EQ(thread->findChildren<QObject*>().size(), before);
}

TEST_F(ChatThreadTest, EmptyStatesFullCompactAndCentred) {
    EXPECT_EQ(thread->empty_title_label()->text(), q(DEFAULT_EMPTY_TITLE));
    EXPECT_EQ(thread->empty_title_label()->font().pointSize(), 14);
    EXPECT_EQ(thread->empty_body_label()->text(),
              q("Ask about the game, your build, or what is on screen."));
    EXPECT_EQ(text_color(thread->empty_body_label()), qcolor(TEXT_FAINT));
    EXPECT_NE(thread->empty_state()->findChild<QWidget*>("chat_empty_tile"), nullptr);

    thread->set_compact_empty(true);
    EXPECT_EQ(thread->empty_title_label()->text(), q("Ask Ondrel anything."));
    EXPECT_EQ(thread->empty_title_label()->font().pointSize(), 13);
    // The compact form has a title and no body, so the body label is null until the full form
    // returns. Labels are fetched anew after each change of form instead of being kept in
    // variables.
    EXPECT_EQ(thread->empty_body_label(), nullptr);
    thread->set_compact_empty(false);
    EXPECT_EQ(thread->empty_title_label()->text(), q(DEFAULT_EMPTY_TITLE));
    ASSERT_NE(thread->empty_body_label(), nullptr);

    thread->set_empty_centered(true);
    // Centring stretches the empty state to the height of the view, less at most 20 pixels. The
    // new height comes with a later layout pass, hence the wait.
    EXPECT_TRUE(wait_until(
        [&] { return thread->empty_state()->height() >= thread->viewport()->height() - 20; }));
    const QRect title = thread->empty_title_label()->geometry();
    // The title's geometry is relative to its parent, so the parent's own offset is added before
    // comparing with the view. Text left at the top would have its middle within the first
    // quarter.
    const int middle = title.center().y() + thread->empty_title_label()->parentWidget()->y();
    EXPECT_GT(middle, thread->viewport()->height() / 4);

    finished_answer("q", "a");
    EXPECT_FALSE(thread->empty_state()->isVisibleTo(thread.get()));
    thread->clear();
    EXPECT_TRUE(thread->empty_state()->isVisibleTo(thread.get()));
    EXPECT_TRUE(thread->bubbles().empty());
}

// The empty state in a view too short for it, as in the smallest compact panel: every line of
// its title and text is laid out whole, and what does not fit is reached by scrolling.
TEST_F(ChatThreadTest, AShortViewCutsNoLineOfTheEmptyState) {
    for (const bool centred : {false, true}) {
        for (const int view_height : {60, 90, 120, 150}) {
            SCOPED_TRACE(::testing::Message()
                         << (centred ? "centred" : "at the top") << ", " << view_height << " px");
            // A fresh thread for each of the eight cases, so no size or scroll position carries
            // over from the one before.
            make_thread();
            thread->set_empty_centered(centred);
            thread->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            // Shrunk from the panel's usual size, as the grip does.
            thread->set_wrap(compact_chat_wrap_for_width(PANEL_WIDTH));
            // The wide layout is completed first, so the shrink below has to replace heights
            // already worked out for wide lines. Starting out narrow would not show a label that
            // keeps its old, too small height.
            thread->resize(PANEL_WIDTH - 40, 300);
            QApplication::processEvents();
            thread->resize(MIN_COMPACT_PANEL_WIDTH - 40, view_height);
            thread->set_wrap(compact_chat_wrap_for_width(MIN_COMPACT_PANEL_WIDTH));
            QApplication::processEvents();
            for (WrappedText* label : {thread->empty_title_label(), thread->empty_body_label()}) {
                ASSERT_NE(label, nullptr);
                SCOPED_TRACE(label->objectName().toStdString());
                // Narrower text wraps onto more lines. The label has to be given at least the
                // height it needs at its actual width, or its last lines would be cut off.
                EXPECT_TRUE(wait_until([&] {
                    return label->height() >= label->heightForWidth(label->width());
                })) << label->height()
                    << " px for " << label->heightForWidth(label->width());
            }
            // The reader turns the wheel down over it.
            QWidget* view = thread->viewport();
            // A delta of -120 is one notch of the wheel towards the user. Events are processed
            // after each turn so that the scroll takes effect before the next one.
            for (int turn = 0; turn < 5; ++turn) {
                testing::send_wheel(view, -120);
                QApplication::processEvents();
            }
            const QWidget* body = thread->empty_body_label();
            // Maps the bottom edge of the body into view coordinates. At or above the view's
            // height means the end of the text has been scrolled into sight.
            const int bottom = body->mapTo(thread->viewport(), QPoint(0, body->height())).y();
            EXPECT_LE(bottom, thread->viewport()->height())
                << "the text's end cannot be scrolled to";
        }
    }
}

// A new conversation in a view shorter than the empty state: the greeting is read from its top,
// not left scrolled to its end with the tile cut off; the next question follows the end again.
TEST_F(ChatThreadTest, ANewConversationInAShortViewShowsTheGreetingFromItsTop) {
    thread->resize(MIN_COMPACT_PANEL_WIDTH - 40, 90);
    thread->set_wrap(compact_chat_wrap_for_width(MIN_COMPACT_PANEL_WIDTH));
    for (int i = 0; i < 4; ++i)
        finished_answer("question " + std::to_string(i), std::string(400, 'a'));
    QScrollBar* bar = thread->verticalScrollBar();
    // Makes sure the starting point is right: the content overflows and the view sits at its end,
    // as it does when following answers. Without that, clear() would have no scroll position to
    // undo.
    ASSERT_TRUE(wait_until([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }));
    thread->clear();
    const QWidget* tile = thread->empty_state()->findChild<QWidget*>("chat_empty_tile");
    ASSERT_NE(tile, nullptr);
    // The check has meaning only if the greeting is taller than the view. If it fitted, the scroll
    // range would be empty and the bar would be at its minimum in any case.
    ASSERT_TRUE(wait_until([&] {
        return thread->widget()->height() > thread->viewport()->height();
    })) << "the empty state fits: the case is not shown";
    QTest::qWait(50);  // the layout settles and the range changes with it
    EXPECT_EQ(bar->value(), bar->minimum());
    EXPECT_GE(tile->mapTo(thread->viewport(), QPoint(0, 0)).y(), 0) << "the greeting's tile is cut";
    // Going to the top for the greeting must not switch off following for good: the next answer
    // scrolls to the end again.
    finished_answer("next", std::string(400, 'b'));
    EXPECT_TRUE(wait_until([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }))
        << "the new answer is not followed";
}

TEST_F(ChatThreadTest, HostileTextIsShownPlainAndNeverCrashes) {
    thread->add_user_message("<b>bold?</b>");
    EXPECT_EQ(thread->bubbles().front()->text_label()->text(), q("<b>bold?</b>"));
    ChatBubble* bubble = thread->start_answer("general");
    // The explicit length of 5 keeps the zero byte, at which a plain C string would end. In the
    // label the zero byte, 0x01 and 0x7F vanish, 0xFF and 0xFE each turn into a replacement mark,
    // and tab and newline stay.
    const std::string hostile = std::string("a\0b\x01\x7f", 5) + "\xff\xfe" + "\tc\n";
    thread->update_answer(bubble, hostile);
    EXPECT_EQ(bubble->text_label()->text(), q("ab\uFFFD\uFFFD\tc\n▍"));
    thread->finish_answer(bubble, hostile, json::array());
    EXPECT_EQ(bubble->text(), hostile);  // Copy and bookmarks get the text as received

    ChatBubble* big = thread->start_answer("general");
    const std::string megabyte(1 << 20, 'm');
    thread->update_answer(big, megabyte);
    thread->finish_answer(big, megabyte, json::array());
    QCoreApplication::processEvents();
    // Shown up to the limit with the note; Copy keeps the megabyte.
    EXPECT_EQ(big->text_label()->text(), shown_text(megabyte));
    // Display limits apply to the label alone. The bubble keeps all 1,048,576 characters.
    EXPECT_EQ(big->text(), megabyte);
}

// The empty state shares the column with the bubbles and is switched between forms while some
// exist. New bubbles must still be placed after the old ones wherever it ends up, so the order is
// checked in the list, in the layout and on screen.
TEST_F(ChatThreadTest, BubblesStayInOrderWhenTheEmptyStateChangesForm) {
    finished_answer("first", "one");
    thread->set_compact_empty(true);
    finished_answer("second", "two");
    thread->set_empty_centered(true);
    thread->set_compact_empty(false);
    finished_answer("third", "three");
    thread->add_notice("a notice");

    std::vector<QWidget*> laid_out;
    QLayout* column = thread->widget()->layout();
    for (int i = 0; i < column->count(); ++i) {
        // Layout items that are not bubbles, such as the empty state, give a null cast and are
        // passed over. What remains is compared by pointer, so the same widgets must appear in the
        // same order.
        if (auto* bubble = qobject_cast<ChatBubble*>(column->itemAt(i)->widget()))
            laid_out.push_back(bubble);
    }
    std::vector<QWidget*> expected(thread->bubbles().begin(), thread->bubbles().end());
    EXPECT_EQ(laid_out, expected);
    const auto texts = [&] {
        std::vector<std::string> out;
        for (const auto& bubble : thread->bubbles())
            out.push_back(bubble->text());
        return out;
    };
    EXPECT_THAT(texts(), ::testing::ElementsAre("first", "one", "second", "two", "third", "three",
                                                "a notice"));
    // And on screen, top to bottom.
    EXPECT_TRUE(wait_until([&] {
        // Each bubble must lie strictly below the one before it. Before the layout pass, positions
        // can still be equal, so the condition is polled.
        for (size_t i = 1; i < expected.size(); ++i) {
            if (expected[i]->y() <= expected[i - 1]->y())
                return false;
        }
        return true;
    }));
}

// The interface scale reaches every size and font of the transcript.
class ChatThreadScaleTest : public ChatThreadTest {
  protected:
    void SetUp() override {
        // Set before the base SetUp, so the thread is built with the scale already in force.
        set_ui_scale(_ui_scale_for_text_size(18.0));  // 1.2
        ChatThreadTest::SetUp();
    }
    // The scale is shared by the whole program, so leaving it at 1.2 would change the sizes
    // expected by tests that run afterwards.
    void TearDown() override { set_ui_scale(1.0); }
};

TEST_F(ChatThreadScaleTest, FontsAndSizesFollowTheTextSizeSetting) {
    const double scale = 1.2;
    const QWidget* tile = thread->empty_state()->findChild<QWidget*>("chat_empty_tile");
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->size(), QSize(43, 43));  // 36 x 1.2, rounded
    const QLabel* letter = tile->findChild<QLabel*>();
    ASSERT_NE(letter, nullptr);
    // Font sizes are scaled without rounding, 18 points becoming 21.6, so they are compared as
    // floating-point values. Pixel sizes such as the tile's are rounded to whole numbers.
    EXPECT_DOUBLE_EQ(letter->font().pointSizeF(), 18 * scale);
    EXPECT_DOUBLE_EQ(thread->empty_title_label()->font().pointSizeF(), 14 * scale);
    EXPECT_DOUBLE_EQ(thread->empty_body_label()->font().pointSizeF(), 10 * scale);

    ChatBubble* bubble =
        finished_answer("q", "Scaled answer", json::array({triple("A source", "1 day ago", "u")}));
    // Switched before the table is built, because the table holds pointers to the labels and
    // expects the compact title at 13 points, not the full one at 14.
    thread->set_compact_empty(true);
    struct Font {
        const char* what;
        const QWidget* widget;
        double points;  // before scaling
    };
    const Font fonts[] = {
        {"empty title (compact)", thread->empty_title_label(), 13},
        {"speaker", bubble->speaker_label(), 8},
        {"mode label", bubble->mode_label(), 8},
        {"answer text", bubble->text_label(), 13},
        {"question text", thread->bubbles().front()->text_label(), 13},
        {"copy", bubble->copy_button(), 10},
        {"star", bubble->star_button(), 13},
        {"sources toggle", bubble->sources_toggle(), 10},
        {"source row", bubble->sources_list()->findChild<QPushButton*>("source_row"), 10},
    };
    for (const Font& f : fonts) {
        ASSERT_NE(f.widget, nullptr) << f.what;
        EXPECT_DOUBLE_EQ(f.widget->font().pointSizeF(), f.points * scale) << f.what;
    }
    struct Height {
        const char* what;
        const QWidget* widget;
        int height;  // scaled
    };
    const Height heights[] = {
        {"copy", bubble->copy_button(), 24},
        {"star", bubble->star_button(), 24},
        {"sources toggle", bubble->sources_toggle(), 31},
        {"source row", bubble->sources_list()->findChild<QPushButton*>("source_row"), 31},
    };
    for (const Height& h : heights)
        EXPECT_EQ(h.widget->maximumHeight(), h.height) << h.what;
    EXPECT_EQ(bubble->star_button()->maximumWidth(), 29);
    const QMargins card = bubble->card()->layout()->contentsMargins();
    // Each margin is scaled and rounded on its own: 14 gives 16.8 and so 17, 9 gives 10.8 and so
    // 11, 11 gives 13.2 and so 13.
    EXPECT_EQ(card, QMargins(17, 11, 17, 13));             // 14, 9, 14, 11
    EXPECT_EQ(thread->widget()->layout()->spacing(), 10);  // 8 between bubbles

    // A size change keeps the scale.
    thread->set_font_size(16);
    EXPECT_DOUBLE_EQ(bubble->text_label()->font().pointSizeF(), 16 * scale);
    // The compact form is still on, so its title has the text size itself, 16, and not one point
    // more as in the full form.
    EXPECT_DOUBLE_EQ(thread->empty_title_label()->font().pointSizeF(), 16 * scale);
}

}  // namespace
}  // namespace corvale

namespace corvale {
namespace {

// Every paragraph laid out anew at the width asked: what a widget without kept layouts gives.
int fresh_height(const QString& text, int wrap, int width) {
    WrappedText fresh(nullptr);
    fresh.set_wrap_width(wrap);
    fresh.setText(text);
    return fresh.heightForWidth(width);
}

// Renders the label onto white. Leaving out the window background flag keeps the white fill, so
// two images differ where the text differs and not through the widget's backdrop.
QImage painted(WrappedText& text) {
    QImage image(text.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    text.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Joins count paragraphs, the given one and then numbered ones from 1. Two calls with the same
// count differ in the first paragraph alone, which is what the edit tests need.
QString paragraphs(int count, const QString& first) {
    QString out = first;
    for (int i = 1; i < count; ++i)
        out +=
            QStringLiteral("\nParagraph %1 of the answer, long enough to wrap at a narrow width.")
                .arg(i);
    return out;
}

TEST(WrappedText, KeptLayoutsFollowAWidthChangeAndAnEditOfAnEarlierParagraph) {
    WrappedText text(nullptr);
    text.set_wrap_width(400);
    const QString start = paragraphs(6, QStringLiteral("Short first."));
    text.setText(start);
    const int wide = text.heightForWidth(400);

    // A narrower width wraps every paragraph again.
    EXPECT_GT(text.heightForWidth(150), wide);
    EXPECT_EQ(text.heightForWidth(150), fresh_height(start, 400, 150));
    // A narrower wrap width does too, at any width asked.
    text.set_wrap_width(120);
    // Lines break at the smaller of the wrap width and the width asked, so asking for 400 still
    // lays the text out at 120. Layouts kept for the earlier wrap width must not be used here.
    EXPECT_EQ(text.heightForWidth(400), fresh_height(start, 120, 400));
    text.set_wrap_width(400);
    EXPECT_EQ(text.heightForWidth(400), wide);

    // The first paragraph grows to several lines: the ones after it move down.
    const QString edited = paragraphs(
        6, QStringLiteral("Short first, then a paragraph that is a good deal longer and wraps "
                          "over more than one line at this width, surely."));
    text.setText(edited);
    // Paragraphs 1 to 5 have not changed, so their line breaks may be reused, but their positions
    // may not: the first one is now taller and pushes them down.
    EXPECT_EQ(text.heightForWidth(300), fresh_height(edited, 400, 300));
    // The same edit through replace_from, keeping only the first word.
    text.setText(start);
    // Keeps the first 5 characters, the word Short, and puts the rest of the edited text after
    // them. The result must match setText with the whole string, both in text and in height.
    text.replace_from(5, QStringView(edited).mid(5));
    EXPECT_EQ(text.text(), edited);
    EXPECT_EQ(text.heightForWidth(300), fresh_height(edited, 400, 300));

    // What is painted is the edited text at the new width, not a kept layout.
    text.resize(300, text.heightForWidth(300));
    WrappedText fresh(nullptr);
    fresh.set_wrap_width(400);
    fresh.setText(edited);
    // Both labels get the same size, since images of different sizes would compare as unequal
    // whatever was painted.
    fresh.resize(text.size());
    EXPECT_EQ(painted(text), painted(fresh));
}

// Records what each paint was asked to cover.
class PaintSpy : public QObject {
  public:
    // Sums up the regions of all paints since the last reset, as one change may be repainted in
    // several steps.
    QRegion asked;
    int paints = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            asked += static_cast<QPaintEvent*>(event)->region();
            ++paints;
        }
        // Returning false passes the event on, so the label still paints itself while being
        // watched.
        return false;
    }
};

TEST(WrappedText, AChangeRepaintsAtLeastEveryPixelItAlters) {
    struct Case {
        const char* name;
        qsizetype keep;  // of the text before
        QString tail;
        // Set for the case where the first paragraph itself is altered and so has to be repainted.
        // For the others, a point in that paragraph must stay out of the repaint.
        bool whole_below_first;  // the change starts in the first paragraph
    };
    const QString before = paragraphs(
        5, QStringLiteral("First paragraph, long enough to wrap over two or three lines at the "
                          "narrow width of this widget."));
    // Each case keeps the first keep characters and appends the tail. The last one keeps Fir and
    // replaces the following st with ZZ, so First becomes FirZZ: the length is the same, but the
    // change is at the very top.
    const Case cases[] = {
        {"append to the last line", before.size(), QStringLiteral(" more"), false},
        {"append wrapping onto a new line", before.size(),
         QStringLiteral(" and then a good many more words that will not fit on the line"), false},
        {"a new paragraph", before.size(), QStringLiteral("\nAnother paragraph."), false},
        {"remove the last character", before.size() - 1, QString(), false},
        {"edit of the first paragraph", 3,
         QStringView(before).mid(3).toString().replace(0, 2, QStringLiteral("ZZ")), true},
    };
    for (const Case& c : cases) {
        QWidget host;
        host.resize(320, 600);
        auto* text = new WrappedText(&host);
        text->set_wrap_width(300);
        text->setText(before);
        // Fixed and tall enough for the added lines, so the label keeps its size through the
        // change and the old and new images can be compared pixel by pixel.
        text->setGeometry(0, 0, 300, 560);
        PaintSpy spy;
        text->installEventFilter(&spy);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host)) << c.name;
        ASSERT_TRUE(wait_until([&] { return spy.paints > 0; })) << c.name;
        // Lets paints still queued from showing the window finish, so they are not mistaken for
        // the repaint caused by the edit.
        QApplication::processEvents();
        const QImage old_pixels = painted(*text);
        // Reset after taking the old image, because rendering it sends a paint for the whole label
        // through the spy, and that would make any region look covered.
        spy.asked = QRegion();
        spy.paints = 0;
        text->replace_from(c.keep, c.tail);
        ASSERT_TRUE(wait_until([&] { return spy.paints > 0; })) << c.name;
        const QRegion asked = spy.asked;  // rendering below paints too
        const QImage new_pixels = painted(*text);
        // Counts pixels that changed without being in the repainted region. On screen, those would
        // go on showing the old text.
        int outside = 0;
        for (int y = 0; y < new_pixels.height(); ++y)
            for (int x = 0; x < new_pixels.width(); ++x)
                if (new_pixels.pixel(x, y) != old_pixels.pixel(x, y) &&
                    !asked.contains(QPoint(x, y)))
                    ++outside;
        EXPECT_EQ(outside, 0) << c.name;
        // Guards the check above: if the edit altered no pixel, zero outside would prove nothing.
        EXPECT_NE(old_pixels, new_pixels) << c.name;
        // A change at the end leaves the paragraphs above out of the repaint.
        if (!c.whole_below_first) {
            // The point lies in the first line of the first paragraph, so its absence shows that
            // the repaint was limited to the part below.
            EXPECT_FALSE(asked.contains(QPoint(5, 2))) << c.name;
        }
    }
}

TEST(WrappedText, AGrowingTextLaysOutOnlyTheParagraphsThatChanged) {
    WrappedText text(nullptr);
    text.set_wrap_width(300);
    QString lines;
    // Each line ends with a newline, so the text set below has 200 paragraphs that stay the same
    // and a last one that grows.
    for (int i = 0; i < 200; ++i)
        lines += QStringLiteral("Line %1 of a streamed answer that wraps now and then.\n").arg(i);
    text.setText(lines + QStringLiteral("last"));
    const int before = text.heightForWidth(300);
    text.heightForWidth(250);  // a parent asks at its own width too
    // A running count of layouts made, read once both widths have been asked for. If layouts were
    // kept for one width at a time, going back and forth between 300 and 250 would lay out all 200
    // lines again and exceed the limit below.
    const long long laid = text.paragraph_layouts();

    text.setText(lines + QStringLiteral("last line, longer\nand one more"));
    const int after = text.heightForWidth(300);
    text.heightForWidth(250);
    EXPECT_LE(text.paragraph_layouts() - laid, 4);  // the two new paragraphs at both widths
    // The height must have grown as well, so the low count does not come from returning an
    // outdated result.
    EXPECT_GT(after, before);

    // Blank lines keep their height; a text of three lines is three single lines high.
    WrappedText one(nullptr);
    one.setText(QStringLiteral("a"));
    WrappedText three(nullptr);
    three.setText(QStringLiteral("a\n\nb"));
    // The middle paragraph is empty yet takes the height of a full line, and there is no extra
    // space between paragraphs, so the three lines add up exactly.
    EXPECT_EQ(three.heightForWidth(300), 3 * one.heightForWidth(300));
}

}  // namespace
}  // namespace corvale
