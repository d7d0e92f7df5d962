// What the transcript shows of a text from outside: nothing that reorders or hides characters.
#include <gtest/gtest.h>

#include <string>

#include "ui/conversation/chat_bubble.h"
#include "ui/conversation/wrapped_text.h"

namespace corvale {
namespace {

TEST(DisplayText, ShowsDirectionControlsAndDropsControlCharacters) {
    struct Case {
        const char* name;
        std::string text;
        QString shown;
    };
    const Case cases[] = {
        {"plain text and line breaks stay", "Go left.\n\tThen up.", "Go left.\n\tThen up."},
        {"a right-to-left override is shown, not obeyed", "run evil\u202Eexe.txt",
         "run evil[U+202E]exe.txt"},
        {"isolates and marks too", "a\u2067b\u2069c\u200Fd", "a[U+2067]b[U+2069]c[U+200F]d"},
        {"C0 and C1 controls are dropped",
         std::string("a\x01"
                     "b\x7F"
                     "c") +
             "\u0085d",
         "abcd"},
        {"other scripts are untouched", "\u05E9\u05DC\u05D5\u05DD hello",
         "\u05E9\u05DC\u05D5\u05DD hello"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(display_text(c.text), c.shown) << c.name;
}

const QString NOTE = QString::fromUtf8(SHOWN_TEXT_CUT_NOTE);

TEST(ShownText, ALongTextIsShownUpToTheLimitInWholeCharacters) {
    const std::string emoji = "\U0001F600";  // two UTF-16 units
    struct Case {
        const char* name;
        std::string text;
        qsizetype shown_units;  // of the text, before any note
        bool note;
    };
    const Case cases[] = {
        {"short text as it is", "hello", 5, false},
        {"exactly the limit", std::string(size_t(MAX_SHOWN_TEXT), 'a'), MAX_SHOWN_TEXT, false},
        {"one more is cut", std::string(size_t(MAX_SHOWN_TEXT) + 1, 'a'), MAX_SHOWN_TEXT, true},
        {"megabytes: only the start", std::string(12u << 20, 'w'), MAX_SHOWN_TEXT, true},
        // The limit falls inside a pair of units: the character goes whole or not at all.
        {"no half character",
         "a" +
             [&] {
                 std::string t;
                 for (int i = 0; i < MAX_SHOWN_TEXT; ++i)
                     t += emoji;
                 return t;
             }(),
         MAX_SHOWN_TEXT - 1, true},
        // What is dropped from the display does not hide that the text went on.
        {"controls dropped, rest left out",
         std::string(4 * size_t(MAX_SHOWN_TEXT + 1), '\x01') + "x", 0, true},
    };
    for (const Case& c : cases) {
        const QString shown = shown_text(c.text);
        EXPECT_EQ(shown.endsWith(NOTE), c.note) << c.name;
        const QString body = c.note ? shown.chopped(NOTE.size()) : shown;
        EXPECT_EQ(body.size(), c.shown_units) << c.name;
        EXPECT_FALSE(!body.isEmpty() && body.back().isHighSurrogate()) << c.name;
    }
}

// A stream far past the limit: the bubble shows the start and the note, stops laying out what
// arrives, and keeps the whole answer for Copy.
TEST(ShownText, AStreamPastTheLimitStopsGrowingTheBubble) {
    ChatBubble bubble(nullptr, ChatBubble::Side::Answer, BubbleStyle{}, "", "q", "general");
    bubble.resize(500, 400);
    auto* label = bubble.findChild<WrappedText*>("bubble_text");
    ASSERT_NE(label, nullptr);
    std::string answer;
    const std::string piece = "word " + std::string(2000, 'x') + "\n";
    long long layouts_at_cut = -1;
    while (answer.size() < 3 * size_t(MAX_SHOWN_TEXT)) {
        answer += piece;
        bubble.show_streaming(answer);
        label->heightForWidth(460);
        if (layouts_at_cut < 0 && label->text().endsWith(NOTE))
            layouts_at_cut = label->paragraph_layouts();
    }
    ASSERT_GE(layouts_at_cut, 0) << "the note never appeared";
    EXPECT_EQ(label->paragraph_layouts(), layouts_at_cut);  // nothing laid out after the cut
    EXPECT_EQ(label->text().size(), MAX_SHOWN_TEXT + NOTE.size());
    EXPECT_EQ(label->text().left(MAX_SHOWN_TEXT),
              QString::fromStdString(answer).left(MAX_SHOWN_TEXT));
    EXPECT_EQ(bubble.text(), answer);

    bubble.show_finished(answer, json::array(), nullptr, nullptr);
    EXPECT_EQ(label->text(), shown_text(answer));
    EXPECT_EQ(bubble.text(), answer);
}

}  // namespace
}  // namespace corvale
