#pragma once
// The registry of ask surfaces ("compact" in the compact panel, "expanded" in the workspace):
// each surface's widgets under its name, the fields that point at the active surface's widgets
// (what the ask pipeline calls "the" composer and "the" chat thread), the one screenshot flag
// every surface shares, and the copy of the last answer.

#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "core/app/config.h"
#include "ui/components/focused_widgets.h"
#include "ui/conversation/chat_thread.h"

namespace corvale {

// The widgets of one surface; any may be absent or already destroyed.
struct SurfaceRecord {
    QPointer<QWidget> question_entry;
    QPointer<ChatThread> chat_thread;
    QPointer<FocusedButton> screen_switch;
    QPointer<FocusedButton> ask_btn;
    QPointer<FocusedButton> stop_response_btn;
    QPointer<FocusedButton> voice_input_btn;
    QPointer<QWidget> voice_status_frame;
    QPointer<QLabel> voice_status_label;
    QPointer<QLabel> conversation_status_label;
    QPointer<QWidget> _conversation_controls_row;
    QPointer<QWidget> _feedback_row;
    QPointer<FocusedButton> feedback_up_btn;
    QPointer<FocusedButton> feedback_down_btn;
    QPointer<QLabel> feedback_status_label;
    QPointer<FocusedButton> copy_answer_btn;
    QPointer<FocusedButton> save_build_btn;
    QPointer<QWidget> loadout_diagram_frame;
    QPointer<QWidget> talent_tree_diagram_frame;
    // Which screenshot-button look the surface uses ("compact" with the icon, or "page").
    std::string screen_style = "compact";
    bool screen_var = false;
};

// What the registry reads and calls of the rest of the program.
struct AskSurfacesContext {
    std::function<const json&()> conversation_archive;
    std::function<const json&()> conversation_history;
    std::function<bool()> answer_in_flight;
    std::function<const std::optional<json>&()> last_qa;
    std::function<std::string()> detected_game;
    std::function<std::string()> accent;
    // Remembers the screenshot choice for a game (its profile).
    std::function<void(const std::string& game, bool flag)> store_screen_choice;
    // The expanded workspace's context summary and capture hint, when it exists.
    std::function<void()> refresh_expanded_capture;
    std::function<void(const QString&)> show_toast;
    // Puts text on the clipboard; returns the error text on failure.
    std::function<std::optional<std::string>(const std::string&)> set_clipboard;
};

class AskSurfaces {
  public:
    explicit AskSurfaces(AskSurfacesContext context);

    // The shared screenshot flag, created on first use from the profile's
    // default_include_screen (false when missing).
    bool _shared_screen_capture_var(const json& profile);
    bool screen_capture_enabled() const { return _screen_capture_var.value_or(false); }
    void _set_screen_capture_enabled(bool flag);
    // The look of one screenshot button for the flag.
    void style_screen_button(FocusedButton* button, const std::string& style, bool on) const;

    // Records `record` under `name`, activates it without re-filling its thread and applies the
    // flag's value to every surface.
    void _register_chat_surface(const std::string& name, const SurfaceRecord& record);
    // False when no such surface exists or its thread is gone; else points the active fields at
    // it and, when `sync` and nothing is in flight, rebuilds its thread from the archive.
    bool _activate_chat_surface(const std::string& name, bool sync = true);

    // Shows the compact thread's scrollbar only while its transcript overflows.
    void _update_compact_chat_scrollbar();
    // The rule itself, for one thread (tests call it directly).
    static void apply_compact_scrollbar_rule(ChatThread* thread);

    void _copy_last_answer();

    // Shows the Stop button of every surface while an answer is in flight or speech plays.
    void _set_interrupt_available(bool flag);
    // The accent changed: send buttons and transcripts take it.
    void apply_accent(const std::string& accent);
    // The compact transcript's wrap for a panel width.
    void set_compact_width(int width);

    // The archive, or the context window when the archive is empty.
    const json& transcript_records() const;

    const std::map<std::string, SurfaceRecord>& _chat_surfaces() const { return surfaces_; }
    std::optional<SurfaceRecord> surface(const std::string& name) const;
    // The active surface's widgets (the controller's question_entry, chat_thread, ...).
    const SurfaceRecord& active() const { return active_; }
    const std::string& _active_chat_surface() const { return active_name_; }
    bool _compact_chat_layout() const { return active_name_ == "compact"; }
    bool _ask_is_expanded() const { return active_name_ == "expanded"; }
    int _ask_content_width = 560;

  private:
    AskSurfacesContext ctx_;
    std::map<std::string, SurfaceRecord> surfaces_;
    SurfaceRecord active_;
    std::string active_name_;
    std::optional<bool> _screen_capture_var;
};

}  // namespace corvale
