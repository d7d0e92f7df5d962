#pragma once
// The program's speech service as the ask pipeline and the Codex reader speak through it.

#include "ui/codex/codex_reader.h"
#include "ui/conversation/later_parts.h"

namespace corvale {

// Finished answers read aloud (the pipeline's view).
class AnswerSpeechOutput final : public SpeechOutput {
  public:
    void speak_async(
        const std::string& text, const std::string& mode,
        std::function<void(bool stopped, const std::string& error)> on_finished) override;
    bool is_speaking() override;
};

// Codex pages narrated with the current page followed (the reader's view).
class CodexSpeechOutput final : public codex::SpeechOutput {
  public:
    std::shared_ptr<codex::SpeechSession> speak_sequence_async(std::vector<std::string> texts,
                                                               std::string mode,
                                                               ItemStarted item_started,
                                                               Finished finished) override;
};

}  // namespace corvale
