#pragma once
// Unicode case folding and whole-word matching for the question rules and the history search.

#include <string>
#include <string_view>

namespace corvale {

// Full Unicode case folding of UTF-8 text ("Straße" -> "strasse"). Invalid UTF-8 sequences become
// U+FFFD. Pure ASCII text takes a fast path with the same result.
std::string fold_case(std::string_view utf8);

// `text` with every invalid UTF-8 sequence replaced by U+FFFD; valid text comes back unchanged.
std::string to_valid_utf8(std::string_view text);

// True when `phrase` occurs in `text` with no letter, digit or underscore directly before or
// after it. Both are compared as they are (fold them first).
bool contains_whole_phrase(std::string_view text, std::string_view phrase);

// Every whole-word occurrence of any of `phrases` removed, scanning left to right and trying the
// phrases in the given order at each position.
std::string remove_whole_phrases(std::string_view text,
                                 std::initializer_list<std::string_view> phrases);

}  // namespace corvale
