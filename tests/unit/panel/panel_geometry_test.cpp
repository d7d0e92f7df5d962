/*
 * Checks the panel's size and position rules, the wrapping widths of its texts, the growth of the
 * message field and the welcome text. All functions under test take plain values and return
 * results, so screens of any size can be tried without a window. The two geometry functions share
 * the limits seen here: at least 420 pixels wide, and a 20-pixel distance from the screen edges.
 * For the message field the line count is computed first and then turned into a height.
 */
#include "core/panel/panel_geometry.h"

#include <gtest/gtest.h>

#include <string>

namespace corvale {
namespace {

TEST(PanelHeightGeometry, FollowsScreenLimits) {
    struct Case {
        const char* what;
        bool tall;
        PanelRect current;
        int sw, sh;
        PanelRect expected;
    };
    // The tall height is 700, limited to the screen height less 40: 400 - 40 = 360. A panel
    // reaching too low moves up to leave 60 pixels below it, 1080 - 700 - 60 = 320, but never
    // above y 20: on 768 the same sum gives 8, so 20 is used. The width is kept between 420 and
    // the screen width less 40.
    const Case cases[] = {
        {"first build", false, {200, 200, 560, 480}, 1920, 1080, {200, 200, 560, 480}},
        {"tall on 768 keeps the 20 px top",
         true,
         {200, 200, 560, 480},
         1366,
         768,
         {200, 20, 560, 700}},
        {"tall on 1080 at y 500 moves up",
         true,
         {200, 500, 560, 480},
         1920,
         1080,
         {200, 320, 560, 700}},
        {"y of 0 counts as 200", false, {50, 0, 560, 480}, 1920, 1080, {50, 200, 560, 480}},
        {"narrow window widened to the minimum",
         false,
         {10, 100, 300, 480},
         1920,
         1080,
         {10, 100, 420, 480}},
        {"wide window limited by the screen",
         false,
         {0, 100, 3000, 480},
         1920,
         1080,
         {0, 100, 1880, 480}},
        {"tiny screen", true, {0, 100, 560, 480}, 800, 400, {0, 20, 560, 360}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(panel_height_geometry(c.tall, c.current, c.sw, c.sh), c.expected) << c.what;
    }
}

TEST(ResizeGeometry, CornersClampsAndEdges) {
    const PanelRect start{300, 300, 560, 480};
    struct Case {
        const char* what;
        const char* corner;
        int dx, dy;
        PanelRect expected;
    };
    // The start rectangle ends at x 860 and y 780. Dragging by nw holds those edges, so at the
    // minimum size the corner becomes 860 - 420 = 440 and 780 - 360 = 420. A name without n moves
    // the bottom edge, which is why w alone still adds 99 to the height.
    const Case cases[] = {
        {"se grows", "se", 40, 30, {300, 300, 600, 510}},
        {"se far up-left stops at the minimum", "se", -2000, -2000, {300, 300, 420, 360}},
        {"se beyond the screen", "se", 5000, 5000, {20, 20, 1880, 1040}},
        {"nw keeps the bottom-right corner", "nw", -50, -40, {250, 260, 610, 520}},
        {"nw shrink past the minimum", "nw", 1000, 1000, {440, 420, 420, 360}},
        {"ne moves the top only", "ne", 20, -20, {300, 280, 580, 500}},
        {"sw moves the left only", "sw", -20, 20, {280, 300, 580, 500}},
        {"w alone", "w", -10, 99, {290, 300, 570, 579}},
    };
    for (const Case& c : cases) {
        // The drag starts with the pointer at (1000, 800). Only the distance from there counts,
        // not where the pointer lies relative to the panel.
        const ResizeStart s{c.corner, 1000, 800, start};
        EXPECT_EQ(resize_geometry(s, 1000 + c.dx, 800 + c.dy, 1920, 1080), c.expected) << c.what;
    }
}

// The screen less its margins allows 360 x 260, below the 420 x 360 minimum. Both limits cannot
// hold, and the minimum size takes precedence.
TEST(ResizeGeometry, MinimumWinsOnATinyScreen) {
    const ResizeStart s{"se", 0, 0, {20, 20, 420, 360}};
    const PanelRect r = resize_geometry(s, 10, 10, 400, 300);
    EXPECT_EQ(r.width, 420);
    EXPECT_EQ(r.height, 360);
}

TEST(ResizeGeometry, StaysTwentyPixelsInsideEveryEdge) {
    for (const char* corner : {"se", "nw", "ne", "sw"}) {
        const ResizeStart s{corner, 500, 500, {100, 100, 600, 500}};
        // Large moves in both directions hit the size limits, small ones and 0 leave the result
        // near the start.
        for (int d : {-3000, -100, 0, 100, 3000}) {
            const PanelRect r = resize_geometry(s, 500 + d, 500 + d, 1280, 720);
            EXPECT_GE(r.x, 20) << corner << d;
            EXPECT_GE(r.y, 20) << corner << d;
            EXPECT_LE(r.x + r.width, 1280 - 20) << corner << d;
            EXPECT_LE(r.y + r.height, 720 - 20) << corner << d;
        }
    }
}

TEST(LayoutFigures, WidthRules) {
    // Each width is the panel width less a fixed amount, with a lower bound: 560 - 132 = 428, but
    // 300 - 132 = 168 is raised to 200.
    EXPECT_EQ(compact_chat_wrap_for_width(560), 428);
    EXPECT_EQ(compact_chat_wrap_for_width(300), 200);
    EXPECT_EQ(voice_status_wrap_for_width(560), 520);
    EXPECT_EQ(voice_status_wrap_for_width(200), 220);
    EXPECT_EQ(ask_content_width_for_width(560), 536);
    EXPECT_EQ(ask_content_width_for_width(100), 200);
    EXPECT_FALSE(expanded_button_shows_text(509));
    EXPECT_TRUE(expanded_button_shows_text(510));
}

TEST(ComposerGrowth, LinesAndHeights) {
    struct Case {
        const char* what;
        std::string text;
        int width;
        bool placeholder;
        int lines;
        int height;
    };
    std::string ten_lines;
    for (int i = 0; i < 10; ++i)
        ten_lines += i == 0 ? "line" : "\nline";
    // At 300 pixels a line holds 41 characters (300 / 7.2, rounded down), so 100 characters take
    // 41 + 41 + 18, three lines. Height is 24 plus 18 per line, 78 for three, and stops at 108.
    // The line count itself is not capped.
    const Case cases[] = {
        {"100 characters at 300 px", std::string(100, 'a'), 300, false, 3, 78},
        {"width below 300 counts as 300", std::string(100, 'a'), 120, false, 3, 78},
        {"ten short lines hit the cap", ten_lines, 400, false, 10, 108},
        {"placeholder is one line", "Ask about your game\xe2\x80\xa6", 300, true, 1, 42},
        {"empty text is one line", "", 300, false, 1, 42},
        {"empty lines still count", "\n\n", 300, false, 3, 78},
        {"41 characters fit one line", std::string(41, 'x'), 300, false, 1, 42},
        {"42 characters need two", std::string(42, 'x'), 300, false, 2, 60},
        {"wide composer: 720 / 7.2 = 100 per line", std::string(100, 'x'), 720, false, 1, 42},
    };
    for (const Case& c : cases) {
        const int lines = composer_line_count(c.text, c.width, c.placeholder);
        EXPECT_EQ(lines, c.lines) << c.what;
        EXPECT_EQ(composer_height_for_lines(lines), c.height) << c.what;
    }
    // 41 two-byte letters are 41 characters: one line.
    std::string accents;
    // Each letter is two bytes in UTF-8; counting bytes would give 82 and a second line.
    for (int i = 0; i < 41; ++i)
        accents += "\xc3\xa9";
    EXPECT_EQ(composer_line_count(accents, 300, false), 1);
}

TEST(ComposerGrowth, HugePasteIsCappedAndQuick) {
    const std::string paste(100000, 'q');
    const int lines = composer_line_count(paste, 300, false);
    // Division rounded up, 2440 lines. Only the height is limited.
    EXPECT_EQ(lines, (100000 + 40) / 41);
    EXPECT_EQ(composer_height_for_lines(lines), 108);
}

TEST(WelcomeCard, TextWithAndWithoutThePill) {
    // The shortcut is inserted as given, and the flag only appends a sentence to the same text.
    EXPECT_EQ(welcome_card_text("Ctrl+Alt+G", false),
              "Hi, I'm Ondrel! I run quietly in your system tray (bottom-right, near the clock). "
              "Press Ctrl+Alt+G anytime, over any game, to bring this panel back.");
    EXPECT_EQ(welcome_card_text("Ctrl+Alt+G", true),
              "Hi, I'm Ondrel! I run quietly in your system tray (bottom-right, near the clock). "
              "Press Ctrl+Alt+G anytime, over any game, to bring this panel back. There's also a "
              "small floating pill you can click - drag it anywhere.");
}

}  // namespace
}  // namespace corvale
