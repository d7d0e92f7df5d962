/*
 * Lets a test set public fields as input, run the pipeline against the two classes, and then read
 * back what it asked for. The surface plays the visible chat: its setters store the last value
 * given, and its thread is a real widget that receives the messages. The context plays the
 * controller: it hands out the surface, state and services, and logs panel, toast and profile
 * requests. The two are joined only by the context's raw surface pointer, which starts null, so a
 * test sets it before anything needs an active surface.
 */
#pragma once
// A scripted ask surface and controller context for driving AskPipeline without any panel. The
// context's session is used by the pipeline's workers: keep the context until they settle.

#include <QObject>
#include <memory>
#include <string>
#include <vector>

#include "core/services/auth_session.h"
#include "ui/conversation/ask_context.h"
#include "ui/conversation/chat_thread.h"

namespace corvale::testing {

class ScriptedSurface : public AskSurface {
  public:
    // The thread gets a fixed size here because no panel lays it out.
    explicit ScriptedSurface(std::string name) : name_(std::move(name)) {
        thread = std::make_unique<ChatThread>(nullptr, "#8B6BFF");
        thread->resize(500, 400);
    }

    std::string surface_name() const override { return name_; }
    bool is_compact_chat_layout() const override { return compact_chat_layout; }
    ChatThread* chat_thread() override { return thread.get(); }
    std::string _composer_text() override { return composer; }
    void _clear_composer() override { composer.clear(); }
    void set_composer_enabled(bool enabled) override { composer_enabled = enabled; }
    // Counted rather than flagged, so a repeated focus request shows up.
    void focus_composer() override { ++focus_count; }
    void set_ask_enabled(bool enabled) override { ask_enabled = enabled; }
    bool screen_toggle() override { return screen; }
    void _update_compact_chat_scrollbar() override {}
    void set_conversation_status(const std::string& text) override { status = text; }
    void show_conversation_controls(bool visible) override { controls_visible = visible; }
    void show_feedback_row(bool visible) override { feedback_row_visible = visible; }
    void set_feedback_enabled(bool enabled) override { feedback_enabled = enabled; }
    void set_feedback_status(const std::string& text) override { feedback_status = text; }
    void set_copy_enabled(bool enabled) override { copy_enabled = enabled; }
    void set_save_build(const std::string& text, bool enabled) override {
        save_build_text = text;
        save_build_enabled = enabled;
    }

    std::unique_ptr<ChatThread> thread;
    std::string composer;
    bool composer_enabled = true;
    bool ask_enabled = true;
    bool screen = false;
    bool compact_chat_layout = false;
    int focus_count = 0;
    std::string status;
    bool controls_visible = false;
    bool feedback_row_visible = false;
    bool feedback_enabled = false;
    // A non-empty start value tells a call that clears the status from no call at all.
    std::string feedback_status = "unchanged";
    bool copy_enabled = false;
    std::string save_build_text;
    // Starts true, so a call that disables the button leaves a visible change.
    bool save_build_enabled = true;

  private:
    std::string name_;
};

class ScriptedContext : public AskContext {
  public:
    // api_ keeps the address of session_, so session_ must stay declared before it, and a context
    // must stay where it was built.
    ScriptedContext(std::string base_url, const std::filesystem::path& folder)
        : session_(folder / "auth_token.json", TokenProtector{[] { return false; }, {}, {}}),
          api_{std::move(base_url), &session_},
          folder_(folder) {}

    // Requests made through api() see the token at once, since api_ points at this same session.
    void sign_in(const std::string& token) { session_.store_token(token); }

    ConversationState& conversation() override { return state; }
    const json& settings() override { return settings_doc; }
    std::string detected_game() override { return game; }
    AskSurface* active_surface() override { return surface; }
    // Only logs the name; a test that wants another active surface changes the surface field
    // itself.
    void _activate_chat_surface(const std::string& name) override { activated.push_back(name); }
    bool panel_expanded() override { return expanded; }
    // Writes the field that panel_expanded() reads, so a later query sees the new size.
    void _resize_panel(bool value) override { expanded = value; }
    void _show_toast(const std::string& text) override { toasts.push_back(text); }
    void _set_interrupt_available(bool available) override { stop_visible = available; }
    void remember_screenshot_choice(const std::string& g, bool flag) override {
        profile_choices.emplace_back(g, flag);
    }
    // Copies the screenshot when the callable is made: it needs nothing from the context when run,
    // and later changes to the field do not reach it.
    ScreenshotCapture screenshot_capture() override {
        return [shot = screenshot] { return shot; };
    }
    ApiContext& api() override { return api_; }
    std::filesystem::path history_file() override { return folder_ / "history.json"; }
    std::filesystem::path bookmarks_file() override { return folder_ / "bookmarks.json"; }
    SpeechOutput& speech() override { return speech_; }
    LauncherState& launcher() override { return launcher_; }
    DiagramRenderers& diagrams() override { return diagrams_; }

    ConversationState state;
    json settings_doc = json::object();
    std::string game;
    AskSurface* surface = nullptr;
    std::vector<std::string> activated;
    bool expanded = false;
    std::vector<std::string> toasts;
    bool stop_visible = false;
    std::vector<std::pair<std::string, bool>> profile_choices;
    std::optional<std::string> screenshot;

  private:
    AuthSession session_;
    ApiContext api_;
    std::filesystem::path folder_;
    SpeechOutputNotYetAvailable speech_;
    LauncherStateNotYetAvailable launcher_;
    DiagramRenderersNotYetAvailable diagrams_;
};

}  // namespace corvale::testing
