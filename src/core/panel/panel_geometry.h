#pragma once
// The compact panel's size rules: the short and tall heights, the grip resize with its screen
// limits, the width-dependent layout figures and the composer's growth. Plain numbers only, so
// every rule is tested without a window.

#include <string>
#include <string_view>

namespace corvale {

inline constexpr int PANEL_WIDTH = 560;
inline constexpr int COMPACT_HEIGHT = 480;
inline constexpr int EXPANDED_HEIGHT = 700;
inline constexpr int MIN_COMPACT_PANEL_WIDTH = 420;
inline constexpr int MIN_COMPACT_PANEL_HEIGHT = 360;
inline constexpr int PANEL_START_X = 200;
inline constexpr int PANEL_START_Y = 200;

// Below this panel width the expanded-view button shows only its icon.
inline constexpr int EXPANDED_BUTTON_TEXT_MIN_WIDTH = 510;

struct PanelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PanelRect&) const = default;
};

// The geometry of the short (480) or tall (700) panel on a screen of sw x sh pixels, keeping
// the current x and, within the screen, the current width and y. A y of 0 counts as 200.
PanelRect panel_height_geometry(bool tall, const PanelRect& current, int sw, int sh);

// One grip drag: which corner ("se", "nw", "ne", "sw", or any string holding "w"/"n"), the
// pointer's screen position at press and the window then.
struct ResizeStart {
    std::string corner = "se";
    int pointer_x = 0;
    int pointer_y = 0;
    PanelRect start;
};

// The window for the pointer at (pointer_x, pointer_y): at least 420 x 360, at most
// (sw - 40) x (sh - 40) (the minimum wins on a tiny screen), 20 px inside every screen edge; a
// west or north corner moves that edge while the opposite one stays put.
PanelRect resize_geometry(const ResizeStart& start, int pointer_x, int pointer_y, int sw, int sh);

// Width-dependent figures of the panel's layout.
int compact_chat_wrap_for_width(int width);  // max(width - 132, 200)
int voice_status_wrap_for_width(int width);  // max(width - 40, 220)
int ask_content_width_for_width(int width);  // max(width - 24, 200)
bool expanded_button_shows_text(int width);  // width >= 510

// The composer's growth: the number of lines `text` needs in a composer `width` pixels wide
// (one when the placeholder shows) and the heights that follow from it.
int composer_chars_per_line(int width);
int composer_line_count(std::string_view text, int width, bool placeholder_shown);
int composer_height_for_lines(int lines);  // 24 + 18 per line, at most 108
inline constexpr int COMPOSER_CARD_EXTRA = 8;
inline constexpr int COMPOSER_FOOTER_EXTRA = 22;

// The text shown under the welcome card.
std::string welcome_card_text(std::string_view hotkey_display, bool floating_pill_enabled);

// "show_overlay() re-entered ..." line for the freeze diagnostic log.
inline constexpr std::string_view PANEL_REENTRY_DIAGNOSTIC =
    "show_overlay() re-entered while already building the compact panel - the existing guard "
    "caught this, but logging it confirms whether this ever actually happens";

}  // namespace corvale
