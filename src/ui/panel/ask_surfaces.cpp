/*
 * Keeps the registered ask surfaces in step with each other and with the shared screenshot flag.
 * Records live in a map by name, and the active one is a copy of its map entry, so a change to the
 * flag has to be written to both. Registering stores a record and activates it; activating
 * refreshes the copy and may refill the thread from the transcript. Context callbacks are tested
 * before they are called, so one that is not set turns its step off or selects a default.
 */
#include "ui/panel/ask_surfaces.h"

#include <QTimer>
#include <cstdio>

#include "core/panel/panel_geometry.h"
#include "ui/components/focused_icons.h"
#include "ui/components/focused_tokens.h"
#include "ui/components/ui_scale.h"

namespace corvale {

namespace {

// transcript_records() returns a reference, so its fallback needs an object that outlives the
// call.
const json& empty_array() {
    static const json value = json::array();
    return value;
}

}  // namespace

AskSurfaces::AskSurfaces(AskSurfacesContext context) : ctx_(std::move(context)) {}

// Only the first call looks at the profile. If that one says true, a later call with a profile
// that says false still returns true, and so does a call after the user has switched the flag on.
// A value that is not a boolean, such as 1, counts as false.
bool AskSurfaces::_shared_screen_capture_var(const json& profile) {
    if (!_screen_capture_var) {
        bool flag = false;
        if (profile.is_object()) {
            const auto found = profile.find("default_include_screen");
            if (found != profile.end() && found->is_boolean())
                flag = found->get<bool>();
        }
        _screen_capture_var = flag;
    }
    return *_screen_capture_var;
}

void AskSurfaces::style_screen_button(FocusedButton* button, const std::string& style,
                                      bool on) const {
    if (button == nullptr)
        return;
    const std::string accent = ctx_.accent ? ctx_.accent() : std::string(ACCENT);
    const QColor text = qcolor(on ? TEXT_MAIN : TEXT_DIM);
    if (on) {
        button->set_colors(qcolor(FOCUSED_PILL_ACTIVE), qcolor(accent), text);
        set_outline(button, 1, qcolor(accent));
    } else {
        button->set_colors(qcolor(CARD_BG), qcolor(SURFACE_RAISED), text);
        set_outline(button, 1, qcolor(BORDER_SUBTLE));
    }
    button->setProperty("screen_on", on);
    // The compact button carries the screen icon before its text, in the text colour.
    if (style == "compact")
        button->set_image(focused_nav_icon("screen", on ? TEXT_MAIN : TEXT_DIM, scaled(15)));
}

// The flag is stored before any callback runs, so one that asks screen_capture_enabled() gets the
// new value.
void AskSurfaces::_set_screen_capture_enabled(bool flag) {
    _screen_capture_var = flag;
    for (auto& [name, record] : surfaces_) {
        record.screen_var = flag;
        style_screen_button(record.screen_switch, record.screen_style, flag);
    }
    // active_ is a copy, which the loop over the map does not reach.
    active_.screen_var = flag;
    // The choice is remembered per game; with none detected it lasts only as long as this
    // registry.
    const std::string game = ctx_.detected_game ? ctx_.detected_game() : std::string();
    if (!game.empty() && ctx_.store_screen_choice)
        ctx_.store_screen_choice(game, flag);
    if (ctx_.refresh_expanded_capture)
        ctx_.refresh_expanded_capture();
}

void AskSurfaces::_register_chat_surface(const std::string& name, const SurfaceRecord& record) {
    // The caller's screen_var is ignored in favour of the shared flag. A record already stored
    // under this name is replaced.
    SurfaceRecord stored = record;
    stored.screen_var = _screen_capture_var.value_or(false);
    surfaces_[name] = stored;
    // No refill, so the caller must have filled the thread already. If the record has no thread,
    // activation fails and the earlier surface stays active, though the new record remains stored.
    _activate_chat_surface(name, false);
    const bool flag = _screen_capture_var.value_or(false);
    for (auto& [other, rec] : surfaces_) {
        rec.screen_var = flag;
        style_screen_button(rec.screen_switch, rec.screen_style, flag);
    }
}

bool AskSurfaces::_activate_chat_surface(const std::string& name, bool sync) {
    const auto found = surfaces_.find(name);
    if (found == surfaces_.end() || found->second.chat_thread.isNull())
        return false;
    // Nothing is touched before this point, so a failed activation leaves the previous surface
    // fully in place.
    active_ = found->second;
    active_name_ = name;
    const bool in_flight = ctx_.answer_in_flight && ctx_.answer_in_flight();
    // A streaming bubble must never be destroyed by a switch of surface.
    if (sync && !in_flight)
        active_.chat_thread->rebuild(transcript_records());
    return true;
}

// The result is an array in each case, but it may refer to the live archive or history, so use it
// before either changes.
const json& AskSurfaces::transcript_records() const {
    if (ctx_.conversation_archive) {
        const json& archive = ctx_.conversation_archive();
        if (archive.is_array() && !archive.empty())
            return archive;
    }
    if (ctx_.conversation_history) {
        const json& history = ctx_.conversation_history();
        if (history.is_array())
            return history;
    }
    return empty_array();
}

std::optional<SurfaceRecord> AskSurfaces::surface(const std::string& name) const {
    const auto found = surfaces_.find(name);
    if (found == surfaces_.end())
        return std::nullopt;
    return found->second;
}

void AskSurfaces::apply_compact_scrollbar_rule(ChatThread* thread) {
    if (thread == nullptr || thread->widget() == nullptr)
        return;
    bool has_bubbles = false;
    for (const auto& bubble : thread->bubbles()) {
        if (!bubble.isNull()) {
            has_bubbles = true;
            break;
        }
    }
    // The empty state too: in the smallest panel its last lines lie below the view, and snapping
    // back to the top would keep them out of reach.
    const QWidget* empty = thread->empty_state();
    // isVisibleTo() asks whether the text would show inside the thread, so the answer holds even
    // while the panel itself is hidden.
    const bool has_content = has_bubbles || (empty != nullptr && empty->isVisibleTo(thread));
    const int content = thread->widget()->sizeHint().height();
    const int viewport = thread->viewport()->height();
    // Two pixels of slack: with a viewport of 300, content of 302 still fits and 303 overflows.
    const bool overflows = has_content && content > viewport + 2;
    const bool shown = thread->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
    // The policy is set only when it differs, because changing it can resize the content, and the
    // tab's resize watch would then ask for another check.
    if (overflows && !shown) {
        thread->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    } else if (!overflows) {
        if (shown)
            thread->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Content that fits must not stay scrolled. Moving the bar triggers one more check, which
        // finds it at 0 and stops there.
        if (thread->verticalScrollBar()->value() != 0)
            thread->verticalScrollBar()->setValue(0);
    }
}

void AskSurfaces::_update_compact_chat_scrollbar() {
    // With another surface active, the registered compact thread is still looked after.
    QPointer<ChatThread> target;
    if (_compact_chat_layout())
        target = active_.chat_thread;
    else if (const auto found = surfaces_.find("compact"); found != surfaces_.end())
        target = found->second.chat_thread;
    if (target.isNull())
        return;
    // Once the toolkit is idle, so the layout of a change just made is settled.
    QTimer::singleShot(0, target.data(), [target] {
        if (!target.isNull())
            apply_compact_scrollbar_rule(target.data());
    });
}

void AskSurfaces::_copy_last_answer() {
    if (!ctx_.last_qa)
        return;
    const std::optional<json>& last = ctx_.last_qa();
    if (!last || !last->is_object())
        return;
    std::string answer;
    if (const auto found = last->find("answer"); found != last->end() && found->is_string())
        answer = found->get<std::string>();
    // A missing clipboard callback is reported as an error, so it takes the same path as a failed
    // copy and shows no toast.
    const std::optional<std::string> error = ctx_.set_clipboard
                                                 ? ctx_.set_clipboard(answer)
                                                 : std::optional<std::string>("no clipboard");
    if (error) {
        std::printf("[WARNING] Could not copy answer to clipboard: %s\n", error->c_str());
        std::fflush(stdout);
        return;
    }
    if (ctx_.show_toast)
        ctx_.show_toast(QStringLiteral("Copied to clipboard."));
}

void AskSurfaces::_set_interrupt_available(bool flag) {
    for (auto& [name, record] : surfaces_) {
        if (!record.stop_response_btn.isNull())
            record.stop_response_btn->setVisible(flag);
    }
}

// The screen buttons take their colour from ctx_.accent, not from the argument, so that source
// must already give the new accent when this is called.
void AskSurfaces::apply_accent(const std::string& accent) {
    for (auto& [name, record] : surfaces_) {
        if (!record.ask_btn.isNull()) {
            // The text colour is kept because the two layouts use different ones on their send
            // buttons.
            record.ask_btn->set_colors(qcolor(accent), qcolor(_darken_hex(accent)),
                                       record.ask_btn->text_color());
        }
        if (!record.chat_thread.isNull())
            record.chat_thread->set_accent(QString::fromStdString(accent));
        style_screen_button(record.screen_switch, record.screen_style, record.screen_var);
    }
}

void AskSurfaces::set_compact_width(int width) {
    const auto found = surfaces_.find("compact");
    if (found == surfaces_.end())
        return;
    SurfaceRecord& r = found->second;
    if (!r.chat_thread.isNull())
        r.chat_thread->set_wrap(compact_chat_wrap_for_width(width));
    if (!r.voice_status_label.isNull())
        r.voice_status_label->setMaximumWidth(scaled(voice_status_wrap_for_width(width)));
    // Reached only once a compact surface is registered; before that the content width stays as it
    // was.
    _ask_content_width = ask_content_width_for_width(width);
}

}  // namespace corvale
