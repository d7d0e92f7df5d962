/*
 * Connects the ask pipeline to the panel through the two interfaces it works against, AskContext
 * and AskSurface. PanelAskContext is given one bundle of references, callbacks and paths at
 * construction and answers the pipeline from it, while it owns the surface view and the diagram
 * renderers itself. The surface view holds just the registry, so a switch of the active surface
 * needs no new object here.
 */
#pragma once
// The ask pipeline's view of "the" ask surface: whatever surface the registry has made active,
// read anew on every call, with every widget checked before use.

#include <QWidget>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "ui/conversation/ask_context.h"
#include "ui/conversation/ask_surface.h"
#include "ui/diagrams/diagram_renderers.h"
#include "ui/panel/ask_surfaces.h"

namespace corvale {

class ActiveAskSurface final : public AskSurface {
  public:
    explicit ActiveAskSurface(AskSurfaces& surfaces) : surfaces_(surfaces) {}

    std::string surface_name() const override;
    bool is_compact_chat_layout() const override;
    ChatThread* chat_thread() override;
    std::string _composer_text() override;
    void _clear_composer() override;
    void set_composer_enabled(bool enabled) override;
    void focus_composer() override;
    void set_ask_enabled(bool enabled) override;
    bool screen_toggle() override;
    void _update_compact_chat_scrollbar() override;
    void set_conversation_status(const std::string& text) override;
    void show_conversation_controls(bool visible) override;
    void show_feedback_row(bool visible) override;
    void set_feedback_enabled(bool enabled) override;
    void set_feedback_status(const std::string& text) override;
    void set_copy_enabled(bool enabled) override;
    void set_save_build(const std::string& text, bool enabled) override;

  private:
    // Not owned: the registry must outlive this view. It is also the only state here, so no widget
    // pointer can go stale after a switch of surface.
    AskSurfaces& surfaces_;
};

// The controller's side of the pipeline's context, as plain references and callbacks.
struct PanelAskContextParts {
    // The reference members (conversation, settings, surfaces and api) have no default and cannot
    // be bound again later, so they must be given when the struct is created, and what they name
    // must outlive the context.
    ConversationState& conversation;
    const json& settings;
    AskSurfaces& surfaces;
    std::function<std::string()> detected_game;
    std::function<bool()> panel_expanded;
    std::function<void(bool)> resize_panel;
    std::function<void(const std::string&)> show_toast;
    std::function<void(bool)> set_interrupt_available;
    std::function<void(const std::string&, bool)> remember_screenshot_choice;
    // Main thread: makes the capture a question's worker runs.
    std::function<ScreenshotCapture()> screenshot_capture;
    ApiContext& api;
    // Held by value, unlike the settings: a path that changes later is not seen by a context
    // already built.
    std::filesystem::path history_file;
    std::filesystem::path bookmarks_file;
    // The accent the diagrams are drawn in.
    std::function<std::string()> accent;
    // Speech output and the launcher's waiting state; null: nothing is spoken or shown.
    SpeechOutput* speech = nullptr;
    LauncherState* launcher = nullptr;
};

class PanelAskContext final : public AskContext {
  public:
    explicit PanelAskContext(PanelAskContextParts parts);

    ConversationState& conversation() override { return parts_.conversation; }
    const json& settings() override { return parts_.settings; }
    std::string detected_game() override;
    AskSurface* active_surface() override;
    void _activate_chat_surface(const std::string& name) override;
    bool panel_expanded() override;
    void _resize_panel(bool expanded) override;
    void _show_toast(const std::string& text) override;
    void _set_interrupt_available(bool available) override;
    void remember_screenshot_choice(const std::string& game, bool include_screen) override;
    ScreenshotCapture screenshot_capture() override;
    ApiContext& api() override { return parts_.api; }
    std::filesystem::path history_file() override { return parts_.history_file; }
    std::filesystem::path bookmarks_file() override { return parts_.bookmarks_file; }
    // The pointer is tested on each call and the context's own speech_ answers when it is null, so
    // callers get a valid reference either way.
    SpeechOutput& speech() override { return parts_.speech ? *parts_.speech : speech_; }
    LauncherState& launcher() override { return parts_.launcher ? *parts_.launcher : launcher_; }
    DiagramRenderers& diagrams() override { return diagrams_; }
    // The same object that diagrams() returns, with its concrete type.
    PanelDiagramRenderers& panel_diagrams() { return diagrams_; }

  private:
    // Members are built in this order, so parts_ is in place before surface_, which cannot be
    // constructed without a registry reference.
    PanelAskContextParts parts_;
    ActiveAskSurface surface_;
    SpeechOutputNotYetAvailable speech_;
    LauncherStateNotYetAvailable launcher_;
    PanelDiagramRenderers diagrams_;
};

}  // namespace corvale
