#pragma once
// What the ask pipeline needs of the active ask surface (the compact panel's chat or the
// expanded workspace's): its composer, chat thread, buttons and labels. A surface may have lost
// any of its widgets (the panel was closed or rebuilt); every operation then does nothing and
// the readers return their empty value.

#include <string>

namespace corvale {

class ChatThread;

class AskSurface {
  public:
    virtual ~AskSurface() = default;

    // "compact" or "expanded".
    virtual std::string surface_name() const = 0;
    // The compact panel's chat-only layout, whose height never changes.
    virtual bool is_compact_chat_layout() const = 0;

    virtual ChatThread* chat_thread() = 0;

    virtual std::string _composer_text() = 0;
    virtual void _clear_composer() = 0;
    virtual void set_composer_enabled(bool enabled) = 0;
    virtual void focus_composer() = 0;
    virtual void set_ask_enabled(bool enabled) = 0;
    // The screen toggle (`screen_var`); false when the surface has none.
    virtual bool screen_toggle() = 0;
    virtual void _update_compact_chat_scrollbar() = 0;

    // conversation_status_label, _conversation_controls_row, _feedback_row.
    virtual void set_conversation_status(const std::string& text) = 0;
    virtual void show_conversation_controls(bool visible) = 0;
    virtual void show_feedback_row(bool visible) = 0;
    // feedback_up_btn, feedback_down_btn, feedback_status_label, copy_answer_btn, save_build_btn.
    virtual void set_feedback_enabled(bool enabled) = 0;
    virtual void set_feedback_status(const std::string& text) = 0;
    virtual void set_copy_enabled(bool enabled) = 0;
    virtual void set_save_build(const std::string& text, bool enabled) = 0;
};

}  // namespace corvale
