#include "ui/game/fullscreen_hint.h"

#include "platform/fullscreen_state.h"

namespace corvale {

FullscreenHint::FullscreenHint(FullscreenHintContext context) : ctx_(std::move(context)) {
    if (!ctx_.foreground_exclusive)
        ctx_.foreground_exclusive = [] { return platform::is_foreground_exclusive_fullscreen(); };
}

bool FullscreenHint::foreground_exclusive() const {
    return ctx_.foreground_exclusive();
}

bool FullscreenHint::hint_once(const std::string& game) {
    const bool named = !game.empty() && game != "General";
    if (shown_this_run_.count(game) != 0)
        return false;
    if (named && ctx_.profile) {
        const json profile = ctx_.profile(game);
        const auto found = profile.find(FULLSCREEN_HINT_KEY);
        if (found != profile.end() && found->is_boolean() && found->get<bool>())
            return false;
    }
    shown_this_run_.insert(game);
    if (named && ctx_.save_profile)
        ctx_.save_profile(game, json{{FULLSCREEN_HINT_KEY, true}});
    if (ctx_.show_toast)
        ctx_.show_toast(QString::fromUtf8(FULLSCREEN_HINT_TEXT));
    return true;
}

}  // namespace corvale
