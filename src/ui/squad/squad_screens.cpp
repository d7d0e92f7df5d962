/*
 * Supplies the page builders for the two places that host the Squad section and drives the switch
 * between the feed and the info page of one squad. The builders are closures over this object:
 * each time one runs it asks feed_context for a fresh set of callbacks, while the feed state and
 * the compose state behind them are shared. Opening a squad stores it in info_squad_ and then
 * hands squad_info_builder to the workspace, and leaving goes through back_to_feed. The workspace
 * is looked up at each use because it may not be built yet.
 */
#include "ui/squad/squad_screens.h"

#include <QTimer>

#include "ui/squad/squad_info_page.h"

namespace corvale {

SquadScreens::SquadScreens(SquadScreensContext context) : ctx_(std::move(context)) {}

// Copies the callbacks into a new context on each call but passes pointers to the shared state, so
// ctx_.state must be set before a section is built.
SquadFeedContext SquadScreens::feed_context() {
    // The notes game starts as the game detected when a section is first built.
    if (!state_started_) {
        // The flag is set before detection, so an empty result is not retried on the next build.
        state_started_ = true;
        if (ctx_.state->notes_game.empty() && ctx_.detected_game)
            ctx_.state->notes_game = ctx_.detected_game();
    }
    SquadFeedContext f;
    f.state = ctx_.state;
    // Both hosts get the same compose state, so what it holds carries over between the compact
    // page and the workspace page.
    f.compose = &compose_;
    f.api = ctx_.api;
    f.detected_game = ctx_.detected_game;
    f.display_name = ctx_.display_name;
    f.accent = ctx_.accent;
    f.last_turn = ctx_.last_turn;
    f.screenshot_capture = ctx_.screenshot_capture;
    f.open_squad_info = [this](const json& squad) { _open_squad_info_inline(squad); };
    f.open_saved_build = ctx_.open_saved_build;
    f.show_toast = ctx_.show_toast;
    f.ask_confirmation = [this](const QString& title, const QString& message) {
        // With no way to ask, the answer counts as yes and the action goes ahead.
        if (!ctx_.ask_confirmation)
            return true;
        ExpandedWorkspace* ws = ctx_.workspace ? ctx_.workspace() : nullptr;
        QWidget* parent = ws != nullptr ? ws : (ctx_.root ? ctx_.root() : nullptr);
        return ctx_.ask_confirmation(title, message, parent);
    };
    f.invalidate_codex_page = [this] {
        if (ExpandedWorkspace* ws = ctx_.workspace ? ctx_.workspace() : nullptr)
            ws->_invalidate_expanded_page("codex");
    };
    f.reader_parent = [this]() -> QWidget* { return ctx_.root ? ctx_.root() : nullptr; };
    f.reader = ctx_.reader;
    return f;
}

std::function<std::function<void()>(QWidget*)> SquadScreens::compact_page_builder() {
    return [this](QWidget* page) { return _build_squad_section(page, feed_context(), true); };
}

std::function<std::function<void()>(QWidget*)> SquadScreens::workspace_page_builder() {
    return
        [this](QWidget* content) { return _build_squad_section(content, feed_context(), false); };
}

// The page is invalidated before the switch, so the feed is built anew rather than shown as it was
// before the squad was opened. Does nothing while there is no workspace.
void SquadScreens::back_to_feed() {
    if (ExpandedWorkspace* ws = ctx_.workspace ? ctx_.workspace() : nullptr) {
        ws->_invalidate_expanded_page("squad");
        ws->_switch_expanded_nav("squad", true);
    }
}

AuxBuilder SquadScreens::squad_info_builder() {
    return [this](QWidget* frame, std::function<void()>) {
        ExpandedWorkspace* ws = ctx_.workspace ? ctx_.workspace() : nullptr;
        SquadInfoContext info;
        info.api = ctx_.api;
        info.state = ctx_.state;
        info.show_toast = ctx_.show_toast;
        info.accent = ctx_.accent;
        info.ask_confirmation = [this](const QString& title, const QString& message) {
            if (!ctx_.ask_confirmation)
                return true;
            return ctx_.ask_confirmation(title, message,
                                         ctx_.workspace ? ctx_.workspace() : nullptr);
        };
        // Without a workspace the scaffold callback stays unset. The closure keeps the plain
        // pointer, so the workspace has to outlive the page.
        if (ws != nullptr)
            info.scaffold = [ws](QWidget* f, const QString& kicker, const QString& title,
                                 const QString& subtitle, const QString& action_text,
                                 std::function<void()> action) {
                return ws->_build_expanded_page_scaffold(f, kicker, title, subtitle, action_text,
                                                         std::move(action), true);
            };
        info.back = [this] {
            // Leaving rebuilds the page that holds the button being clicked: after the click.
            QTimer::singleShot(0, this, [this] { back_to_feed(); });
        };
        info.reopen = [this](const json& squad) {
            // The squad is copied into the timer's closure because the reference ends with this
            // call, and the wait lets the current click finish first.
            QTimer::singleShot(0, this, [this, squad] { _open_squad_info_inline(squad); });
        };
        new SquadInfoPage(frame, info_squad_, std::move(info));
    };
}

// A hidden workspace is shown and used at once. One that did not exist when this began is
// requested, and the opening is tried again from a timer.
void SquadScreens::_open_squad_info_inline(const json& squad) {
    ExpandedWorkspace* ws = ctx_.workspace ? ctx_.workspace() : nullptr;
    if (ws == nullptr || !ws->isVisible()) {
        if (ctx_.show_expanded)
            ctx_.show_expanded();
        if (ws == nullptr) {
            // The second try runs only if the workspace exists by then, so a workspace that never
            // appears ends the attempt instead of looping.
            QTimer::singleShot(60, this, [this, squad] {
                if (ctx_.workspace && ctx_.workspace())
                    _open_squad_info_inline(squad);
            });
            return;
        }
    }
    // Must come before the aux page opens, since the builder reads info_squad_ when it runs.
    info_squad_ = squad;
    ws->_open_expanded_aux(AuxView::squad_info, squad_info_builder(), [this] { back_to_feed(); });
}

}  // namespace corvale
