/*
 * Creating an engine always throws OfflineSpeechError; a null pointer is never returned.
 */
#include "platform/offline_speech.h"

namespace corvale::platform {

std::unique_ptr<OfflineSpeechEngine> create_offline_speech_engine() {
    throw OfflineSpeechError("no offline speech engine on this OS");
}

}  // namespace corvale::platform
