#pragma once
// Building an ask surface: the compact one in the compact panel's chat host, or the page
// layout ("wide" above 560 pixels of content, else "narrow") that the expanded workspace hosts.
// The builder makes the widgets, wires them to the actions and registers the surface.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "core/app/config.h"
#include "core/panel/panel_geometry.h"
#include "ui/conversation/chat_thread.h"
#include "ui/panel/ask_surfaces.h"

namespace corvale {

class StatsStrip;

class ComposerEdit;

// What the surface's controls do. Any may be empty while its part is missing.
struct AskTabActions {
    // submit_question with a surface name ("compact", "expanded") or without one.
    std::function<void(std::optional<std::string>)> submit_question;
    std::function<void()> new_conversation;  // _clear_conversation_and_notify
    std::function<void()> interrupt;         // _interrupt_ondrel
    std::function<void()> voice_question;    // one-shot voice question
    ChatThread::OpenUrlCallback open_url;
    ChatThread::BookmarkCallback bookmark;  // _toggle_message_bookmark
    std::function<void()> copy_last_answer;
    std::function<void(const std::string& rating)> feedback;
    std::function<void()> save_build;
    std::function<std::string()> accent;
    // Whether an answer is in flight or speech plays, for the Stop button's first state.
    std::function<bool()> interrupt_available;
    // _last_qa, for the page layout's feedback row.
    std::function<const std::optional<json>&()> last_qa;
    // The talent-tree diagram's width follows the ask content width.
    std::function<void(int)> set_ask_content_width;
    // Hands the compact surface's stats strip and the composer row below it to the stats loop.
    std::function<void(StatsStrip*, QWidget*)> attach_stats_strip;
    // The screenshot thumbnail placed beside the composer, made in the composer card.
    std::function<QWidget*(QWidget*)> screenshot_thumbnail;
};

// Marks `host` as the compact panel's chat host: _build_ask_tab builds the compact surface in it.
void mark_compact_chat_host(QWidget* host);
bool is_compact_chat_host(const QWidget* host);

// Builds a surface in `parent` with the game's profile and registers it. Returns its name.
std::string _build_ask_tab(QWidget* parent, const json& profile, AskSurfaces& surfaces,
                           const AskTabActions& actions, int content_width = PANEL_WIDTH);

// The compact surface's footer pieces that grow with the composer (tests read them).
struct CompactFooter {
    QPointer<QWidget> footer;
    QPointer<QWidget> card;
    QPointer<ComposerEdit> composer;
};
CompactFooter compact_footer_of(QWidget* host);

}  // namespace corvale
