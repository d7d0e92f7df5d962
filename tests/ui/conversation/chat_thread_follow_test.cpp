// Following a streamed answer: a view at the bottom stays there while the content grows, a
// reader who scrolled away stays where they are. The thread sits in nested layouts like the
// panel's, and the stream hands control back to the event loop between pieces as the pipeline
// does, so the layouts settle in several passes.

#include <QApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "../../support/wheel.h"
#include "ui/conversation/chat_thread.h"
#include "wait_until.h"

namespace corvale {
namespace {

using testing::wait_until;

// The panel's shape: header, a padded conversation area holding the thread, the composer.
struct NestedHost {
    NestedHost() {
        window = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(3, 3, 3, 3);
        column->setSpacing(0);
        auto* header = new QWidget(window.get());
        header->setFixedHeight(52);
        column->addWidget(header);
        auto* area = new QWidget(window.get());
        auto* area_layout = new QVBoxLayout(area);
        area_layout->setContentsMargins(20, 0, 20, 0);
        thread = new ChatThread(area, "#8B6BFF", 428, 13, {}, DEFAULT_EMPTY_TITLE,
                                [](const std::string&, const std::string&) { return true; });
        area_layout->addWidget(thread);
        column->addWidget(area, 1);
        auto* footer = new QWidget(window.get());
        footer->setFixedHeight(62);
        column->addWidget(footer);
        window->resize(560, 480);
        window->show();
    }

    QScrollBar* bar() const { return thread->verticalScrollBar(); }

    QRect box_in_view(const QWidget* widget) const {
        return {widget->mapTo(thread->viewport(), QPoint(0, 0)), widget->size()};
    }

    // The whole of `widget` lies inside the visible part of the thread.
    bool fully_visible(const QWidget* widget) const {
        if (widget == nullptr || !widget->isVisibleTo(thread))
            return false;
        const QRect box = box_in_view(widget);
        return !box.isEmpty() && thread->viewport()->rect().contains(box);
    }

    // The text is laid out whole (not cut by a stale height) and its last line is in view.
    bool last_line_visible(const ChatBubble* bubble) const {
        const WrappedText* text = bubble->text_label();
        const int line = text->fontMetrics().height();
        const QRect box = box_in_view(text);
        return text->height() >= text->heightForWidth(text->width()) && box.bottom() - line >= 0 &&
               box.bottom() < thread->viewport()->height();
    }

    // The finished `bubble` is laid out and the scroll range has caught up with the content.
    bool settled(const ChatBubble* bubble) const {
        const QWidget* content = thread->widget();
        return bubble->copy_button() != nullptr && bubble->copy_button()->isVisible() &&
               content->height() > bubble->geometry().bottom() &&
               bar()->maximum() == content->height() - thread->viewport()->height();
    }

    void finished_pairs(int count) {
        for (int i = 0; i < count; ++i) {
            thread->add_user_message("question " + std::to_string(i));
            ChatBubble* bubble = thread->start_answer("general");
            thread->finish_answer(bubble, std::string(240, 'w') + " end", json::array());
        }
        EXPECT_TRUE(wait_until([&] { return bar()->maximum() > 0; }));
    }

    // Streams `lines` lines, one event-loop pass after each piece (as the pipeline's repaints
    // arrive), calling `between` after every piece.
    ChatBubble* stream(int lines, const std::function<void(int)>& between = {}) {
        thread->add_user_message("tell me everything");
        ChatBubble* bubble = thread->start_answer("general");
        QCoreApplication::processEvents();
        for (int i = 0; i < lines; ++i) {
            text += "Line " + std::to_string(i) + " of a long streamed answer.\n";
            thread->update_answer(bubble, text);
            QCoreApplication::processEvents();
            if (between)
                between(i);
        }
        return bubble;
    }

    void wheel(int notches) {
        testing::send_wheel(thread->viewport(), 120 * notches,
                            QPointF(thread->viewport()->rect().center()));
    }

    std::unique_ptr<QWidget> window;
    ChatThread* thread = nullptr;
    std::string text;
};

// How the stream ends, and the widget that must end up in view.
struct Ending {
    const char* name;
    std::function<const QWidget*(ChatThread*, ChatBubble*, const std::string&)> end;
};

TEST(ChatThreadFollow, AViewAtTheBottomShowsTheEndOfTheAnswer) {
    // nullptr: the end of the text is what must show.
    const Ending endings[] = {
        {"streaming",
         [](ChatThread*, ChatBubble*, const std::string&) -> const QWidget* { return nullptr; }},
        {"finished",
         [](ChatThread* t, ChatBubble* b, const std::string& text) -> const QWidget* {
             t->finish_answer(b, text,
                              json::array({json::array({"Patch notes", "", "https://x"})}));
             return b->sources_toggle();
         }},
        {"failed",
         [](ChatThread* t, ChatBubble* b, const std::string&) -> const QWidget* {
             t->fail_answer(b, std::string(600, 'e'));
             return nullptr;
         }},
        {"stopped",
         [](ChatThread* t, ChatBubble* b, const std::string&) -> const QWidget* {
             t->stop_answer(b);
             return nullptr;
         }},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        NestedHost host;
        host.finished_pairs(3);
        ChatBubble* bubble = host.stream(60);
        const QWidget* last = ending.end(host.thread, bubble, host.text);
        EXPECT_TRUE(wait_until([&] {
            return host.last_line_visible(bubble) &&
                   (last == nullptr || host.fully_visible(last)) &&
                   (bubble->copy_button() == nullptr || host.fully_visible(bubble->copy_button()));
        })) << "value "
            << host.bar()->value() << " of " << host.bar()->maximum();
    }
}

TEST(ChatThreadFollow, AReaderWhoScrolledAwayIsNotPulledDown) {
    NestedHost host;
    host.finished_pairs(4);
    int kept = -1;
    ChatBubble* bubble = host.stream(200, [&](int i) {
        if (i == 150) {
            // One wheel step up a long answer: less than 2 % of its height, yet away.
            const QScrollBar* bar = host.bar();
            ASSERT_GT(0.02 * (bar->maximum() + bar->pageStep()), 3 * bar->singleStep());
            host.wheel(1);
            kept = bar->value();
            ASSERT_LT(kept, bar->maximum());
        }
    });
    host.thread->finish_answer(bubble, host.text, json::array());
    EXPECT_TRUE(wait_until([&] { return host.settled(bubble); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(host.bar()->value(), kept);
    EXPECT_GT(host.bar()->maximum() - kept, host.bar()->pageStep());  // the end is out of view
    EXPECT_FALSE(host.thread->following());

    // Back at the bottom (End key): following resumes for the next growth.
    QTest::keyClick(host.bar(), Qt::Key_End);
    EXPECT_TRUE(host.thread->following());
    ChatBubble* next = host.thread->start_answer("general");
    host.thread->update_answer(next, std::string(3000, 'z'));
    EXPECT_TRUE(wait_until([&] { return host.last_line_visible(next); }));
}

TEST(ChatThreadFollow, ResizingDuringAStreamKeepsTheRule) {
    for (const bool scrolled_away : {false, true}) {
        SCOPED_TRACE(scrolled_away ? "scrolled away" : "at the bottom");
        NestedHost host;
        host.finished_pairs(4);
        int kept = -1;
        ChatBubble* bubble = host.stream(50, [&](int i) {
            if (i == 10 && scrolled_away) {
                host.wheel(3);
                kept = host.bar()->value();
            }
            if (i == 25)
                host.window->resize(440, 380);  // narrower: every bubble rewraps, taller
            if (i == 35)
                host.window->resize(620, 560);
        });
        host.thread->finish_answer(bubble, host.text, json::array());
        if (scrolled_away) {
            EXPECT_TRUE(wait_until([&] { return host.settled(bubble); }));
            QCoreApplication::processEvents();
            // The rewrap moves the reader's place a little, never to the end.
            EXPECT_LT(host.bar()->value(), host.bar()->maximum() - host.bar()->pageStep());
            EXPECT_LE(std::abs(host.bar()->value() - kept), 200);
        } else {
            EXPECT_TRUE(wait_until([&] {
                return host.last_line_visible(bubble) && host.fully_visible(bubble->copy_button());
            }));
        }
    }
}

TEST(ChatThreadFollow, ALateResizeOfALongAnswerLaysItOutAgain) {
    NestedHost host;
    host.thread->set_wrap(460);
    host.window->resize(600, 520);
    host.thread->add_user_message("tell me everything");
    ChatBubble* bubble = host.thread->start_answer("general");
    std::string text;
    for (int i = 0; i < 600; ++i) {
        text += "Sentence " + std::to_string(i) + " of the long answer, lorem ipsum.";
        text += i % 6 == 5 ? "\n" : "  ";
        host.thread->update_answer(bubble, text);
        QCoreApplication::processEvents();
        if (i == 540)
            host.window->resize(500, 500);  // narrower: every paragraph rewraps
    }
    host.thread->finish_answer(bubble, text, json::array());
    EXPECT_TRUE(wait_until([&] {
        return host.last_line_visible(bubble) && host.fully_visible(bubble->copy_button());
    })) << "text "
        << bubble->text_label()->height() << " of "
        << bubble->text_label()->heightForWidth(bubble->text_label()->width());
}

TEST(ChatThreadFollow, ClickingControlsDuringAStreamDoesNotStopFollowing) {
    NestedHost host;
    host.thread->add_user_message("first");
    ChatBubble* first = host.thread->start_answer("general");
    host.thread->finish_answer(first, std::string(900, 'a'),
                               json::array({json::array({"A source", "", ""})}));
    host.finished_pairs(2);
    ChatBubble* bubble = host.stream(60, [&](int i) {
        if (i == 15)
            QTest::mouseClick(first->copy_button(), Qt::LeftButton);
        if (i == 30)
            QTest::mouseClick(first->sources_toggle(), Qt::LeftButton);  // content above grows
    });
    host.thread->finish_answer(bubble, host.text, json::array());
    EXPECT_TRUE(wait_until([&] {
        return host.last_line_visible(bubble) && host.fully_visible(bubble->copy_button());
    }));
    EXPECT_TRUE(host.thread->following());
}

TEST(ChatThreadFollow, AUserMessageAlwaysReturnsToTheBottom) {
    NestedHost host;
    host.finished_pairs(6);
    host.bar()->setValue(0);
    EXPECT_FALSE(host.thread->following());
    host.thread->add_user_message(std::string(700, 'u'));
    const ChatBubble* mine = host.thread->bubbles().back();
    EXPECT_TRUE(wait_until([&] { return host.fully_visible(mine->text_label()); }));
    EXPECT_TRUE(host.thread->following());
}

}  // namespace
}  // namespace corvale
