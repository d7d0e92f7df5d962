#include "ui/voice/speech_outputs.h"

#include "core/voice/tts.h"

namespace corvale {

namespace {

class CodexSession final : public codex::SpeechSession {
  public:
    explicit CodexSession(std::shared_ptr<voice::SpeechSession> session)
        : session_(std::move(session)) {}
    void stop() override {
        if (session_)
            session_->stop();
    }

  private:
    std::shared_ptr<voice::SpeechSession> session_;
};

}  // namespace

void AnswerSpeechOutput::speak_async(
    const std::string& text, const std::string& mode,
    std::function<void(bool stopped, const std::string& error)> on_finished) {
    auto session = voice::speech_service().speak_async(
        text, mode.empty() ? std::string("general") : mode,
        [on_finished](bool stopped, std::optional<std::string> failure) {
            if (on_finished)
                on_finished(stopped, failure.value_or(""));
        });
    // Nothing to say (only code or links): playback "ended" at once, so nobody waits on it.
    if (!session && on_finished)
        on_finished(false, "");
}

bool AnswerSpeechOutput::is_speaking() {
    return voice::speech_service().is_speaking();
}

std::shared_ptr<codex::SpeechSession> CodexSpeechOutput::speak_sequence_async(
    std::vector<std::string> texts, std::string mode, ItemStarted item_started, Finished finished) {
    auto session = voice::speech_service().speak_sequence_async(
        std::move(texts), std::move(mode),
        [item_started](size_t index) {
            if (item_started)
                item_started(static_cast<int>(index));
        },
        [finished](bool stopped, std::optional<std::string> failure) {
            if (finished)
                finished(stopped, std::move(failure));
        });
    if (!session) {
        // Nothing to read aloud: the reader still hears that the narration ended.
        if (finished)
            finished(false, std::nullopt);
        return nullptr;
    }
    return std::make_shared<CodexSession>(std::move(session));
}

}  // namespace corvale
