#pragma once
// Standard Base64 (RFC 4648 alphabet, "=" padding).

#include <optional>
#include <string>
#include <string_view>

namespace corvale {

std::string base64_encode(std::string_view bytes);

// Strict decoding: the length is a multiple of four, every character is of the alphabet, "="
// appears only as one or two final padding characters and unused bits are zero. Anything else
// (whitespace included) is rejected with absent.
std::optional<std::string> base64_decode_strict(std::string_view text);

}  // namespace corvale
