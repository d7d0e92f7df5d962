/*
 * Computes SHA-256 or MD5 digests and fills buffers with random bytes, both through OpenSSL.
 */
#include "platform/crypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <memory>

namespace corvale::platform {

std::string digest(DigestKind kind, std::string_view bytes) {
    const EVP_MD* md = kind == DigestKind::sha256 ? EVP_sha256() : EVP_md5();
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1 ||
        EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size()) != 1 ||
        EVP_DigestFinal_ex(ctx.get(), out, &len) != 1) {
        return {};
    }
    // Raw bytes, not hex text: 32 for SHA-256, 16 for MD5. An empty result therefore always means
    // failure.
    return std::string(reinterpret_cast<const char*>(out), len);
}

bool random_bytes(unsigned char* out, std::size_t size) {
    while (size > 0) {
        // RAND_bytes takes an int length, so larger requests go in pieces. After a failure the
        // earlier pieces are already written, but the buffer is incomplete.
        const int chunk = size > INT_MAX ? INT_MAX : static_cast<int>(size);
        if (RAND_bytes(out, chunk) != 1)
            return false;
        out += chunk;
        size -= static_cast<std::size_t>(chunk);
    }
    return true;
}

}  // namespace corvale::platform
