// The program's listener and speech output behind the controller's interfaces. Kept apart from
// the widget code: the listener's header and Qt's keywords do not mix.

#include "ui/voice/voice_parts.h"

#include "core/voice/tts.h"
#include "core/voice/voice_input.h"

namespace corvale {

namespace {

// Owns its VoiceListener by value, so the listener lives and dies with this object, and each call
// passes straight through with the listener's own return value.
class ListenerInput final : public VoiceInput {
  public:
    ListenerInput(voice::VoiceEventHandler on_event, std::string wake_phrase)
        : listener_(std::move(on_event), std::move(wake_phrase)) {}
    long long start_wake_listener() override { return listener_.start_wake_listener(); }
    long long capture_once() override { return listener_.capture_once(); }
    void stop() override { listener_.stop(); }
    void confirm() override { listener_.confirm(); }

  private:
    voice::VoiceListener listener_;
};

// Holds no state: each call asks speech_service() afresh. An id from add_activity_listener is the
// service's own and is the one to hand back for removal.
class ServiceSpeechControl final : public SpeechControl {
  public:
    bool is_speaking() override { return voice::speech_service().is_speaking(); }
    void stop_speaking() override { voice::speech_service().stop_speaking(); }
    long long add_activity_listener(std::function<void(bool)> callback) override {
        return voice::speech_service().add_activity_listener(std::move(callback));
    }
    void remove_activity_listener(long long id) override {
        voice::speech_service().remove_activity_listener(id);
    }
};

}  // namespace

// Each call of the returned factory makes a new listener that the caller owns; handler and phrase
// are moved into it.
VoiceInputFactory installed_voice_input() {
    return [](voice::VoiceEventHandler on_event, std::string wake_phrase) {
        return std::unique_ptr<VoiceInput>(
            new ListenerInput(std::move(on_event), std::move(wake_phrase)));
    };
}

// Built on the first call and shared by all callers, who must not delete it.
SpeechControl& program_speech_control() {
    static ServiceSpeechControl control;
    return control;
}

}  // namespace corvale
