/*
 * Hashes bytes through the platform layer and spells the raw digest as hexadecimal text.
 */
#include "core/services/digest.h"

#include "platform/crypto.h"

namespace corvale {

namespace {

std::string digest_hex(platform::DigestKind kind, std::string_view bytes) {
    return lower_hex(platform::digest(kind, bytes));
}

}  // namespace

std::string lower_hex(std::string_view raw) {
    static constexpr char HEX[] = "0123456789abcdef";
    std::string text;
    text.reserve(raw.size() * 2);
    for (const char c : raw) {
        // Without the cast a char above 127 could be negative and so index outside HEX; byte 0xAF
        // becomes "af".
        const auto byte = static_cast<unsigned char>(c);
        text += HEX[byte >> 4];
        text += HEX[byte & 15];
    }
    return text;
}

std::string sha256_hex(std::string_view bytes) {
    return digest_hex(platform::DigestKind::sha256, bytes);
}
std::string md5_hex(std::string_view bytes) {
    return digest_hex(platform::DigestKind::md5, bytes);
}

}  // namespace corvale
