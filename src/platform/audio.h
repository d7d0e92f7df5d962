#pragma once
// The audio device: the default microphone as a stream of 16-bit mono blocks, and playback of
// 16-bit PCM on the default output, stoppable at once.
//   Linux: PortAudio. Windows: the waveIn/waveOut API of winmm.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvale::platform {

// Failures carry the audio system's words ("PaErrorCode ..." for PortAudio, as the voice
// listener's error rules expect).
struct AudioError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// True when the audio component can be used on this machine at all.
bool audio_available();

using MicrophoneHandler =
    std::function<void(const int16_t* samples, size_t count, const std::string& status)>;

class MicrophoneStream {
  public:
    virtual ~MicrophoneStream() = default;
    virtual void close() = 0;
    // Why the stream stopped on its own (the device went away), "" while it runs; in the audio
    // system's words, like the failures to open it.
    virtual std::string failure() { return ""; }
};

// The default input device's default sample rate, whole; throws AudioError without one.
int default_input_sample_rate();

// Opens the default input device, one channel, 16-bit; blocks arrive on the audio thread.
std::unique_ptr<MicrophoneStream> open_microphone(int rate, MicrophoneHandler on_block);

struct PcmAudio {
    int rate = 0;
    int channels = 1;
    std::vector<int16_t> samples;  // interleaved
};

// Plays on the default output and returns when done or once `stop` is set (within a few ms).
// Throws AudioError when the output cannot be opened.
void play_pcm(const PcmAudio& audio, const std::atomic<bool>& stop);

}  // namespace corvale::platform
