#pragma once
// The listener and the speech output as the voice controller sees them, without the widget
// toolkit, so the program's engines plug in here and tests put scripts in their place.

#include <functional>
#include <memory>
#include <string>

#include "core/voice/voice_event.h"

namespace corvale {

// The listener as the controller drives it: the program's VoiceListener, or a script in tests.
class VoiceInput {
  public:
    virtual ~VoiceInput() = default;
    virtual long long start_wake_listener() = 0;
    virtual long long capture_once() = 0;
    virtual void stop() = 0;  // also "cancel"
    virtual void confirm() = 0;
};

// Makes the listener with the controller's event callback and the wake phrase.
using VoiceInputFactory =
    std::function<std::unique_ptr<VoiceInput>(voice::VoiceEventHandler, std::string wake_phrase)>;
// The program's listener on the installed engines and microphone.
VoiceInputFactory installed_voice_input();

// What the controller needs of the speech output.
class SpeechControl {
  public:
    virtual ~SpeechControl() = default;
    virtual bool is_speaking() = 0;
    virtual void stop_speaking() = 0;
    // The callback runs on a speech thread.
    virtual long long add_activity_listener(std::function<void(bool)> callback) = 0;
    virtual void remove_activity_listener(long long id) = 0;
};
// The program's speech service.
SpeechControl& program_speech_control();

}  // namespace corvale
