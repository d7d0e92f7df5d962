#pragma once
// The hint for a game in exclusive fullscreen, where the translucent panel cannot be seen: the
// hotkey still shows the panel, and once per game a toast says how to see Corvale over it. The
// game's profile remembers that the hint was shown.

#include <QString>
#include <functional>
#include <set>
#include <string>

#include "core/app/config.h"

namespace corvale {

inline constexpr const char* FULLSCREEN_HINT_TEXT =
    "This game runs in exclusive fullscreen \u2014 switch it to borderless windowed to see "
    "Corvale over it.";
inline constexpr const char* FULLSCREEN_HINT_KEY = "exclusive_fullscreen_hint_shown";

struct FullscreenHintContext {
    std::function<bool()> foreground_exclusive;  // empty: the platform's answer
    std::function<json(const std::string& game)> profile;
    std::function<void(const std::string& game, const json& keys)> save_profile;
    std::function<void(const QString&)> show_toast;
};

class FullscreenHint {
  public:
    explicit FullscreenHint(FullscreenHintContext context);

    // Asked when the hotkey fires, before the panel takes the foreground from the game.
    bool foreground_exclusive() const;
    // After the panel is shown: the toast, unless this game had it already. Without a game it
    // is shown once per run. True when it was shown now.
    bool hint_once(const std::string& game);

  private:
    FullscreenHintContext ctx_;
    std::set<std::string> shown_this_run_;
};

}  // namespace corvale
