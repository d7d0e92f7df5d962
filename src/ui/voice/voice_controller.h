#pragma once
// Voice in the running program: a spoken question becomes a sent question, the composer's and
// the launcher's microphones start a one-shot capture, the wake phrase interrupts the assistant,
// progress shows in a status line and on the launcher, "stop" stops the assistant, and the
// speech output's playing state drives the Stop button and the launcher's animation. Listener
// and speech events arrive on their own threads and are handled on the main loop only.

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "core/app/config.h"
#include "core/app/dispatch.h"
#include "ui/voice/voice_parts.h"

class QWidget;

namespace corvale {

class FloatingPill;

// The widgets of the chat surface the status line and the microphone belong to.
struct VoiceSurfaceWidgets {
    QWidget* status_frame = nullptr;
    QWidget* status_label = nullptr;  // a QLabel
    QWidget* voice_button = nullptr;  // a FocusedButton
};

struct VoiceControllerContext {
    std::function<json&()> settings;
    std::function<bool()> answer_in_flight;
    // The answer half of an interrupt: cancel the stream, raise the generation, mark the bubble
    // stopped, give the composer back.
    std::function<void()> interrupt_answer;
    // True when the compact panel or the expanded workspace is on screen.
    std::function<bool()> overlay_visible;
    std::function<void(bool hidden)> show_overlay;
    // Every chat surface's status line and microphone button (absent ones left null).
    std::function<std::vector<VoiceSurfaceWidgets>()> surfaces;
    // The active surface's question entry, null when none exists.
    std::function<QWidget*()> question_entry;
    std::function<void()> submit_question;
    std::function<void(const QString&)> show_toast;
    std::function<void(bool)> set_interrupt_available;
    std::function<FloatingPill*()> launcher;
    // Empty: the program's main loop.
    std::shared_ptr<const Dispatcher> main_loop;
};

inline constexpr int WAKE_LISTENER_START_DELAY_MS = 1200;
inline constexpr int WAKE_LISTENER_RESUME_DELAY_MS = 100;

inline constexpr const char* VOICE_LISTENING_TEXT = "Listening — speak your question, then pause.";
inline constexpr const char* VOICE_STARTING_WAKE_TEXT = "Starting local wake-word listener…";
inline constexpr const char* VOICE_WAIT_TEXT =
    "Wait for Ondrel to finish the current answer first.";
inline constexpr const char* VOICE_STILL_ANSWERING_TEXT =
    "Heard your question, but Ondrel is still answering.";
inline constexpr const char* VOICE_OPEN_CHAT_TEXT = "Open Chat before using voice input.";
inline constexpr const char* VOICE_STOPPED_TEXT = "Stopped.";
inline constexpr const char* VOICE_LISTENING_TOAST = "\U0001F399  Ondrel is listening…";
inline constexpr const char* VOICE_BUTTON_TEXT = "\U0001F399";
inline constexpr const char* VOICE_BUTTON_BUSY_TEXT = "…";

// "stop", "cancel", "stop ondrel", "cancel ondrel", whatever the case and punctuation.
bool is_voice_stop_command(const std::string& text);

class VoiceController final : public QObject {
    Q_OBJECT

  public:
    VoiceController(VoiceControllerContext context, VoiceInputFactory make_listener,
                    SpeechControl& speech);
    ~VoiceController() override;

    void _capture_voice_question();
    void _capture_launcher_voice();
    void _cancel_launcher_voice();
    void _confirm_launcher_voice();
    void _start_voice_wake_listener();
    // Any thread: hands the event to the main loop.
    void _on_voice_event(const voice::VoiceEvent& event);
    void _apply_voice_event(const voice::VoiceEvent& event);
    bool _interrupt_ondrel();
    void _set_voice_status(const std::string& text, bool error = false);
    // Any thread: hands the change to the main loop.
    void _on_tts_activity_changed(bool active);
    void _apply_tts_activity(bool active);
    bool _voice_overlay_is_visible();
    bool _keep_voice_request_hidden(bool visible);
    void _set_pill_listening(bool active);
    void _set_pill_response_pending(bool active);

    // For the settings screen's wake switch (it stores voice_wake_enabled first): on starts wake
    // listening, off stops the listener and clears the status line.
    void apply_wake_enabled(bool enabled);
    // After the main loop: the listener stops and speech activity is no longer followed.
    void stop();

    const std::string& voice_status_text() const { return _voice_status_text; }
    bool voice_status_is_error() const { return status_error_; }
    std::optional<long long> launcher_voice_session() const { return _launcher_voice_session; }

  private:
    bool wake_enabled();
    bool tts_enabled();
    void set_voice_buttons_busy(bool busy);
    void apply_status_to(const VoiceSurfaceWidgets& widgets);
    void resume_wake_listener_later();

    VoiceControllerContext ctx_;
    OwnerLink<VoiceController> self_;
    SpeechControl& speech_;
    std::unique_ptr<VoiceInput> voice_listener;
    long long activity_listener_ = -1;
    std::string _voice_status_text;
    bool status_error_ = false;
    std::optional<long long> _launcher_voice_session;
    std::set<long long> ignored_sessions_;
    std::set<long long> completed_sessions_;
};

}  // namespace corvale
