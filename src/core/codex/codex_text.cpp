/*
 * Walks UTF-8 text one code point at a time to find whitespace, and changes case. trim and
 * split_words share one decoder and one whitespace test, and cut only at the boundaries the
 * decoder reports, so a well-formed multi-byte character is not split. They return views into the
 * caller's buffer, which must outlive them, while collapse_whitespace, casefold and to_lower build
 * new strings.
 */
#include "core/codex/codex_text.h"

#include "core/text/text_fold.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace corvale::codex {

namespace {

// Decodes one UTF-8 sequence at `pos`; malformed bytes decode as themselves (never spaces) so
// every byte of the input is consumed exactly once.
char32_t decode_at(std::string_view text, size_t pos, size_t& length) {
    const auto b0 = static_cast<unsigned char>(text[pos]);
    auto cont = [&](size_t i) {
        // The bounds test comes before the read, so a sequence cut off at the end of the text
        // fails here and falls through to the one-byte case.
        return pos + i < text.size() && (static_cast<unsigned char>(text[pos + i]) & 0xC0) == 0x80;
    };
    auto byte = [&](size_t i) { return static_cast<char32_t>(text[pos + i] & 0x3F); };
    if (b0 < 0x80) {
        length = 1;
        return b0;
    }
    if ((b0 & 0xE0) == 0xC0 && cont(1)) {
        length = 2;
        // The bytes C2 A0 give (0x02 << 6) | 0x20 = 0xA0, the no-break space.
        return (static_cast<char32_t>(b0 & 0x1F) << 6) | byte(1);
    }
    if ((b0 & 0xF0) == 0xE0 && cont(1) && cont(2)) {
        length = 3;
        return (static_cast<char32_t>(b0 & 0x0F) << 12) | (byte(1) << 6) | byte(2);
    }
    if ((b0 & 0xF8) == 0xF0 && cont(1) && cont(2) && cont(3)) {
        length = 4;
        return (static_cast<char32_t>(b0 & 0x07) << 18) | (byte(1) << 12) | (byte(2) << 6) |
               byte(3);
    }
    // One byte is consumed even here, so the callers' loops advance. U+FFFD is not whitespace, so
    // trim and split_words keep the raw byte inside their views.
    length = 1;
    return 0xFFFD;
}

bool is_ascii(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

}  // namespace

bool is_unicode_space(char32_t cp) {
    switch (cp) {
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x1C:
        case 0x1D:
        case 0x1E:
        case 0x1F:
        case 0x20:
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            return cp >= 0x2000 && cp <= 0x200A;
    }
}

std::string_view trim(std::string_view text) {
    size_t begin = 0;
    while (begin < text.size()) {
        size_t length = 1;
        if (!is_unicode_space(decode_at(text, begin, length)))
            break;
        begin += length;
    }
    size_t end = begin;
    // Decoding runs forwards, so the end is found by remembering where the last non-space stopped.
    // For " a b " begin is 1 and end moves to 2, then 4, giving "a b"; all-space text leaves end
    // at begin, an empty view.
    for (size_t pos = begin; pos < text.size();) {
        size_t length = 1;
        const bool space = is_unicode_space(decode_at(text, pos, length));
        pos += length;
        if (!space)
            end = pos;
    }
    return text.substr(begin, end - begin);
}

std::vector<std::string_view> split_words(std::string_view text) {
    std::vector<std::string_view> words;
    size_t start = std::string_view::npos;
    for (size_t pos = 0; pos < text.size();) {
        size_t length = 1;
        const bool space = is_unicode_space(decode_at(text, pos, length));
        if (space && start != std::string_view::npos) {
            words.push_back(text.substr(start, pos - start));
            start = std::string_view::npos;
        } else if (!space && start == std::string_view::npos) {
            start = pos;
        }
        pos += length;
    }
    // A word that runs to the end of the text has no space after it to close it.
    if (start != std::string_view::npos)
        words.push_back(text.substr(start));
    return words;
}

std::string collapse_whitespace(std::string_view text) {
    std::string out;
    for (std::string_view word : split_words(text)) {
        if (!out.empty())
            out += ' ';
        out += word;
    }
    return out;
}

std::string casefold(std::string_view text) {
    return fold_case(text);
}

std::string to_lower(std::string_view text) {
    if (is_ascii(text)) {
        std::string out(text);
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
        return out;
    }
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // The root locale keeps the result independent of the user's language: "I" becomes "i" even on
    // a Turkish system.
    u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

}  // namespace corvale::codex
