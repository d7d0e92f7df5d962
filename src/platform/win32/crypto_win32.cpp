#include "platform/crypto.h"

// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

#include <climits>

namespace corvale::platform {

namespace {

// The algorithm providers are opened once and kept: opening one is the costly step, and a
// provider handle may be used from any thread.
BCRYPT_ALG_HANDLE provider(DigestKind kind) {
    static const BCRYPT_ALG_HANDLE sha256 = [] {
        BCRYPT_ALG_HANDLE h = nullptr;
        return BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&h, BCRYPT_SHA256_ALGORITHM, nullptr, 0))
                   ? h
                   : nullptr;
    }();
    static const BCRYPT_ALG_HANDLE md5 = [] {
        BCRYPT_ALG_HANDLE h = nullptr;
        return BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&h, BCRYPT_MD5_ALGORITHM, nullptr, 0))
                   ? h
                   : nullptr;
    }();
    return kind == DigestKind::sha256 ? sha256 : md5;
}

}  // namespace

std::string digest(DigestKind kind, std::string_view bytes) {
    BCRYPT_ALG_HANDLE alg = provider(kind);
    if (alg == nullptr || bytes.size() > ULONG_MAX)
        return {};
    std::string out(kind == DigestKind::sha256 ? 32 : 16, '\0');
    // BCryptHash takes a non-const input pointer but only reads it.
    auto* input = reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data()));
    if (!BCRYPT_SUCCESS(BCryptHash(alg, nullptr, 0, input, static_cast<ULONG>(bytes.size()),
                                   reinterpret_cast<PUCHAR>(out.data()),
                                   static_cast<ULONG>(out.size())))) {
        return {};
    }
    return out;
}

bool random_bytes(unsigned char* out, std::size_t size) {
    while (size > 0) {
        const ULONG chunk = size > ULONG_MAX ? ULONG_MAX : static_cast<ULONG>(size);
        if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, out, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
            return false;
        out += chunk;
        size -= chunk;
    }
    return true;
}

}  // namespace corvale::platform
