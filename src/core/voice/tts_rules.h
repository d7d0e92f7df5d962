#pragma once
// Pure rules of speech output: text cleaning, chunking, delivery styles, cache names and WAV
// size repair.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace corvale::voice {

inline constexpr size_t NARRATION_CHUNK_CHARS = 600;
inline constexpr size_t ANSWER_CHUNK_CHARS = 7600;
inline constexpr size_t VOICE_CACHE_FILES = 60;

inline constexpr const char* ERROR_NOT_WAV = "TTS response was not a WAV file";
inline constexpr const char* ERROR_NO_DATA_CHUNK = "TTS WAV did not contain an audio data chunk";

struct WavError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Markdown code, images, link targets, web addresses, headings, bullets and emphasis removed;
// whitespace collapsed.
std::string clean_spoken_text(std::string_view text);

// The cleaned text in pieces of at most max_chars characters (UTF-8 code points), cut at the
// last space when it lies in the second half.
std::vector<std::string> speech_chunks(std::string_view text, size_t max_chars);

std::string delivery_for_mode(std::string_view mode);
size_t chunk_chars_for_mode(std::string_view mode);

// "<sha256 of 'v3:' + mode + ':' + chunk>.wav"
std::string voice_cache_file_name(std::string_view mode, std::string_view chunk);

// The RIFF and data sizes rewritten to fit the file; throws WavError.
std::string normalize_wav_header(std::string wav);

struct PcmWav {
    int rate = 0;
    int channels = 0;
    std::vector<int16_t> samples;
};

// 16-bit PCM samples of a (repaired) WAV file; throws WavError.
PcmWav decode_wav(std::string_view wav);

}  // namespace corvale::voice
