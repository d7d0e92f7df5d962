#pragma once
// SHA-256 and MD5 digests as lower-case hexadecimal text.

#include <string>
#include <string_view>

namespace corvale {

std::string sha256_hex(std::string_view bytes);
std::string md5_hex(std::string_view bytes);
// Raw digest bytes as lower-case hexadecimal text.
std::string lower_hex(std::string_view raw);

}  // namespace corvale
