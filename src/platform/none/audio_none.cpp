/*
 * Reports audio as unavailable; the other functions throw AudioError whatever their arguments, so
 * a caller must check availability first or catch it.
 */
#include "platform/audio.h"

namespace corvale::platform {

bool audio_available() {
    return false;
}

int default_input_sample_rate() {
    throw AudioError("no audio system on this OS");
}

std::unique_ptr<MicrophoneStream> open_microphone(int, MicrophoneHandler) {
    throw AudioError("no audio system on this OS");
}

void play_pcm(const PcmAudio&, const std::atomic<bool>&) {
    throw AudioError("no audio system on this OS");
}

}  // namespace corvale::platform
