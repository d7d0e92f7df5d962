#include "core/builds/uuid4.h"

#include <array>
#include <cstdint>
#include <random>

#include "platform/crypto.h"

namespace corvale {

std::string new_uuid4() {
    std::array<unsigned char, 16> bytes{};
    if (!platform::random_bytes(bytes.data(), bytes.size())) {
        // The OS generator is still unpredictable enough for an id that only has to be unique.
        std::random_device device;
        for (auto& byte : bytes)
            byte = static_cast<unsigned char>(device() & 0xFF);
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant

    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out.push_back('-');
        out.push_back(hex[bytes[i] >> 4]);
        out.push_back(hex[bytes[i] & 0x0F]);
    }
    return out;
}

}  // namespace corvale
