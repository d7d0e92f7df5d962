/*
 * Computes the panel's rectangle for a height switch or a grip drag, the wrap widths that follow
 * from its width, and the composer's line count and height. The functions are pure: screen size,
 * pointer and current rectangle come in as arguments. For the composer, the width gives characters
 * per line, those give a line count, and that count gives the height.
 */
#include "core/panel/panel_geometry.h"

#include <algorithm>
#include <cmath>

namespace corvale {

namespace {

// Counts code points, so a line of accented letters or emoji is as long as the reader sees it.
int code_points(std::string_view text) {
    int count = 0;
    for (unsigned char c : text) {
        // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a two-byte accented
        // letter counts once.
        if ((c & 0xC0) != 0x80)
            ++count;
    }
    return count;
}

}  // namespace

PanelRect panel_height_geometry(bool tall, const PanelRect& current, int sw, int sh) {
    PanelRect out;
    // The screen limit is applied last and wins over the minimum, unlike in resize_geometry: a
    // tall panel on a 600 px screen gets 560.
    out.height = std::min(
        std::max(tall ? EXPANDED_HEIGHT : COMPACT_HEIGHT, MIN_COMPACT_PANEL_HEIGHT), sh - 40);
    out.x = current.x;
    out.width = std::min(std::max(current.width, MIN_COMPACT_PANEL_WIDTH), sw - 40);
    const int y = current.y == 0 ? PANEL_START_Y : current.y;
    // Leaves 60 px below the panel where possible, but the 20 px top margin wins: 768 - 700 - 60 =
    // 8 becomes 20.
    out.y = std::max(20, std::min(y, sh - out.height - 60));
    return out;
}

PanelRect resize_geometry(const ResizeStart& s, int pointer_x, int pointer_y, int sw, int sh) {
    const bool west = s.corner.find('w') != std::string::npos;
    const bool north = s.corner.find('n') != std::string::npos;
    const int dx = pointer_x - s.pointer_x;
    const int dy = pointer_y - s.pointer_y;
    PanelRect r = s.start;
    // The offset is taken from the press position, not the previous move, so clamping one move
    // does not distort the next. Dragging a west edge right shrinks the panel, hence the minus.
    r.width = west ? s.start.width - dx : s.start.width + dx;
    r.height = north ? s.start.height - dy : s.start.height + dy;
    // The upper limit first, then the lower: on a screen too small for both the minimum wins.
    r.width = std::max(std::min(r.width, sw - 40), MIN_COMPACT_PANEL_WIDTH);
    r.height = std::max(std::min(r.height, sh - 40), MIN_COMPACT_PANEL_HEIGHT);
    // Uses the clamped width so the east edge holds: x 300 and width 560 dragged 200 right gives
    // width 420 and x 440, still ending at 860.
    if (west)
        r.x = s.start.x + s.start.width - r.width;
    if (north)
        r.y = s.start.y + s.start.height - r.height;
    r.x = std::max(20, std::min(r.x, sw - r.width - 20));
    r.y = std::max(20, std::min(r.y, sh - r.height - 20));
    return r;
}

int compact_chat_wrap_for_width(int width) {
    return std::max(width - 132, 200);
}

int voice_status_wrap_for_width(int width) {
    return std::max(width - 40, 220);
}

int ask_content_width_for_width(int width) {
    return std::max(width - 24, 200);
}

bool expanded_button_shows_text(int width) {
    return width >= EXPANDED_BUTTON_TEXT_MIN_WIDTH;
}

int composer_chars_per_line(int width) {
    // Assumes 7.2 px per character, so a width of 560 gives 77.
    return std::max(24, int(std::floor(std::max(width, 300) / 7.2)));
}

int composer_line_count(std::string_view text, int width, bool placeholder_shown) {
    if (placeholder_shown)
        return 1;
    const int per_line = composer_chars_per_line(width);
    int lines = 0;
    size_t start = 0;
    while (true) {
        const size_t end = text.find('\n', start);
        const std::string_view line = text.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        const int length = code_points(line);
        // Rounds up, so 78 characters at 77 per line take two lines; an empty line still takes
        // one.
        lines += std::max(1, (length + per_line - 1) / per_line);
        if (end == std::string_view::npos)
            break;
        // Text ending in a newline goes round once more with an empty line, so "a" plus a newline
        // counts as two.
        start = end + 1;
    }
    return lines;
}

int composer_height_for_lines(int lines) {
    // Four lines give 96; five would give 114, so the cap applies from there on.
    return std::min(24 + 18 * std::max(1, lines), 108);
}

std::string welcome_card_text(std::string_view hotkey_display, bool floating_pill_enabled) {
    std::string text =
        "Hi, I'm Ondrel! I run quietly in your system tray (bottom-right, near the clock). "
        "Press ";
    text += hotkey_display;
    text += " anytime, over any game, to bring this panel back.";
    if (floating_pill_enabled)
        text += " There's also a small floating pill you can click - drag it anywhere.";
    return text;
}

}  // namespace corvale
