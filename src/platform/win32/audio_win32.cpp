// winmm's waveIn/waveOut: no extra library on Windows, and Wine maps it to its own drivers.
#include <windows.h>
// after windows.h, which it builds on
#include <mmsystem.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio.h"

namespace corvale::platform {

namespace {

constexpr int DEFAULT_RATE = 16000;
constexpr size_t BUFFERS = 4;

[[noreturn]] void fail(const char* what, MMRESULT code) {
    throw AudioError(std::string(what) + ": MMRESULT " + std::to_string(code));
}

class WaveInMicrophone : public MicrophoneStream {
  public:
    WaveInMicrophone(int rate, MicrophoneHandler handler) : handler_(std::move(handler)) {
        WAVEFORMATEX format{};
        format.wFormatTag = WAVE_FORMAT_PCM;
        format.nChannels = 1;
        format.nSamplesPerSec = static_cast<DWORD>(rate);
        format.wBitsPerSample = 16;
        format.nBlockAlign = 2;
        format.nAvgBytesPerSec = format.nSamplesPerSec * 2;
        event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        MMRESULT rc = waveInOpen(&device_, WAVE_MAPPER, &format,
                                 reinterpret_cast<DWORD_PTR>(event_), 0, CALLBACK_EVENT);
        if (rc != MMSYSERR_NOERROR) {
            CloseHandle(event_);
            fail("RawInputStream", rc);
        }
        const size_t block = static_cast<size_t>(rate) / 10;  // 100 ms
        for (size_t i = 0; i < BUFFERS; ++i) {
            buffers_[i].assign(block, 0);
            headers_[i] = WAVEHDR{};
            headers_[i].lpData = reinterpret_cast<LPSTR>(buffers_[i].data());
            headers_[i].dwBufferLength = static_cast<DWORD>(block * 2);
            waveInPrepareHeader(device_, &headers_[i], sizeof(WAVEHDR));
            waveInAddBuffer(device_, &headers_[i], sizeof(WAVEHDR));
        }
        running_ = true;
        rc = waveInStart(device_);
        if (rc != MMSYSERR_NOERROR) {
            close();
            fail("RawInputStream", rc);
        }
        reader_ = std::thread([this] { read_loop(); });
    }
    ~WaveInMicrophone() override { close(); }

    void close() override {
        std::lock_guard guard(mutex_);
        if (!device_)
            return;
        running_ = false;
        SetEvent(event_);
        if (reader_.joinable())
            reader_.join();
        waveInReset(device_);
        for (auto& header : headers_)
            waveInUnprepareHeader(device_, &header, sizeof(WAVEHDR));
        waveInClose(device_);
        device_ = nullptr;
        CloseHandle(event_);
    }

  private:
    void read_loop() {
        while (running_) {
            WaitForSingleObject(event_, 100);
            for (auto& header : headers_) {
                if (!running_)
                    return;
                if (!(header.dwFlags & WHDR_DONE))
                    continue;
                handler_(reinterpret_cast<const int16_t*>(header.lpData),
                         header.dwBytesRecorded / 2, "");
                header.dwFlags &= ~static_cast<DWORD>(WHDR_DONE);
                waveInAddBuffer(device_, &header, sizeof(WAVEHDR));
            }
        }
    }

    MicrophoneHandler handler_;
    std::mutex mutex_;
    HWAVEIN device_ = nullptr;
    HANDLE event_ = nullptr;
    std::vector<int16_t> buffers_[BUFFERS];
    WAVEHDR headers_[BUFFERS];
    std::atomic<bool> running_{false};
    std::thread reader_;
};

}  // namespace

bool audio_available() {
    return true;
}

int default_input_sample_rate() {
    if (waveInGetNumDevs() == 0) {
        throw AudioError("RawInputStream: no default input device (PaErrorCode -9996)");
    }
    return DEFAULT_RATE;
}

std::unique_ptr<MicrophoneStream> open_microphone(int rate, MicrophoneHandler on_block) {
    if (waveInGetNumDevs() == 0) {
        throw AudioError("RawInputStream: no default input device (PaErrorCode -9996)");
    }
    return std::make_unique<WaveInMicrophone>(rate, std::move(on_block));
}

void play_pcm(const PcmAudio& audio, const std::atomic<bool>& stop) {
    if (audio.rate <= 0 || audio.channels <= 0)
        throw AudioError("play: no sample rate");
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = static_cast<WORD>(audio.channels);
    format.nSamplesPerSec = static_cast<DWORD>(audio.rate);
    format.wBitsPerSample = 16;
    format.nBlockAlign = static_cast<WORD>(2 * audio.channels);
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    HANDLE done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HWAVEOUT device = nullptr;
    MMRESULT rc = waveOutOpen(&device, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(done), 0,
                              CALLBACK_EVENT);
    if (rc != MMSYSERR_NOERROR) {
        CloseHandle(done);
        fail("play", rc);
    }
    WAVEHDR header{};
    header.lpData = reinterpret_cast<LPSTR>(const_cast<int16_t*>(audio.samples.data()));
    header.dwBufferLength = static_cast<DWORD>(audio.samples.size() * 2);
    waveOutPrepareHeader(device, &header, sizeof(WAVEHDR));
    waveOutWrite(device, &header, sizeof(WAVEHDR));
    while (!(header.dwFlags & WHDR_DONE) && !stop.load())
        WaitForSingleObject(done, 10);
    waveOutReset(device);
    waveOutUnprepareHeader(device, &header, sizeof(WAVEHDR));
    waveOutClose(device);
    CloseHandle(done);
}

}  // namespace corvale::platform
