/*
 * Turns written answers into plain pieces for a voice and handles the WAV bytes of speech.
 * speech_chunks() runs clean_spoken_text() first and then cuts by UTF-8 characters, so limits
 * count characters and not bytes. The cleaning steps depend on their order, because some need
 * marks that a later step destroys. normalize_wav_header() rewrites the sizes that decode_wav()
 * reads, so it belongs before decoding. Nothing here keeps state between calls.
 */
#include "core/voice/tts_rules.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "core/services/digest.h"

namespace corvale::voice {

namespace {

bool is_space(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Removes fenced blocks: from ``` to the next ```, across lines. An unclosed fence stays.
std::string remove_fences(std::string_view text) {
    std::string out;
    size_t pos = 0;
    for (;;) {
        const size_t open = text.find("```", pos);
        if (open == std::string_view::npos)
            break;
        const size_t close = text.find("```", open + 3);
        if (close == std::string_view::npos)
            break;
        out.append(text.substr(pos, open - pos));
        pos = close + 3;
    }
    out.append(text.substr(pos));
    return out;
}

std::string unwrap_inline_code(std::string_view text) {
    std::string out;
    size_t pos = 0;
    for (;;) {
        const size_t open = text.find('`', pos);
        if (open == std::string_view::npos)
            break;
        const size_t close = text.find('`', open + 1);
        if (close == std::string_view::npos)
            break;
        out.append(text.substr(pos, open - pos));
        out.append(text.substr(open + 1, close - open - 1));
        pos = close + 1;
    }
    out.append(text.substr(pos));
    return out;
}

// "[text](target)" at `i` (text without ']' and target without ')'): its end and text span.
bool link_at(std::string_view s, size_t i, size_t& end, size_t& text_begin, size_t& text_len) {
    if (i >= s.size() || s[i] != '[')
        return false;
    const size_t close = s.find(']', i + 1);
    if (close == std::string_view::npos || close + 1 >= s.size() || s[close + 1] != '(')
        return false;
    const size_t paren = s.find(')', close + 2);
    if (paren == std::string_view::npos)
        return false;
    text_begin = i + 1;
    text_len = close - i - 1;
    end = paren + 1;
    return true;
}

// One pass drops images whole, the other reduces links to their text. With images set,
// "![map](a.png) see" becomes " see"; without it, "[guide](b)" becomes "guide".
std::string replace_images_and_links(std::string_view s, bool images) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
        size_t end = 0, tb = 0, tl = 0;
        if (images && s[i] == '!' && link_at(s, i + 1, end, tb, tl)) {
            i = end;
            continue;
        }
        if (!images && link_at(s, i, end, tb, tl)) {
            out.append(s.substr(tb, tl));
            i = end;
            continue;
        }
        out += s[i++];
    }
    return out;
}

// An address runs to the next whitespace, so a bracket or full stop touching its end goes with it.
std::string remove_web_addresses(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
        const auto rest = s.substr(i);
        const size_t scheme = rest.rfind("http://", 0) == 0    ? 7
                              : rest.rfind("https://", 0) == 0 ? 8
                                                               : 0;
        if (scheme) {
            i += scheme;
            while (i < s.size() && !is_space(s[i]))
                ++i;
            continue;
        }
        out += s[i++];
    }
    return out;
}

// Line-start markers: optional whitespace, then the marker, then at least one whitespace.
std::string remove_line_markers(std::string_view s) {
    std::string out;
    size_t i = 0;
    while (i <= s.size()) {
        size_t eol = s.find('\n', i);
        if (eol == std::string_view::npos)
            eol = s.size();
        std::string_view line = s.substr(i, eol - i);
        size_t p = 0;
        while (p < line.size() && is_space(line[p]))
            ++p;
        size_t marker_end = p;
        size_t hashes = 0;
        // Counting goes on to a seventh # so that a longer run fails the test for 1 to 6 and
        // stays. "## Plan" becomes "Plan", while "#tag" stays because no whitespace follows the
        // mark.
        while (marker_end < line.size() && line[marker_end] == '#' && hashes < 7) {
            ++marker_end;
            ++hashes;
        }
        bool removed = false;
        if (hashes >= 1 && hashes <= 6 && marker_end < line.size() && is_space(line[marker_end])) {
            removed = true;
        } else if (p < line.size() && (line[p] == '-' || line[p] == '*' || line[p] == '+') &&
                   p + 1 < line.size() && is_space(line[p + 1])) {
            marker_end = p + 1;
            removed = true;
        }
        if (removed) {
            while (marker_end < line.size() && is_space(line[marker_end]))
                ++marker_end;
            line = line.substr(marker_end);
        }
        out.append(line);
        if (eol < s.size())
            out += '\n';
        i = eol + 1;
    }
    return out;
}

// `what` must not be empty, or find() would return the same position forever.
std::string remove_all(std::string s, std::string_view what) {
    std::string out;
    size_t pos = 0;
    for (;;) {
        const size_t at = s.find(what, pos);
        if (at == std::string::npos)
            break;
        out.append(s, pos, at - pos);
        pos = at + what.size();
    }
    out.append(s, pos, std::string::npos);
    return out;
}

std::string collapse_whitespace(std::string_view s) {
    std::string out;
    bool pending_space = false;
    for (char c : s) {
        if (is_space(c)) {
            // The space is owed, not written, until another visible character comes, which drops
            // whitespace at both ends: " a \n b " gives "a b".
            pending_space = !out.empty();
        } else {
            if (pending_space)
                out += ' ';
            pending_space = false;
            out += c;
        }
    }
    return out;
}

std::string trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && is_space(s[b]))
        ++b;
    while (e > b && is_space(s[e - 1]))
        --e;
    return std::string(s.substr(b, e - b));
}

// Byte offsets of each code point start, plus the end.
std::vector<size_t> code_point_offsets(std::string_view s) {
    std::vector<size_t> offsets;
    for (size_t i = 0; i < s.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a character. "é!" is three bytes and gives 0, 2, 3,
        // so the character count is the list's size less one.
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80)
            offsets.push_back(i);
    }
    offsets.push_back(s.size());
    return offsets;
}

uint32_t read_u32(const std::string& s, size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(s[at])) |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 3])) << 24;
}

uint32_t read_u32(std::string_view s, size_t at) {
    return read_u32(std::string(s.substr(at, 4)), 0);
}

uint16_t read_u16(std::string_view s, size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(s[at]) |
                                 static_cast<unsigned char>(s[at + 1]) << 8);
}

void write_u32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        s[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

// Fences go before inline code, whose backticks would otherwise pair up inside them. Images go
// before links, or "![map](a.png)" would leave "!map". Links go before addresses, because an
// address runs to whitespace and would swallow the link's closing bracket. Line markers need the
// newlines that the final collapse removes. "# Plan\n**Go** to [base](x)" comes out as "Plan Go to
// base".
std::string clean_spoken_text(std::string_view text) {
    std::string s = remove_fences(text);
    s = unwrap_inline_code(s);
    s = replace_images_and_links(s, true);
    s = replace_images_and_links(s, false);
    s = remove_web_addresses(s);
    s = remove_line_markers(s);
    s = remove_all(std::move(s), "**");
    s = remove_all(std::move(s), "__");
    return collapse_whitespace(s);
}

// Works on a remainder that is trimmed after each cut. With max_chars 10, "hello brave world"
// gives "hello", "brave" and "world", as the last space in each window is at 5. Text that cleans
// to nothing gives no chunks.
std::vector<std::string> speech_chunks(std::string_view text, size_t max_chars) {
    std::vector<std::string> chunks;
    std::string rest = clean_spoken_text(text);
    // A limit of 0 would give cuts of no length, and the loop would not end.
    if (max_chars == 0)
        max_chars = 1;
    for (;;) {
        const auto offsets = code_point_offsets(rest);
        const size_t length = offsets.size() - 1;
        if (length <= max_chars)
            break;
        // The window is one character longer than the limit, so a space right after a full-length
        // piece still counts; trim() then takes it off the piece.
        const size_t window_end = offsets[std::min(length, max_chars + 1)];
        const size_t space = rest.rfind(' ', window_end - 1);
        size_t cut;
        if (space == std::string::npos) {
            cut = offsets[max_chars];
        } else {
            // The space's position in characters decides against half the limit.
            const size_t space_chars = static_cast<size_t>(
                std::lower_bound(offsets.begin(), offsets.end(), space) - offsets.begin());
            // An early space would leave a tiny piece, so the cut then falls at the limit. With
            // max_chars 10, a space at 4 is passed over and the cut is made at 10, while one at 5
            // is used.
            cut = space_chars < max_chars / 2 ? offsets[max_chars] : space + 1;
        }
        std::string piece = trim(std::string_view(rest).substr(0, cut));
        if (!piece.empty())
            chunks.push_back(std::move(piece));
        rest = trim(std::string_view(rest).substr(cut));
    }
    if (!rest.empty())
        chunks.push_back(std::move(rest));
    return chunks;
}

std::string delivery_for_mode(std::string_view mode) {
    if (mode == "enemy_id" || mode == "tactical")
        return "tactical";
    if (mode == "build_loadout")
        return "build";
    if (mode == "coaching")
        return "coaching";
    if (mode == "codex" || mode == "narration")
        return "narration";
    return "general";
}

size_t chunk_chars_for_mode(std::string_view mode) {
    return (mode == "codex" || mode == "narration") ? NARRATION_CHUNK_CHARS : ANSWER_CHUNK_CHARS;
}

// The key holds the mode and not the delivery, so the same text under "enemy_id" and "tactical"
// gets two names although delivery_for_mode() gives both one style. Changing the prefix renames
// every entry, so files saved under the old names no longer match.
std::string voice_cache_file_name(std::string_view mode, std::string_view chunk) {
    std::string key = "v3:";
    key.append(mode);
    key += ':';
    key.append(chunk);
    return sha256_hex(key) + ".wav";
}

// Takes the number of bytes present as the truth and counts everything after the data header as
// audio. For 1044 bytes with "data" at 36, the RIFF size becomes 1036 and the data size 1000.
std::string normalize_wav_header(std::string wav) {
    if (wav.size() < 44 || wav.compare(0, 4, "RIFF") != 0 || wav.compare(8, 4, "WAVE") != 0) {
        throw WavError(ERROR_NOT_WAV);
    }
    const size_t data = wav.find("data", 12);
    if (data == std::string::npos || data + 8 > wav.size())
        throw WavError(ERROR_NO_DATA_CHUNK);
    write_u32(wav, 4, static_cast<uint32_t>(wav.size() - 8));
    write_u32(wav, data + 4, static_cast<uint32_t>(wav.size() - data - 8));
    return wav;
}

// Walks the chunks from byte 12 and returns at the first data chunk. The format must come before
// it; a fmt chunk shorter than 16 bytes is skipped like an unknown one, and the data chunk then
// throws.
PcmWav decode_wav(std::string_view wav) {
    if (wav.size() < 44 || wav.substr(0, 4) != "RIFF" || wav.substr(8, 4) != "WAVE") {
        throw WavError(ERROR_NOT_WAV);
    }
    PcmWav out;
    bool have_format = false;
    size_t pos = 12;
    while (pos + 8 <= wav.size()) {
        const std::string_view id = wav.substr(pos, 4);
        const uint64_t size = read_u32(wav, pos + 4);
        const size_t body = pos + 8;
        if (id == "fmt " && size >= 16 && body + 16 <= wav.size()) {
            const uint16_t format = read_u16(wav, body);
            out.channels = read_u16(wav, body + 2);
            out.rate = static_cast<int>(read_u32(wav, body + 4));
            const uint16_t bits = read_u16(wav, body + 14);
            if ((format != 1 && format != 0xFFFE) || bits != 16 || out.channels == 0) {
                throw WavError("TTS WAV is not 16-bit PCM");
            }
            have_format = true;
        } else if (id == "data") {
            if (!have_format)
                throw WavError(ERROR_NO_DATA_CHUNK);
            const size_t available = wav.size() - body;
            // A stored size larger than the file is cut to what is there, so the copy stays within
            // the input.
            size_t bytes = static_cast<size_t>(std::min<uint64_t>(size, available));
            bytes -= bytes % 2;  // a truncated last sample is dropped
            out.samples.resize(bytes / 2);
            std::memcpy(out.samples.data(), wav.data() + body, bytes);
            return out;
        }
        // Chunks of odd length are followed by a pad byte: a 5-byte chunk at 12 puts the next
        // header at 12 + 8 + 5 + 1 = 26.
        pos = body + static_cast<size_t>(size) + (size % 2);
    }
    throw WavError(ERROR_NO_DATA_CHUNK);
}

}  // namespace corvale::voice
