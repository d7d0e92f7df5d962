#pragma once
// Pure rules of the voice listener: wake aliases, wake matching, the question after a wake
// phrase, transcript repair, error texts and the microphone level. No audio, no threads.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvale::voice {

inline constexpr const char* DEFAULT_WAKE_PHRASE = "hey ondrel";
// How the recogniser's vocabulary writes the assistant's name.
inline constexpr const char* RECOGNISER_WAKE_ALIAS = "hey andrel";

inline constexpr const char* TEXT_PREPARING = "Preparing local voice recognition…";
inline constexpr const char* TEXT_PREPARING_MODEL = "Preparing the local English speech model...";
inline constexpr const char* TEXT_LISTENING_QUESTION = "Listening for your question…";
inline constexpr const char* TEXT_WAKE_HEARD = "Wake word heard — ask Ondrel your question…";
inline constexpr const char* TEXT_ONDREL_LISTENING = "Ondrel is listening…";
inline constexpr const char* TEXT_MICROPHONE_STATUS_PREFIX = "Microphone: ";

inline constexpr const char* ERROR_MISSING =
    "Voice dependencies are missing. Install the prototype requirements first.";
inline constexpr const char* ERROR_INTERNET =
    "Voice setup needs an internet connection once to download its local English speech model. "
    "Connect, then try again.";
inline constexpr const char* ERROR_MICROPHONE =
    "Corvale could not open your microphone. Check that a default input device is connected and "
    "that Windows microphone access is enabled for desktop apps.";
inline constexpr const char* ERROR_START_PREFIX = "Voice input could not start: ";

// Where Vosk's models come from; a failure naming it is a download failure.
inline constexpr const char* MODEL_HOST = "alphacephei.com";

// "Listening for ‘<phrase>’…"
std::string listening_for_wake_text(const std::string& wake_phrase);

// The wake phrase, then the recogniser's alias, without duplicates.
std::vector<std::string> wake_aliases(const std::string& wake_phrase);

// Case-folded words: maximal runs of letters, digits, underscores and apostrophes.
std::vector<std::string> split_words(std::string_view text);

// The text's words begin with the words of one of the aliases.
bool has_wake_phrase(std::string_view text, const std::vector<std::string>& aliases);

// The words after the first run of the phrase's words, "" when nothing follows, absent when
// the run occurs nowhere (or the phrase has no words).
std::optional<std::string> question_after_wake(std::string_view text, std::string_view phrase);

// question_after_wake for each alias in order, then a fuzzy second word (ratio >= 0.8).
std::optional<std::string> question_after_any_alias(std::string_view text,
                                                    const std::vector<std::string>& aliases,
                                                    const std::string& wake_phrase);

// 2 * matching characters / total length, matching blocks found longest-first.
double similarity_ratio(std::string_view a, std::string_view b);

// Whitespace collapsed; "plane" after "am i", "are you"... becomes "playing".
std::string normalize_transcript(std::string_view text);

// The user-visible error text for a start or worker failure.
enum class VoiceFailure { MissingComponent, Other };
std::string voice_error_text(VoiceFailure kind, const std::string& error);

// min(1, rms / 12000) of one block of 16-bit samples.
double block_level(const int16_t* samples, size_t count);

}  // namespace corvale::voice
