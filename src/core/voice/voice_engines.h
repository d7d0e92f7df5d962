#pragma once
// The installed recogniser and microphone: Vosk when its library and an English model are
// here, else PocketSphinx; the microphone from the platform's audio device.

#include <functional>
#include <string>

#include "core/voice/recognizer.h"

namespace corvale::voice {

VoiceComponents installed_voice_components();

// The engine that can run here (the choice is printed once per process); throws
// MissingComponent when neither can.
std::unique_ptr<RecognitionEngine> load_installed_engine();

// The platform microphone behind the AudioSource interface.
std::unique_ptr<AudioSource> platform_audio_source();

}  // namespace corvale::voice
