#pragma once
// Digests and random bytes from the OS's cryptographic provider (OpenSSL's libcrypto on Linux,
// CNG on Windows).

#include <cstddef>
#include <string>
#include <string_view>

namespace corvale::platform {

enum class DigestKind { sha256, md5 };

// The raw digest of bytes (32 bytes for SHA-256, 16 for MD5); empty when the provider fails.
std::string digest(DigestKind kind, std::string_view bytes);

// Fills size bytes at out from the OS's cryptographic generator; false when it cannot.
bool random_bytes(unsigned char* out, std::size_t size);

}  // namespace corvale::platform
