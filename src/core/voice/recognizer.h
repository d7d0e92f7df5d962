#pragma once
// The recogniser interface the listener drives, and the audio source it reads. Engines (Vosk,
// PocketSphinx) and the microphone sit behind these so the listener's rules run without either.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvale::voice {

// A recognition or audio component that is not installed.
struct MissingComponent : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Recognizer {
  public:
    virtual ~Recognizer() = default;
    // Feeds one block; true when the block ended an utterance (result() then holds its text).
    virtual bool accept(const int16_t* samples, size_t count) = 0;
    virtual std::string result() = 0;        // the ended utterance's text
    virtual std::string partial() = 0;       // the utterance so far
    virtual std::string final_result() = 0;  // everything heard since the last result
    virtual void reset() = 0;                // a fresh recogniser
};

class RecognitionEngine {
  public:
    virtual ~RecognitionEngine() = default;
    virtual std::string name() const = 0;
    // The rate the engine needs, or 0 for the device's own rate.
    virtual int preferred_rate() const = 0;
    virtual std::unique_ptr<Recognizer> free_recognizer(int rate) = 0;
    // Restricted to the wake aliases (anything else is unknown).
    virtual std::unique_ptr<Recognizer> wake_recognizer(
        int rate, const std::vector<std::string>& aliases) = 0;
};

// One block from the microphone with the audio system's status flags ("" when none).
using AudioBlockHandler =
    std::function<void(const int16_t* samples, size_t count, const std::string& status)>;

class AudioSource {
  public:
    virtual ~AudioSource() = default;
    virtual int default_sample_rate() = 0;  // throws when there is no input device
    // Opens the stream; blocks arrive on the audio system's thread. Throws on failure.
    virtual void open(int rate, AudioBlockHandler on_block) = 0;
    virtual void close() = 0;
    // Why an open stream stopped delivering (the device went away), "" while it runs.
    virtual std::string failure() { return ""; }
};

// What the worker loads lazily: both may throw MissingComponent or any other failure.
struct VoiceComponents {
    std::function<std::unique_ptr<RecognitionEngine>()> load_engine;
    std::function<std::unique_ptr<AudioSource>()> open_audio;
};

}  // namespace corvale::voice
