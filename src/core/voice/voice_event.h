#pragma once
// What the voice listener reports, on whatever thread emitted it.

#include <functional>
#include <string>

namespace corvale::voice {

struct VoiceEvent {
    std::string kind;  // "status", "level", "wake_detected", "transcript", "error", "stopped"
    std::string text;
    long long session_id = 0;
    double level = 0.0;
    std::string mode;
};

using VoiceEventHandler = std::function<void(const VoiceEvent&)>;

}  // namespace corvale::voice
