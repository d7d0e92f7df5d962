#pragma once
// Which game the player is in: a check every 1500 ms on a worker (never more than one at a
// time), the adoption of the last seen game by the panels, and the manual choice. A change of
// game starts a new conversation.
//
// The controller's `detected_game` and `_last_known_game` are plain fields of the main thread.
// The worker only reads the desktop; it hands what it saw to the main loop, which updates the
// fields and clears the in-flight flag, so nothing here is shared between threads.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/app/config.h"
#include "core/app/dispatch.h"
#include "platform/window_utils.h"

namespace corvale {

class GameArtwork;

inline constexpr int GAME_POLL_INTERVAL_MS = 1500;

// What the controller lends to the detection. Callbacks may be empty until their windows exist.
struct GameDetectionContext {
    const json& settings;
    std::string& detected_game;
    std::string& last_known_game;
    GameArtwork& artwork;
    // Clears the conversation: a change of game starts a new one.
    std::function<void()> clear_conversation;
    // The compact header's game button (compact panel).
    std::function<void()> refresh_compact_game_button;
    // The expanded top bar's game label, with the text to show (expanded workspace).
    std::function<void(const std::string&)> set_expanded_game_label;
    // The expanded top bar's capture label (_refresh_expanded_capture_hint).
    std::function<void()> refresh_expanded_capture_hint;
};

// The desktop as the worker sees it; the platform's by default, replaced in tests. Workers
// copy it, so it holds what it uses by value.
struct ForegroundProbe {
    std::function<platform::ForegroundOwner()> foreground_owner;
    std::function<std::string()> active_game_title;
};
ForegroundProbe platform_foreground_probe();

class GameDetection {
  public:
    // `main_loop` null: the program's main loop.
    explicit GameDetection(GameDetectionContext context,
                           ForegroundProbe probe = platform_foreground_probe(),
                           std::shared_ptr<const Dispatcher> main_loop = nullptr);
    ~GameDetection();
    GameDetection(const GameDetection&) = delete;
    GameDetection& operator=(const GameDetection&) = delete;

    // One polling cycle (main thread): starts a worker unless one is in flight, and schedules
    // the next cycle in 1500 ms either way. A cycle is in flight until its result is back on
    // the main loop.
    void _poll_game_detection();

    // Adopts the last known game (when auto-detect is on), refreshes the compact game button
    // and clears the conversation when the game changed.
    void _refresh_detect_hint();

    // Adopts a non-empty last known game (when auto-detect is on) and refreshes the expanded
    // displays; never clears the conversation.
    void _refresh_expanded_game_hint();

    // The player's choice (for example reopening a past conversation of another game).
    void _on_manual_game_selected(const std::string& game_name);

    bool polling_in_flight() const { return in_flight_; }

  private:
    // Main thread: what one worker saw ("" = no game in front).
    void _apply_poll_result(const std::string& title);
    bool auto_detect_enabled() const;

    OwnerToken<GameDetection> owner_;
    GameDetectionContext ctx_;
    ForegroundProbe probe_;
    bool in_flight_ = false;
};

// The expanded top bar's game text: the game cut to 28 characters and upper-cased, or
// "NO GAME SELECTED" for none or "General".
std::string expanded_game_label_text(const std::string& detected_game);

}  // namespace corvale
