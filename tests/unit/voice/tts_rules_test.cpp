/*
 * Checks the speech rules that need neither server nor sound: turning Markdown into speakable
 * text, cutting it into chunks, mapping a mode to its delivery and chunk size, naming cache files,
 * and repairing and decoding WAV data. WAV inputs are built in memory by wav_file() with size
 * fields chosen by the test, so wrong headers can sit on known data. A repaired file is then read
 * back field by field and also decoded.
 */
#include "core/voice/tts_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/services/digest.h"

namespace corvale::voice {
namespace {

TEST(CleanSpokenText, MarkdownThatIsNotSpoken) {
    struct Case {
        const char* in;
        const char* out;
    };
    // A heading or bullet mark counts only with a space after it, which is why "#nothash" and
    // "-notabullet" survive. A link keeps its label, while an image and a bare address vanish
    // whole, and the gaps they leave shrink to one space.
    for (const Case& c : std::vector<Case>{
             {"Before\n```cpp\nint x;\n```\nafter", "Before after"},
             {"a ```x``` b ```y``` c", "a b c"},
             {"unclosed ``` fence", "unclosed ` fence"},  // the first two make empty inline code
             {"use `git log` now", "use git log now"},
             {"see ![map](http://x/map.png) here", "see here"},
             {"read [the guide](https://example.com/g) first", "read the guide first"},
             {"go to https://example.com/a?b=c now", "go to now"},
             {"# Title\n  ### Sub\n#nothash", "Title Sub #nothash"},
             {"- one\n * two\n+ three\n-notabullet", "one two three -notabullet"},
             {"**bold** and __under__", "bold and under"},
             {"  lots \n\n of\t space  ", "lots of space"},
             {"```\nonly code\n``` [x](http://y)", "x"},
         }) {
        EXPECT_EQ(clean_spoken_text(c.in), c.out) << c.in;
    }
}

TEST(SpeechChunks, CutsAtTheLastSpaceInTheSecondHalfElseHard) {
    const std::string no_spaces(10000, 'a');
    // With no space to cut at, the first chunk is filled to the limit of 7600 and the remaining
    // 10000 - 7600 = 2400 characters follow.
    const auto hard = speech_chunks(no_spaces, ANSWER_CHUNK_CHARS);
    ASSERT_EQ(hard.size(), 2u);
    EXPECT_EQ(hard[0].size(), 7600u);
    EXPECT_EQ(hard[1].size(), 2400u);

    struct Case {
        std::string text;
        size_t max;
        std::vector<std::string> chunks;
    };
    // In "aaaa bbbb cccc" the last space within reach is at index 9, so the cut falls there and
    // the space is dropped. In "a bbbbbbbbbbbb" the only space is at index 1, before the middle,
    // so the text is cut after 10 characters, leaving 4. Text that cleans to nothing gives no
    // chunks.
    for (const Case& c : std::vector<Case>{
             {"aaaa bbbb cccc", 10, {"aaaa bbbb", "cccc"}},
             {"aaaaaaaaa bb", 10, {"aaaaaaaaa", "bb"}},       // space at position 9 of 11
             {"a bbbbbbbbbbbb", 10, {"a bbbbbbbb", "bbbb"}},  // space before half: hard cut
             {"short", 10, {"short"}},
             {"```only code```", 10, {}},
             {"éééééééééé é", 10, {"éééééééééé", "é"}},  // characters, not bytes
         }) {
        EXPECT_EQ(speech_chunks(c.text, c.max), c.chunks) << c.text;
    }
}

TEST(DeliveryAndChunkSize, ByMode) {
    struct Case {
        const char* mode;
        const char* delivery;
        size_t chars;
    };
    // Several modes share a delivery, and "lore" shows the fallback to "general". The chunk size
    // follows the delivery here: narration gets 600 characters, the others 7600.
    for (const Case& c : std::vector<Case>{{"enemy_id", "tactical", 7600},
                                           {"tactical", "tactical", 7600},
                                           {"build_loadout", "build", 7600},
                                           {"coaching", "coaching", 7600},
                                           {"codex", "narration", 600},
                                           {"narration", "narration", 600},
                                           {"general", "general", 7600},
                                           {"lore", "general", 7600}}) {
        EXPECT_EQ(delivery_for_mode(c.mode), c.delivery) << c.mode;
        EXPECT_EQ(chunk_chars_for_mode(c.mode), c.chars) << c.mode;
    }
}

TEST(VoiceCacheFileName, DigestOfVersionModeAndText) {
    EXPECT_EQ(voice_cache_file_name("tactical", "Flank left"),
              sha256_hex("v3:tactical:Flank left") + ".wav");
    // Both modes have the delivery "tactical", yet their files differ, because the name is built
    // from the mode and not from the delivery.
    EXPECT_NE(voice_cache_file_name("tactical", "Flank left"),
              voice_cache_file_name("enemy_id", "Flank left"));
    // 64 hex digits plus the four characters of ".wav".
    EXPECT_EQ(voice_cache_file_name("general", "x").size(), 68u);
}

// A WAV file of `samples` 16-bit mono samples at 22050 Hz with the given size fields.
std::string wav_file(size_t samples, uint32_t riff_size, uint32_t data_size,
                     const std::string& extra_chunk = "") {
    // WAV numbers are little-endian. Shifting writes the lowest byte first whatever the byte order
    // of the machine.
    auto u32 = [](uint32_t v) {
        std::string s(4, '\0');
        for (int i = 0; i < 4; ++i)
            s[static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
        return s;
    };
    auto u16 = [](uint16_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8)};
    };
    // The RIFF header takes 12 bytes and the format chunk 8 + 16 = 24, so "data" starts at 36
    // unless an extra chunk pushes it back.
    std::string w = "RIFF" + u32(riff_size) + "WAVE";
    // In order: PCM format, one channel, 22050 samples a second, 22050 * 2 = 44100 bytes a second,
    // 2 bytes per sample frame, 16 bits.
    w += "fmt " + u32(16) + u16(1) + u16(1) + u32(22050) + u32(44100) + u16(2) + u16(16);
    w += extra_chunk;
    w += "data" + u32(data_size);
    // Writes the requested samples whatever data_size claims, which is how a test gets a header
    // that disagrees with its file.
    for (size_t i = 0; i < samples; ++i)
        w += u16(static_cast<uint16_t>(i * 7));
    return w;
}

uint32_t u32_at(const std::string& s, size_t at) {
    uint32_t v = 0;
    // Copied rather than cast because the offset need not be aligned. The bytes are taken in the
    // machine's own order, so this expects a little-endian one.
    std::memcpy(&v, s.data() + at, 4);
    return v;
}

TEST(NormalizeWavHeader, RewritesBothSizesToTheFile) {
    struct Case {
        const char* name;
        std::string wav;
        size_t data_at;
    };
    // The explicit length 4 keeps the zero bytes, which would otherwise end the string early. The
    // chunk is 4 + 4 + 4 = 12 bytes long and so moves "data" from 36 to 48.
    const std::string list_chunk = "LIST" + std::string("\x04\0\0\0", 4) + "INFO";
    for (const Case& c : std::vector<Case>{
             {"placeholder sizes", wav_file(100, 0xFFFFFFFF, 0xFFFFFFFF), 36},
             {"zero sizes", wav_file(100, 0, 0), 36},
             {"truncated data", wav_file(50, 1000, 900), 36},
             {"odd length", wav_file(33, 0xFFFFFFFF, 0xFFFFFFFF) + "x", 36},
             {"chunk before data", wav_file(10, 0xFFFFFFFF, 0xFFFFFFFF, list_chunk), 48},
         }) {
        const std::string fixed = normalize_wav_header(c.wav);
        EXPECT_EQ(fixed.size(), c.wav.size()) << c.name;
        // The RIFF size leaves out its own 8-byte header. With 100 samples the file has 44 + 200 =
        // 244 bytes, so this field must be 236 and the data size 200.
        EXPECT_EQ(u32_at(fixed, 4), fixed.size() - 8) << c.name;
        EXPECT_EQ(fixed.compare(c.data_at, 4, "data"), 0) << c.name;
        EXPECT_EQ(u32_at(fixed, c.data_at + 4), fixed.size() - c.data_at - 8) << c.name;
        const PcmWav pcm = decode_wav(fixed);
        EXPECT_EQ(pcm.rate, 22050) << c.name;
        // Integer division drops a trailing half sample. The odd file has 33 * 2 + 1 = 67 data
        // bytes and still decodes to 33 samples.
        EXPECT_EQ(pcm.samples.size(), (fixed.size() - c.data_at - 8) / 2) << c.name;
    }
}

TEST(NormalizeWavHeader, RejectsWhatIsNoWav) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* error;
    };
    std::string no_data = wav_file(20, 0, 0);
    // Renames the data chunk at its known offset, leaving a file of good length with no chunk of
    // that name.
    no_data.replace(36, 4, "junk");
    // Gives 36 + 8 + 4 = 48 bytes, past the 44-byte minimum that the 43-byte "short" case just
    // misses. The name "data" stands at the very end, with no room for a size after it.
    std::string short_data = wav_file(0, 0, 0).substr(0, 36) + std::string(8, 'x') + "data";
    for (const Case& c : std::vector<Case>{
             {"empty", "", ERROR_NOT_WAV},
             {"html", "<!doctype html><html><body>Server error</body></html>", ERROR_NOT_WAV},
             {"short", wav_file(0, 0, 0).substr(0, 43), ERROR_NOT_WAV},
             {"no WAVE", "RIFF\0\0\0\0WAVX" + std::string(40, '\0'), ERROR_NOT_WAV},
             {"no data chunk", no_data, ERROR_NO_DATA_CHUNK},
             {"data size past the end", short_data, ERROR_NO_DATA_CHUNK},
         }) {
        try {
            normalize_wav_header(c.bytes);
            // Reached only when nothing was thrown, so an accepted input cannot pass unnoticed.
            ADD_FAILURE() << c.name << " was accepted";
        } catch (const WavError& e) {
            EXPECT_STREQ(e.what(), c.error) << c.name;
        }
    }
}

TEST(DecodeWav, RefusesOtherSampleFormats) {
    std::string eight_bit = wav_file(10, 0, 0);
    // Byte 34 is the low byte of the bits per sample: the format fields start at 20 and this one
    // lies 14 further on. The file now claims 8 bits instead of 16.
    eight_bit[34] = 8;
    EXPECT_THROW(decode_wav(normalize_wav_header(eight_bit)), WavError);
}

TEST(CleanSpokenText, MegabyteOfMarkdownIsHandled) {
    std::string big;
    while (big.size() < 1024 * 1024)
        big += "**word** [link](http://x) `c` ";
    const auto chunks = speech_chunks(big, ANSWER_CHUNK_CHARS);
    ASSERT_FALSE(chunks.empty());
    // The limit counts characters while size() counts bytes. They agree here because the text is
    // plain ASCII.
    for (const auto& chunk : chunks)
        EXPECT_LE(chunk.size(), ANSWER_CHUNK_CHARS);
}

}  // namespace
}  // namespace corvale::voice
