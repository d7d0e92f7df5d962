#include "ui/voice/voice_controller.h"

#include <QLabel>
#include <QPointer>
#include <algorithm>
#include <cctype>

#include "core/voice/voice_rules.h"
#include "ui/app/qt_dispatcher.h"
#include "ui/components/focused_tokens.h"
#include "ui/components/focused_widgets.h"
#include "ui/launcher/floating_pill.h"
#include "ui/panel/composer.h"

namespace corvale {

namespace {

OwnerLink<VoiceController> link_on(std::shared_ptr<const Dispatcher> main_loop,
                                   VoiceController* owner) {
    return OwnerLink<VoiceController>(
        main_loop ? std::move(main_loop) : qt_main_loop(),
        [guard = QPointer<VoiceController>(owner)]() -> std::shared_ptr<VoiceController> {
            if (guard.isNull())
                return {};
            return std::shared_ptr<VoiceController>(guard.data(), [](VoiceController*) {});
        });
}

bool bool_setting(const json& settings, const char* key) {
    const auto found = settings.find(key);
    return found != settings.end() && found->is_boolean() && found->get<bool>();
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos)
        return "";
    const auto last = text.find_last_not_of(" \t\r\n\f\v");
    return text.substr(first, last - first + 1);
}

}  // namespace

bool is_voice_stop_command(const std::string& text) {
    // Runs of the letters a to z after case folding, joined by single spaces.
    std::string reduced;
    bool in_word = false;
    for (const char c : text) {
        const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower >= 'a' && lower <= 'z') {
            if (!in_word && !reduced.empty())
                reduced += ' ';
            reduced += lower;
            in_word = true;
        } else {
            in_word = false;
        }
    }
    return reduced == "stop" || reduced == "cancel" || reduced == "stop ondrel" ||
           reduced == "cancel ondrel";
}

VoiceController::VoiceController(VoiceControllerContext context, VoiceInputFactory make_listener,
                                 SpeechControl& speech)
    : ctx_(std::move(context)), self_(link_on(ctx_.main_loop, this)), speech_(speech) {
    const json& settings = ctx_.settings();
    const auto phrase = settings.find("voice_wake_phrase");
    std::string wake_phrase = phrase != settings.end() && phrase->is_string()
                                  ? phrase->get<std::string>()
                                  : std::string(voice::DEFAULT_WAKE_PHRASE);
    if (trimmed(wake_phrase).empty())
        wake_phrase = voice::DEFAULT_WAKE_PHRASE;
    // The callbacks only hand over to the main loop: the listener may call them with its lock
    // held, the speech output at the end of a session.
    voice_listener = make_listener(
        [link = self_](const voice::VoiceEvent& event) {
            link.post([event](VoiceController& c) { c._apply_voice_event(event); });
        },
        wake_phrase);
    activity_listener_ = speech_.add_activity_listener([link = self_](bool active) {
        link.post([active](VoiceController& c) { c._apply_tts_activity(active); });
    });
}

VoiceController::~VoiceController() {
    stop();
}

void VoiceController::stop() {
    if (activity_listener_ >= 0) {
        speech_.remove_activity_listener(activity_listener_);
        activity_listener_ = -1;
    }
    if (voice_listener)
        voice_listener->stop();
}

bool VoiceController::wake_enabled() {
    return bool_setting(ctx_.settings(), "voice_wake_enabled");
}

bool VoiceController::tts_enabled() {
    return bool_setting(ctx_.settings(), "tts_enabled");
}

void VoiceController::_set_pill_listening(bool active) {
    if (FloatingPill* pill = ctx_.launcher ? ctx_.launcher() : nullptr)
        pill->set_voice_listening(active);
}

void VoiceController::_set_pill_response_pending(bool active) {
    if (FloatingPill* pill = ctx_.launcher ? ctx_.launcher() : nullptr)
        pill->set_response_pending(active);
}

void VoiceController::apply_status_to(const VoiceSurfaceWidgets& w) {
    if (auto* label = qobject_cast<QLabel*>(w.status_label)) {
        label->setText(QString::fromStdString(_voice_status_text));
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText,
                         qcolor(status_error_ ? std::string_view("#E8926B") : TEXT_DIM));
        label->setPalette(palette);
        label->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                                 .arg(status_error_ ? "#E8926B" : QString(TEXT_DIM.data())));
    }
    if (auto* frame = dynamic_cast<FocusedFrame*>(w.status_frame)) {
        frame->set_fill(qcolor(status_error_ ? std::string_view("#25151B") : FOCUSED_SHELL));
        set_outline(frame, 1, qcolor(status_error_ ? std::string_view("#B94C5A") : FOCUSED_LINE));
    }
    if (w.status_frame != nullptr) {
        w.status_frame->setVisible(!_voice_status_text.empty());
        if (QWidget* row = w.status_frame->parentWidget();
            row != nullptr && row->objectName() == "voice_status_row")
            row->setVisible(!_voice_status_text.empty());
    }
}

void VoiceController::_set_voice_status(const std::string& text, bool error) {
    _voice_status_text = trimmed(text);
    status_error_ = error;
    if (ctx_.surfaces)
        for (const VoiceSurfaceWidgets& w : ctx_.surfaces())
            apply_status_to(w);
}

void VoiceController::set_voice_buttons_busy(bool busy) {
    if (!ctx_.surfaces)
        return;
    for (const VoiceSurfaceWidgets& w : ctx_.surfaces()) {
        auto* button = dynamic_cast<FocusedButton*>(w.voice_button);
        if (button == nullptr)
            continue;
        button->setEnabled(!busy);
        // A button drawn with the microphone icon keeps its icon and is only disabled.
        if (!button->property("voice_icon_only").isValid())
            button->setProperty("voice_icon_only", button->text().isEmpty());
        if (button->property("voice_icon_only").toBool())
            continue;
        button->setText(QString::fromUtf8(busy ? VOICE_BUTTON_BUSY_TEXT : VOICE_BUTTON_TEXT));
    }
}

void VoiceController::_capture_voice_question() {
    if (ctx_.answer_in_flight && ctx_.answer_in_flight()) {
        _set_voice_status(VOICE_WAIT_TEXT, true);
        return;
    }
    _set_voice_status(VOICE_LISTENING_TEXT);
    set_voice_buttons_busy(true);
    _set_pill_listening(true);
    (void)voice_listener->capture_once();
}

void VoiceController::_capture_launcher_voice() {
    if (ctx_.answer_in_flight && ctx_.answer_in_flight()) {
        _set_voice_status(VOICE_WAIT_TEXT, true);
        return;
    }
    _set_voice_status(VOICE_LISTENING_TEXT);
    // A second press replaces the first capture: its transcript must not be sent.
    if (_launcher_voice_session)
        ignored_sessions_.insert(*_launcher_voice_session);
    _launcher_voice_session = voice_listener->capture_once();
    _set_pill_listening(true);
}

void VoiceController::resume_wake_listener_later() {
    self_.post_after(WAKE_LISTENER_RESUME_DELAY_MS, [](VoiceController& c) {
        // The switch may have gone off meanwhile.
        if (c.wake_enabled())
            c._start_voice_wake_listener();
    });
}

void VoiceController::_cancel_launcher_voice() {
    if (_launcher_voice_session)
        ignored_sessions_.insert(*_launcher_voice_session);
    voice_listener->stop();
    _launcher_voice_session.reset();
    _set_pill_listening(false);
    _set_pill_response_pending(false);
    if (wake_enabled())
        resume_wake_listener_later();
}

void VoiceController::_confirm_launcher_voice() {
    voice_listener->confirm();
    _set_pill_response_pending(true);
}

void VoiceController::_start_voice_wake_listener() {
    _set_voice_status(VOICE_STARTING_WAKE_TEXT);
    (void)voice_listener->start_wake_listener();
}

void VoiceController::apply_wake_enabled(bool enabled) {
    if (enabled) {
        _start_voice_wake_listener();
        return;
    }
    voice_listener->stop();
    _set_voice_status("");
}

void VoiceController::_on_voice_event(const voice::VoiceEvent& event) {
    self_.post([event](VoiceController& c) { c._apply_voice_event(event); });
}

void VoiceController::_on_tts_activity_changed(bool active) {
    self_.post([active](VoiceController& c) { c._apply_tts_activity(active); });
}

void VoiceController::_apply_tts_activity(bool active) {
    if (FloatingPill* pill = ctx_.launcher ? ctx_.launcher() : nullptr) {
        pill->set_voice_active(active);
        if (!active)
            pill->set_response_pending(false);
    }
    if (ctx_.set_interrupt_available)
        ctx_.set_interrupt_available(active || (ctx_.answer_in_flight && ctx_.answer_in_flight()));
}

bool VoiceController::_voice_overlay_is_visible() {
    return ctx_.overlay_visible && ctx_.overlay_visible();
}

bool VoiceController::_keep_voice_request_hidden(bool visible) {
    return !visible && tts_enabled();
}

bool VoiceController::_interrupt_ondrel() {
    const bool in_flight = ctx_.answer_in_flight && ctx_.answer_in_flight();
    const bool speaking = speech_.is_speaking();
    if (!in_flight && !speaking)
        return false;
    if (in_flight && ctx_.interrupt_answer)
        ctx_.interrupt_answer();
    speech_.stop_speaking();
    _set_pill_response_pending(false);
    if (ctx_.set_interrupt_available)
        ctx_.set_interrupt_available(false);
    _set_voice_status(VOICE_STOPPED_TEXT);
    return true;
}

void VoiceController::_apply_voice_event(const voice::VoiceEvent& event) {
    const std::string& kind = event.kind;
    // 1. Transcripts of cancelled, replaced or already delivered captures.
    if (kind == "transcript" && event.mode == "manual") {
        const long long session = event.session_id;
        if (ignored_sessions_.count(session) != 0 || completed_sessions_.count(session) != 0 ||
            (_launcher_voice_session && *_launcher_voice_session != session))
            return;
    }
    if (kind == "level") {
        if (FloatingPill* pill = ctx_.launcher ? ctx_.launcher() : nullptr)
            pill->set_voice_level(event.level);
        return;
    }
    if (kind == "status") {
        _set_voice_status(event.text);
        return;
    }
    if (kind == "wake_detected") {
        (void)_interrupt_ondrel();
        _set_voice_status(event.text);
        _set_pill_listening(true);
        if (!_keep_voice_request_hidden(_voice_overlay_is_visible()) && ctx_.show_toast) {
            try {
                ctx_.show_toast(QString::fromUtf8(VOICE_LISTENING_TOAST));
            } catch (...) {
                // A toast that cannot be shown must not stop the question.
            }
        }
        return;
    }
    if (kind == "error") {
        _set_voice_status(event.text, true);
        _set_pill_listening(false);
        _set_pill_response_pending(false);
        set_voice_buttons_busy(false);
        return;
    }
    if (kind == "stopped") {
        _set_pill_listening(false);
        set_voice_buttons_busy(false);
        if (wake_enabled() && _launcher_voice_session) {
            _launcher_voice_session.reset();
            resume_wake_listener_later();
        }
        return;
    }
    if (kind != "transcript")
        return;

    const std::string question = trimmed(event.text);
    if (question.empty()) {
        _set_pill_listening(false);
        return;
    }
    if (is_voice_stop_command(question)) {
        if (!_interrupt_ondrel())
            _set_voice_status(VOICE_STOPPED_TEXT);
        _set_pill_listening(false);
        return;
    }
    const bool visible = _voice_overlay_is_visible();
    if (!visible && ctx_.show_overlay)
        ctx_.show_overlay(_keep_voice_request_hidden(visible));
    if (ctx_.answer_in_flight && ctx_.answer_in_flight()) {
        _set_voice_status(VOICE_STILL_ANSWERING_TEXT, true);
        _set_pill_listening(false);
        return;
    }
    QWidget* entry = ctx_.question_entry ? ctx_.question_entry() : nullptr;
    if (entry == nullptr) {
        _set_voice_status(VOICE_OPEN_CHAT_TEXT, true);
        _set_pill_listening(false);
        return;
    }
    _set_composer_text(entry, question);
    _set_voice_status("Heard: \u201C" + question + "\u201D");
    _set_pill_listening(false);
    _set_pill_response_pending(true);
    if (event.mode == "manual" && event.session_id != 0)
        completed_sessions_.insert(event.session_id);
    _launcher_voice_session.reset();
    if (ctx_.submit_question)
        ctx_.submit_question();
}

}  // namespace corvale
