#include <portaudio.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

#include "platform/audio.h"
#include "platform/lazy_library.h"

namespace corvale::platform {

namespace {

// PortAudio's functions, opened on first use: linking it would map ALSA, PulseAudio and JACK
// into every run, though most never touch the microphone or the speaker.
struct PaFunctions {
    decltype(&Pa_Initialize) Initialize;
    decltype(&Pa_Terminate) Terminate;
    decltype(&Pa_GetErrorText) GetErrorText;
    decltype(&Pa_GetDefaultInputDevice) GetDefaultInputDevice;
    decltype(&Pa_GetDefaultOutputDevice) GetDefaultOutputDevice;
    decltype(&Pa_GetDeviceInfo) GetDeviceInfo;
    decltype(&Pa_OpenStream) OpenStream;
    decltype(&Pa_StartStream) StartStream;
    decltype(&Pa_StopStream) StopStream;
    decltype(&Pa_AbortStream) AbortStream;
    decltype(&Pa_CloseStream) CloseStream;
    decltype(&Pa_IsStreamActive) IsStreamActive;
    decltype(&Pa_GetStreamWriteAvailable) GetStreamWriteAvailable;
    decltype(&Pa_WriteStream) WriteStream;
};

void bind_portaudio(PaFunctions& f, SymbolBinder& bind) {
    bind(f.Initialize, "Pa_Initialize");
    bind(f.Terminate, "Pa_Terminate");
    bind(f.GetErrorText, "Pa_GetErrorText");
    bind(f.GetDefaultInputDevice, "Pa_GetDefaultInputDevice");
    bind(f.GetDefaultOutputDevice, "Pa_GetDefaultOutputDevice");
    bind(f.GetDeviceInfo, "Pa_GetDeviceInfo");
    bind(f.OpenStream, "Pa_OpenStream");
    bind(f.StartStream, "Pa_StartStream");
    bind(f.StopStream, "Pa_StopStream");
    bind(f.AbortStream, "Pa_AbortStream");
    bind(f.CloseStream, "Pa_CloseStream");
    bind(f.IsStreamActive, "Pa_IsStreamActive");
    bind(f.GetStreamWriteAvailable, "Pa_GetStreamWriteAvailable");
    bind(f.WriteStream, "Pa_WriteStream");
}

LazyLibrary<PaFunctions> portaudio_library("libportaudio.so.2", bind_portaudio);

// PortAudio's functions; throws AudioError (for `what`) when the library is not there.
const PaFunctions& portaudio(const char* what) {
    const PaFunctions* pa = portaudio_library.get();
    if (!pa)
        throw AudioError(std::string(what) + ": " + portaudio_library.error());
    return *pa;
}

// Pa_Initialize counts its callers; each user holds one reference while it works.
class PaSession {
  public:
    // `what` names the caller in the failure when PortAudio is not there.
    explicit PaSession(const char* what) : pa_(portaudio(what)) {
        const PaError err = pa_.Initialize();
        if (err != paNoError)
            fail("Pa_Initialize", err);
        // One reference is kept for the rest of the process: starting PortAudio from nothing
        // enumerates every ALSA device (about a second), which would otherwise come before the
        // first sound of every answer. The default devices still follow the sound server's.
        static const bool kept = pa_.Initialize() == paNoError;
        (void)kept;
    }
    ~PaSession() { pa_.Terminate(); }
    PaSession(const PaSession&) = delete;
    PaSession& operator=(const PaSession&) = delete;

    const PaFunctions* operator->() const { return &pa_; }

    [[noreturn]] void fail(const char* what, PaError err) const {
        throw AudioError(std::string(what) + ": PaErrorCode " + std::to_string(err) + " (" +
                         pa_.GetErrorText(err) + ")");
    }

  private:
    const PaFunctions& pa_;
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
    PaMicrophone(int rate, MicrophoneHandler handler)
        : session_("RawInputStream"), handler_(std::move(handler)) {
        const PaDeviceIndex device = session_->GetDefaultInputDevice();
        if (device == paNoDevice) {
            throw AudioError("RawInputStream: no default input device (PaErrorCode -9996)");
        }
        PaStreamParameters params{};
        params.device = device;
        params.channelCount = 1;
        params.sampleFormat = paInt16;
        params.suggestedLatency = session_->GetDeviceInfo(device)->defaultLowInputLatency;
        PaError err =
            session_->OpenStream(&stream_, &params, nullptr, rate, paFramesPerBufferUnspecified,
                                 paNoFlag, &PaMicrophone::callback, this);
        if (err != paNoError)
            session_.fail("RawInputStream", err);
        err = session_->StartStream(stream_);
        if (err != paNoError) {
            session_->CloseStream(stream_);
            stream_ = nullptr;
            session_.fail("RawInputStream", err);
        }
    }
    ~PaMicrophone() override { close(); }

    std::string failure() override {
        std::lock_guard guard(mutex_);
        if (!stream_)
            return "";
        const PaError active = session_->IsStreamActive(stream_);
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
        session_->StopStream(stream_);
        session_->CloseStream(stream_);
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
    // Opens PortAudio, so only a voice feature about to use the device asks.
    return portaudio_library.get() != nullptr;
}

int default_input_sample_rate() {
    PaSession session("RawInputStream");
    const PaDeviceIndex device = session->GetDefaultInputDevice();
    if (device == paNoDevice) {
        throw AudioError("RawInputStream: no default input device (PaErrorCode -9996)");
    }
    return static_cast<int>(session->GetDeviceInfo(device)->defaultSampleRate);
}

std::unique_ptr<MicrophoneStream> open_microphone(int rate, MicrophoneHandler on_block) {
    return std::make_unique<PaMicrophone>(rate, std::move(on_block));
}

void play_pcm(const PcmAudio& audio, const std::atomic<bool>& stop) {
    if (audio.rate <= 0 || audio.channels <= 0)
        throw AudioError("play: no sample rate");
    PaSession session("play");
    const PaDeviceIndex device = session->GetDefaultOutputDevice();
    if (device == paNoDevice)
        throw AudioError("play: no default output device");
    PaStreamParameters params{};
    params.device = device;
    params.channelCount = audio.channels;
    params.sampleFormat = paInt16;
    params.suggestedLatency = session->GetDeviceInfo(device)->defaultLowOutputLatency;
    PaStream* stream = nullptr;
    // Small blocks written from this thread, so a stop cuts within one block.
    constexpr unsigned long FRAMES = 512;
    PaError err = session->OpenStream(&stream, nullptr, &params, audio.rate, FRAMES, paClipOff,
                                      nullptr, nullptr);
    if (err != paNoError)
        session.fail("play", err);
    err = session->StartStream(stream);
    if (err != paNoError) {
        session->CloseStream(stream);
        session.fail("play", err);
    }
    const size_t total_frames = audio.samples.size() / static_cast<size_t>(audio.channels);
    size_t frame = 0;
    while (frame < total_frames && !stop.load()) {
        // A blocking write can wait a second or more while the sound server starts the stream;
        // writing only what fits keeps a stop noticed within a few milliseconds.
        const long room = session->GetStreamWriteAvailable(stream);
        if (room <= 0) {
            if (room < 0)
                break;  // the device went away
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            continue;
        }
        const size_t n =
            std::min<size_t>({FRAMES, static_cast<size_t>(room), total_frames - frame});
        session->WriteStream(stream,
                             audio.samples.data() + frame * static_cast<size_t>(audio.channels), n);
        frame += n;
    }
    if (stop.load()) {
        session->AbortStream(stream);
    } else {
        session->StopStream(stream);  // drains what was written
    }
    session->CloseStream(stream);
}

}  // namespace corvale::platform
