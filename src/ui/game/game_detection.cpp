#include "ui/game/game_detection.h"

#include <QString>
#include <cstdio>
#include <exception>

#include "core/game/game_name.h"
#include "core/game/window_utils.h"
#include "platform/window_utils.h"
#include "ui/app/qt_dispatcher.h"
#include "ui/game/game_artwork.h"

namespace corvale {

ForegroundProbe platform_foreground_probe() {
    return ForegroundProbe{[] { return platform::get_foreground_owner(); },
                           [] { return get_active_game_title(); }};
}

std::string expanded_game_label_text(const std::string& detected_game) {
    if (detected_game.empty() || detected_game == "General")
        return "NO GAME SELECTED";
    // Characters, not bytes: a name in any script is cut between letters.
    const QString name = QString::fromStdString(detected_game);
    const QString cut = name.left(28);
    // left() counts UTF-16 units; never leave half a surrogate pair behind.
    const QString safe = (cut.size() == 28 && cut.back().isHighSurrogate()) ? cut.left(27) : cut;
    return safe.toUpper().toStdString();
}

GameDetection::GameDetection(GameDetectionContext context, ForegroundProbe probe,
                             std::shared_ptr<const Dispatcher> main_loop)
    : owner_(this, main_loop ? std::move(main_loop) : qt_main_loop()),
      ctx_(std::move(context)),
      probe_(std::move(probe)) {}

GameDetection::~GameDetection() = default;

bool GameDetection::auto_detect_enabled() const {
    if (!ctx_.settings.is_object())
        return true;
    const auto found = ctx_.settings.find("auto_detect_game_enabled");
    if (found == ctx_.settings.end() || !found->is_boolean())
        return true;
    return found->get<bool>();
}

void GameDetection::_poll_game_detection() {
    if (!in_flight_) {
        in_flight_ = true;
        run_then(
            owner_.link(), "game-detection",
            [probe = probe_]() -> std::optional<std::string> {
                // Caught here so the result always comes back and the next cycle can start.
                try {
                    // The overlay, the desktop or nobody in front: keep what was last seen;
                    // only another application's window means the game is gone.
                    return last_known_game_from(
                        sight_foreground(probe.foreground_owner, probe.active_game_title));
                } catch (const std::exception& e) {
                    std::printf("[WARNING] Game detection failed: %s\n", e.what());
                    std::fflush(stdout);
                    return std::nullopt;
                }
            },
            [](GameDetection& detection, std::optional<std::string> title) {
                detection.in_flight_ = false;
                if (title)
                    detection._apply_poll_result(*title);
            });
    }
    owner_.link().post_after(GAME_POLL_INTERVAL_MS,
                             [](GameDetection& detection) { detection._poll_game_detection(); });
}

void GameDetection::_apply_poll_result(const std::string& title) {
    if (!title.empty()) {
        if (title != ctx_.artwork._current_game_thumbnail_name())
            ctx_.artwork._request_game_thumbnail(title);
        ctx_.last_known_game = title;
        return;
    }
    if (!ctx_.last_known_game.empty()) {
        ctx_.last_known_game.clear();
        _refresh_detect_hint();
    }
}

void GameDetection::_refresh_detect_hint() {
    const std::string before = ctx_.detected_game;
    if (auto_detect_enabled())
        ctx_.detected_game = ctx_.last_known_game;
    if (ctx_.refresh_compact_game_button)
        ctx_.refresh_compact_game_button();
    if (ctx_.detected_game != before && ctx_.clear_conversation)
        ctx_.clear_conversation();
}

void GameDetection::_refresh_expanded_game_hint() {
    if (auto_detect_enabled() && !ctx_.last_known_game.empty())
        ctx_.detected_game = ctx_.last_known_game;
    if (ctx_.set_expanded_game_label)
        ctx_.set_expanded_game_label(expanded_game_label_text(ctx_.detected_game));
    if (ctx_.refresh_compact_game_button)
        ctx_.refresh_compact_game_button();
    if (ctx_.refresh_expanded_capture_hint)
        ctx_.refresh_expanded_capture_hint();
}

void GameDetection::_on_manual_game_selected(const std::string& game_name) {
    const std::string name = strip_game_name(game_name);
    if (name == ctx_.detected_game)
        return;
    ctx_.detected_game = name;
    ctx_.artwork._request_game_thumbnail(name);
    if (ctx_.clear_conversation)
        ctx_.clear_conversation();
    if (ctx_.refresh_compact_game_button)
        ctx_.refresh_compact_game_button();
}

}  // namespace corvale
