/*
 * Folds the case of UTF-8 text, repairs malformed UTF-8, and finds or removes whole phrases, using
 * ICU for the Unicode rules. Phrase matching compares bytes and decodes just the code points on
 * either side of a candidate, so it ignores case only if the caller has folded both text and
 * phrase first. No state is kept between calls.
 */
#include "core/text/text_fold.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <initializer_list>

namespace corvale {

namespace {

bool is_ascii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

bool is_word_code_point(UChar32 c) {
    return c == '_' || u_isalnum(c);
}

// The code point that ends just before byte `pos`, or -1 at the start.
UChar32 code_point_before(std::string_view text, size_t pos) {
    if (pos == 0)
        return -1;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    int32_t i = static_cast<int32_t>(pos);
    UChar32 c = 0;
    // U8_PREV gives a negative value for a malformed sequence, so broken bytes count as a word
    // boundary, like the start of the text.
    U8_PREV(bytes, 0, i, c);
    return c;
}

// The code point that starts at byte `pos`, or -1 at the end.
UChar32 code_point_at(std::string_view text, size_t pos) {
    if (pos >= text.size())
        return -1;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    int32_t i = static_cast<int32_t>(pos);
    UChar32 c = 0;
    U8_NEXT(bytes, i, static_cast<int32_t>(text.size()), c);
    return c;
}

bool whole_word_at(std::string_view text, size_t pos, std::string_view phrase) {
    // compare throws if pos lies past the end; both callers pass a position inside the text. A
    // phrase longer than the remaining text simply compares unequal.
    if (text.compare(pos, phrase.size(), phrase) != 0)
        return false;
    const UChar32 before = code_point_before(text, pos);
    const UChar32 after = code_point_at(text, pos + phrase.size());
    return !(before >= 0 && is_word_code_point(before)) &&
           !(after >= 0 && is_word_code_point(after));
}

}  // namespace

std::string fold_case(std::string_view utf8) {
    if (is_ascii(utf8)) {
        // ASCII folds to ASCII lower case and nothing else folds into it from here.
        std::string out(utf8);
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
        return out;
    }
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    // Folding can lengthen the text ("ß" becomes "ss"), so offsets into the input don't carry over
    // to the result.
    text.foldCase(U_FOLD_CASE_DEFAULT);
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::string to_valid_utf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    bool valid = true;
    while (i < length && valid) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        valid = c >= 0;
    }
    if (valid)
        return std::string(text);
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), length)).toUTF8String(out);
    return out;
}

bool contains_whole_phrase(std::string_view text, std::string_view phrase) {
    if (phrase.empty())
        return false;
    // The search resumes one byte on, not after the phrase, because a rejected hit can overlap a
    // good one: for "a a" in "ba a a", the hit at 1 fails on the "b" and the one at 3 succeeds.
    for (size_t pos = text.find(phrase); pos != std::string_view::npos;
         pos = text.find(phrase, pos + 1)) {
        if (whole_word_at(text, pos, phrase))
            return true;
    }
    return false;
}

std::string remove_whole_phrases(std::string_view text,
                                 std::initializer_list<std::string_view> phrases) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        bool removed = false;
        for (const std::string_view phrase : phrases) {
            // Boundaries are judged in the original text, not in what is left after earlier
            // removals. The first listed phrase that fits wins: with "new" ahead of "new york",
            // the text "new york" becomes " york", its space kept.
            if (!phrase.empty() && whole_word_at(text, pos, phrase)) {
                pos += phrase.size();
                removed = true;
                break;
            }
        }
        if (!removed)
            out.push_back(text[pos++]);
    }
    return out;
}

}  // namespace corvale
