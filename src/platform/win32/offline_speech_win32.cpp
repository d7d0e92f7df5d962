// A SAPI 5 voice in the multithreaded apartment, so stop() may come from any thread.
#include <windows.h>
// after windows.h, which it builds on
#include <sapi.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/offline_speech.h"
#include "platform/win32/win32_text.h"

namespace corvale::platform {

namespace {

class ComApartment {
  public:
    ComApartment() : result_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ~ComApartment() {
        if (SUCCEEDED(result_))
            CoUninitialize();
    }

  private:
    HRESULT result_;
};

class SapiEngine : public OfflineSpeechEngine {
  public:
    SapiEngine() {
        ComApartment com;
        ISpVoice* voice = nullptr;
        const HRESULT hr = CoCreateInstance(CLSID_SpVoice, nullptr, CLSCTX_ALL, IID_ISpVoice,
                                            reinterpret_cast<void**>(&voice));
        if (FAILED(hr) || !voice)
            throw OfflineSpeechError("SAPI voice unavailable");
        voice->Release();
    }

    void set_rate(int wpm) override { rate_wpm_ = wpm; }
    void set_volume(double volume) override { volume_ = volume; }

    void speak_and_wait(const std::string& text) override {
        ComApartment com;
        ISpVoice* voice = nullptr;
        HRESULT hr = CoCreateInstance(CLSID_SpVoice, nullptr, CLSCTX_ALL, IID_ISpVoice,
                                      reinterpret_cast<void**>(&voice));
        if (FAILED(hr) || !voice)
            throw OfflineSpeechError("SAPI voice unavailable");
        // SAPI's rate 0 is about 180 words a minute; each step is roughly 10 % faster or slower.
        const long rate = std::clamp<long>((rate_wpm_ - 180) / 18, -10, 10);
        voice->SetRate(rate);
        voice->SetVolume(static_cast<USHORT>(std::clamp(volume_, 0.0, 1.0) * 100.0 + 0.5));
        {
            std::lock_guard guard(mutex_);
            if (stopped_) {
                voice->Release();
                return;
            }
            voice->AddRef();
            voice_ = voice;
        }
        const std::wstring wide = win32::to_wide(text);
        hr = voice->Speak(wide.c_str(), SPF_ASYNC | SPF_IS_NOT_XML, nullptr);
        if (SUCCEEDED(hr)) {
            while (voice->WaitUntilDone(50) == S_FALSE) {
                if (stop_requested_.load())
                    break;
            }
        }
        {
            std::lock_guard guard(mutex_);
            voice_->Release();
            voice_ = nullptr;
        }
        voice->Release();
        if (FAILED(hr))
            throw OfflineSpeechError("SAPI could not speak");
    }

    void stop() override {
        stop_requested_.store(true);
        std::lock_guard guard(mutex_);
        stopped_ = true;
        if (voice_)
            voice_->Speak(nullptr, SPF_PURGEBEFORESPEAK, nullptr);
    }

  private:
    int rate_wpm_ = 180;
    double volume_ = 1.0;
    std::mutex mutex_;
    ISpVoice* voice_ = nullptr;
    bool stopped_ = false;
    std::atomic<bool> stop_requested_{false};
};

}  // namespace

std::unique_ptr<OfflineSpeechEngine> create_offline_speech_engine() {
    return std::make_unique<SapiEngine>();
}

}  // namespace corvale::platform
