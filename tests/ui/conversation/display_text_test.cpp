// What the transcript shows of a text from outside: nothing that reorders or hides characters.
#include <gtest/gtest.h>

#include "ui/conversation/chat_bubble.h"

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

}  // namespace
}  // namespace corvale
