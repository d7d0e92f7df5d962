#pragma once
// The OS's own speech engine.
//   Linux: espeak-ng's library, synthesised to PCM and played on the default output.
//   Windows: a SAPI 5 voice (ISpVoice).

#include <memory>
#include <stdexcept>
#include <string>

namespace corvale::platform {

struct OfflineSpeechError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class OfflineSpeechEngine {
  public:
    virtual ~OfflineSpeechEngine() = default;
    virtual void set_rate(int words_per_minute) = 0;
    virtual void set_volume(double volume) = 0;  // 0.0 to 1.0
    // Speaks and returns once done or stopped; throws OfflineSpeechError on failure.
    virtual void speak_and_wait(const std::string& utf8_text) = 0;
    // From any thread: ends speech at once; speak_and_wait returns.
    virtual void stop() = 0;
};

// A new engine; throws OfflineSpeechError when the OS has none.
std::unique_ptr<OfflineSpeechEngine> create_offline_speech_engine();

}  // namespace corvale::platform
