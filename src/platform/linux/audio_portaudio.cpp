#include <portaudio.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

#include "platform/audio.h"

namespace corvale::platform {

namespace {

// Pa_Initialize counts its callers; each user holds one reference while it works.
class PaSession {
  public:
    PaSession() {
        const PaError err = Pa_Initialize();
        if (err != paNoError)
            fail("Pa_Initialize", err);
        // One reference is kept for the rest of the process: starting PortAudio from nothing
        // enumerates every ALSA device (about a second), which would otherwise come before the
        // first sound of every answer. The default devices still follow the sound server's.
        static const bool kept = Pa_Initialize() == paNoError;
        (void)kept;
    }
    ~PaSession() { Pa_Terminate(); }
    PaSession(const PaSession&) = delete;
    PaSession& operator=(const PaSession&) = delete;

    [[noreturn]] static void fail(const char* what, PaError err) {
        throw AudioError(std::string(what) + ": PaErrorCode " + std::to_string(err) + " (" +
                         Pa_GetErrorText(err) + ")");
    }
};

std::string status_text(PaStreamCallbackFlags flags) {
    std::string out;
    auto add = [&](PaStreamCallbackFlags bit, const char* name) {
        if (flags & bit)
            out += (out.empty() ? "" : ", ") + std::string(name);
    };
    add(paInputUnderflow, "input underflow");
    add(paInputOverflow, "input overflow");
    add(paOutputUnderflow, "output underflow");
    add(paOutputOverflow, "output overflow");
    return out;
}

class PaMicrophone : public MicrophoneStream {
  public:
    PaMicrophone(int rate, MicrophoneHandler handler) : handler_(std::move(handler)) {
        const PaDeviceIndex device = Pa_GetDefaultInputDevice();
        if (device == paNoDevice) {
            throw AudioError("RawInputStream: no default input device (PaErrorCode -9996)");
        }
        PaStreamParameters params{};
        params.device = device;
        params.channelCount = 1;
        params.sampleFormat = paInt16;
        params.suggestedLatency = Pa_GetDeviceInfo(device)->defaultLowInputLatency;
        PaError err = Pa_OpenStream(&stream_, &params, nullptr, rate, paFramesPerBufferUnspecified,
                                    paNoFlag, &PaMicrophone::callback, this);
        if (err != paNoError)
            PaSession::fail("RawInputStream", err);
        err = Pa_StartStream(stream_);
        if (err != paNoError) {
            Pa_CloseStream(stream_);
            stream_ = nullptr;
            PaSession::fail("RawInputStream", err);
        }
    }
    ~PaMicrophone() override { close(); }

    std::string failure() override {
        std::lock_guard guard(mutex_);
        if (!stream_)
            return "";
        const PaError active = Pa_IsStreamActive(stream_);
        if (active == 1)
            return "";
        return active < 0 ? "RawInputStream: the input stream failed (PaErrorCode " +
                                std::to_string(active) + ")"
                          : std::string("RawInputStream: the input stream stopped");
    }

    void close() override {
        std::lock_guard guard(mutex_);
        if (!stream_)
            return;
        Pa_StopStream(stream_);
        Pa_CloseStream(stream_);
        stream_ = nullptr;
    }

  private:
    static int callback(const void* input, void*, unsigned long frames,
                        const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags flags, void* self) {
        auto* mic = static_cast<PaMicrophone*>(self);
        if (input)
            mic->handler_(static_cast<const int16_t*>(input), frames, status_text(flags));
        return paContinue;
    }

    PaSession session_;
    MicrophoneHandler handler_;
    std::mutex mutex_;
    PaStream* stream_ = nullptr;
};

}  // namespace

bool audio_available() {
    return true;
}

int default_input_sample_rate() {
    PaSession session;
    const PaDeviceIndex device = Pa_GetDefaultInputDevice();
    if (device == paNoDevice) {
        throw AudioError("RawInputStream: no default input device (PaErrorCode -9996)");
    }
    return static_cast<int>(Pa_GetDeviceInfo(device)->defaultSampleRate);
}

std::unique_ptr<MicrophoneStream> open_microphone(int rate, MicrophoneHandler on_block) {
    return std::make_unique<PaMicrophone>(rate, std::move(on_block));
}

void play_pcm(const PcmAudio& audio, const std::atomic<bool>& stop) {
    if (audio.rate <= 0 || audio.channels <= 0)
        throw AudioError("play: no sample rate");
    PaSession session;
    const PaDeviceIndex device = Pa_GetDefaultOutputDevice();
    if (device == paNoDevice)
        throw AudioError("play: no default output device");
    PaStreamParameters params{};
    params.device = device;
    params.channelCount = audio.channels;
    params.sampleFormat = paInt16;
    params.suggestedLatency = Pa_GetDeviceInfo(device)->defaultLowOutputLatency;
    PaStream* stream = nullptr;
    // Small blocks written from this thread, so a stop cuts within one block.
    constexpr unsigned long FRAMES = 512;
    PaError err =
        Pa_OpenStream(&stream, nullptr, &params, audio.rate, FRAMES, paClipOff, nullptr, nullptr);
    if (err != paNoError)
        PaSession::fail("play", err);
    err = Pa_StartStream(stream);
    if (err != paNoError) {
        Pa_CloseStream(stream);
        PaSession::fail("play", err);
    }
    const size_t total_frames = audio.samples.size() / static_cast<size_t>(audio.channels);
    size_t frame = 0;
    while (frame < total_frames && !stop.load()) {
        // A blocking write can wait a second or more while the sound server starts the stream;
        // writing only what fits keeps a stop noticed within a few milliseconds.
        const long room = Pa_GetStreamWriteAvailable(stream);
        if (room <= 0) {
            if (room < 0)
                break;  // the device went away
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            continue;
        }
        const size_t n =
            std::min<size_t>({FRAMES, static_cast<size_t>(room), total_frames - frame});
        Pa_WriteStream(stream, audio.samples.data() + frame * static_cast<size_t>(audio.channels),
                       n);
        frame += n;
    }
    if (stop.load()) {
        Pa_AbortStream(stream);
    } else {
        Pa_StopStream(stream);  // drains what was written
    }
    Pa_CloseStream(stream);
}

}  // namespace corvale::platform
