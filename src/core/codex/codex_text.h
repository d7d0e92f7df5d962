#pragma once
// Unicode-aware text helpers for the Codex: whitespace as Python's str.isspace sees it, full
// case folding and lower-casing (ICU), and the slug of a title.

#include <string>
#include <string_view>
#include <vector>

namespace corvale::codex {

// True for the code points that count as whitespace when splitting and trimming words.
bool is_unicode_space(char32_t cp);

// Removes surrounding whitespace.
std::string_view trim(std::string_view text);

// The whitespace-separated words of the text, in order, without empty pieces.
std::vector<std::string_view> split_words(std::string_view text);

// The words joined with single spaces ("  a \n b " gives "a b").
std::string collapse_whitespace(std::string_view text);

// Full Unicode case folding, for comparing names ignoring case. Invalid UTF-8 sequences become
// U+FFFD.
std::string casefold(std::string_view text);

// Full Unicode lower-casing with the root locale ("İ" gives "i" plus a combining dot).
std::string to_lower(std::string_view text);

}  // namespace corvale::codex
