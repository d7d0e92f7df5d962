/*
 * Gives callers one interface to whichever chat surface is active. ActiveAskSurface looks up the
 * active record on each call and keeps no widget pointers, so a switch of surface takes effect at
 * the next call, and its setters do nothing when their control is missing. PanelAskContext hands
 * out that surface, forwards surface switches and passes other requests to optional callbacks.
 */
#include "ui/panel/active_surface.h"

#include "ui/panel/composer.h"

namespace corvale {

std::string ActiveAskSurface::surface_name() const {
    return surfaces_._active_chat_surface();
}

bool ActiveAskSurface::is_compact_chat_layout() const {
    return surfaces_._compact_chat_layout();
}

// May be null, and belongs to the surface active at this moment, so ask again after a switch.
ChatThread* ActiveAskSurface::chat_thread() {
    return surfaces_.active().chat_thread.data();
}

std::string ActiveAskSurface::_composer_text() {
    // The qualifier is needed: inside the class the plain name would find this member and not the
    // free function.
    return corvale::_composer_text(surfaces_.active().question_entry.data());
}

void ActiveAskSurface::_clear_composer() {
    if (QWidget* entry = surfaces_.active().question_entry)
        corvale::_clear_composer(entry);
}

void ActiveAskSurface::set_composer_enabled(bool enabled) {
    QWidget* entry = surfaces_.active().question_entry;
    if (entry == nullptr)
        return;
    // A disabled box cannot hold the keyboard, and the toolkit would pass it to the next control
    // (the microphone: its ring lit, Space starting a capture). The transcript holds it meanwhile,
    // where the arrow and page keys scroll the answer, and gives it back.
    QWidget* holder = surfaces_.active().chat_thread.data();
    // The focus must move before the box is disabled, or the toolkit has already chosen the next
    // control. The window's focusWidget is asked because it remembers the focused control even
    // while the window is inactive.
    if (!enabled && holder != nullptr && entry->window()->focusWidget() == entry)
        holder->setFocus(Qt::OtherFocusReason);
    entry->setEnabled(enabled);
    // The box is enabled first, since a disabled widget cannot take the focus. It gets it back
    // only if the transcript still holds it, so a player who has moved to another control stays
    // there.
    if (enabled && holder != nullptr && entry->window()->focusWidget() == holder)
        entry->setFocus(Qt::OtherFocusReason);
}

void ActiveAskSurface::focus_composer() {
    if (QWidget* entry = surfaces_.active().question_entry)
        entry->setFocus(Qt::OtherFocusReason);
}

void ActiveAskSurface::set_ask_enabled(bool enabled) {
    if (QWidget* ask = surfaces_.active().ask_btn)
        ask->setEnabled(enabled);
}

bool ActiveAskSurface::screen_toggle() {
    return surfaces_.screen_capture_enabled();
}

void ActiveAskSurface::_update_compact_chat_scrollbar() {
    surfaces_._update_compact_chat_scrollbar();
}

void ActiveAskSurface::set_conversation_status(const std::string& text) {
    if (QLabel* label = surfaces_.active().conversation_status_label)
        label->setText(QString::fromStdString(text));
}

void ActiveAskSurface::show_conversation_controls(bool visible) {
    if (QWidget* row = surfaces_.active()._conversation_controls_row)
        row->setVisible(visible);
}

void ActiveAskSurface::show_feedback_row(bool visible) {
    if (QWidget* row = surfaces_.active()._feedback_row)
        row->setVisible(visible);
}

void ActiveAskSurface::set_feedback_enabled(bool enabled) {
    const SurfaceRecord& r = surfaces_.active();
    // The buttons are checked separately, so one that is gone does not keep the other from
    // changing.
    if (!r.feedback_up_btn.isNull())
        r.feedback_up_btn->setEnabled(enabled);
    if (!r.feedback_down_btn.isNull())
        r.feedback_down_btn->setEnabled(enabled);
}

void ActiveAskSurface::set_feedback_status(const std::string& text) {
    if (QLabel* label = surfaces_.active().feedback_status_label)
        label->setText(QString::fromStdString(text));
}

void ActiveAskSurface::set_copy_enabled(bool enabled) {
    if (QWidget* copy = surfaces_.active().copy_answer_btn)
        copy->setEnabled(enabled);
}

void ActiveAskSurface::set_save_build(const std::string& text, bool enabled) {
    if (FocusedButton* save = surfaces_.active().save_build_btn) {
        save->setText(QString::fromStdString(text));
        save->setEnabled(enabled);
    }
}

// The surface and diagram members are built from parts_, because the parameter has been moved
// from. This needs parts_ to be declared before them in the class.
PanelAskContext::PanelAskContext(PanelAskContextParts parts)
    : parts_(std::move(parts)),
      surface_(parts_.surfaces),
      diagrams_(parts_.surfaces, parts_.accent) {}

// Callbacks here are optional, and a missing one gives a neutral answer: no game name, not
// expanded, a default capture.
std::string PanelAskContext::detected_game() {
    return parts_.detected_game ? parts_.detected_game() : std::string();
}

// Null only when both the transcript and the question box are gone; with one left, the surface's
// own checks cover the other. The pointer is to a member, so it is valid only as long as this
// context and must not be deleted.
AskSurface* PanelAskContext::active_surface() {
    return parts_.surfaces.active().chat_thread.isNull() &&
                   parts_.surfaces.active().question_entry.isNull()
               ? nullptr
               : &surface_;
}

void PanelAskContext::_activate_chat_surface(const std::string& name) {
    parts_.surfaces._activate_chat_surface(name);
}

bool PanelAskContext::panel_expanded() {
    return parts_.panel_expanded && parts_.panel_expanded();
}

void PanelAskContext::_resize_panel(bool expanded) {
    if (parts_.resize_panel)
        parts_.resize_panel(expanded);
}

void PanelAskContext::_show_toast(const std::string& text) {
    if (parts_.show_toast)
        parts_.show_toast(text);
}

void PanelAskContext::_set_interrupt_available(bool available) {
    if (parts_.set_interrupt_available)
        parts_.set_interrupt_available(available);
}

void PanelAskContext::remember_screenshot_choice(const std::string& game, bool include_screen) {
    if (parts_.remember_screenshot_choice)
        parts_.remember_screenshot_choice(game, include_screen);
}

ScreenshotCapture PanelAskContext::screenshot_capture() {
    return parts_.screenshot_capture ? parts_.screenshot_capture() : ScreenshotCapture{};
}

}  // namespace corvale
