/*
 * Brings game names into a comparable form, working directly on UTF-8 bytes. Both public functions
 * step through the text with `whitespace_length`, which tells them how many bytes to skip, so they
 * agree on what whitespace is.
 */
#include "core/game/game_name.h"

#include "core/text/text_fold.h"

namespace corvale {

namespace {

// Length of the whitespace character at `i`, or 0. Covers what Python's str.split() splits on,
// since names typed in other programs bring no-break and ideographic spaces along.
std::size_t whitespace_length(std::string_view s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F))
        return 1;
    auto at = [&](std::size_t k) {
        // Bytes past the end read as 0, which matches none of the sequences below, so a cut-off
        // character is not taken for whitespace.
        return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0;
    };
    if (c == 0xC2 && (at(1) == 0x85 || at(1) == 0xA0))
        return 2;
    if (c == 0xE1 && at(1) == 0x9A && at(2) == 0x80)
        return 3;  // U+1680
    if (c == 0xE2 && at(1) == 0x80 &&
        ((at(2) >= 0x80 && at(2) <= 0x8A) || at(2) == 0xA8 || at(2) == 0xA9 || at(2) == 0xAF))
        return 3;  // U+2000..200A, U+2028, U+2029, U+202F
    if (c == 0xE2 && at(1) == 0x81 && at(2) == 0x9F)
        return 3;  // U+205F
    if (c == 0xE3 && at(1) == 0x80 && at(2) == 0x80)
        return 3;  // U+3000
    return 0;
}

}  // namespace

std::string normalise_game_name(std::string_view name) {
    const std::string folded = fold_case(name);
    std::string out;
    out.reserve(folded.size());
    bool pending_space = false;
    for (std::size_t i = 0; i < folded.size();) {
        if (const std::size_t ws = whitespace_length(folded, i)) {
            // A run is only remembered here and written before the next visible character. Leading
            // runs are dropped because `out` is still empty, trailing ones because nothing
            // follows: "  Apex \t Legends " gives "apex legends".
            pending_space = !out.empty();
            i += ws;
            continue;
        }
        if (pending_space) {
            out.push_back(' ');
            pending_space = false;
        }
        // Copying byte by byte keeps longer characters whole, since UTF-8 continuation bytes never
        // match the start of a whitespace sequence.
        out.push_back(folded[i]);
        ++i;
    }
    return out;
}

std::string strip_game_name(std::string_view name) {
    std::size_t begin = 0;
    while (begin < name.size()) {
        const std::size_t ws = whitespace_length(name, begin);
        if (ws == 0)
            break;
        begin += ws;
    }
    // Scans forwards because whitespace varies in byte length. `end` moves only past visible
    // bytes: "  Rust  " gives begin 2 and end 6, while text of whitespace alone gives an empty
    // result.
    std::size_t end = begin;
    for (std::size_t i = begin; i < name.size();) {
        const std::size_t ws = whitespace_length(name, i);
        i += ws ? ws : 1;
        if (ws == 0)
            end = i;
    }
    return std::string(name.substr(begin, end - begin));
}

}  // namespace corvale
