#pragma once
// The narrow view of the controller that the ask pipeline works through.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/app/config.h"
#include "core/services/auth_session.h"
#include "ui/conversation/ask_surface.h"
#include "ui/conversation/conversation_state.h"
#include "ui/conversation/later_parts.h"

namespace corvale {

// Takes the screenshot of a question on its worker: Base64 PNG of the game's monitor, absent
// when capture fails. Self-contained: it holds what it uses by value.
using ScreenshotCapture = std::function<std::optional<std::string>()>;

class AskContext {
  public:
    virtual ~AskContext() = default;

    virtual ConversationState& conversation() = 0;
    virtual const json& settings() = 0;
    // The current game, "" for none.
    virtual std::string detected_game() = 0;
    // The surface questions are asked from; null when no ask surface exists.
    virtual AskSurface* active_surface() = 0;
    virtual void _activate_chat_surface(const std::string& name) = 0;
    virtual bool panel_expanded() = 0;  // _panel_expanded
    virtual void _resize_panel(bool expanded) = 0;
    virtual void _show_toast(const std::string& text) = 0;
    // Shows or hides the Stop control.
    virtual void _set_interrupt_available(bool available) = 0;
    // Remembers the screenshot choice in the game's profile.
    virtual void remember_screenshot_choice(const std::string& game, bool include_screen) = 0;
    // Main thread: the capture of the game's monitor as the settings stand now, for the worker.
    virtual ScreenshotCapture screenshot_capture() = 0;
    // Where answers are asked. Each request takes a copy; the session it names must outlive
    // every running request (the program's lives as long as the process).
    virtual ApiContext& api() = 0;
    virtual std::filesystem::path history_file() = 0;
    virtual std::filesystem::path bookmarks_file() = 0;

    virtual SpeechOutput& speech() = 0;
    virtual LauncherState& launcher() = 0;
    virtual DiagramRenderers& diagrams() = 0;
};

}  // namespace corvale
