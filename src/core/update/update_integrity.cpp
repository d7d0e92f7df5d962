/*
 * Checks SHA-256 digests and Ed25519 signatures with OpenSSL. verify_manifest_signature decodes
 * the key and signature, rebuilds the signed message through signed_manifest_bytes and verifies it
 * in one call. Sha256Stream hashes data given in pieces and ends with hex text of the form
 * digests_match accepts. Its ok_ flag carries a failure from one call to the next, so a caller may
 * feed everything and look at the outcome once.
 */
#include "core/update/update_integrity.h"

#include <openssl/evp.h>

#include <algorithm>
#include <optional>

#include "core/services/base64.h"
#include "core/services/digest.h"

namespace corvale {

namespace {

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr size_t ED25519_KEY_BYTES = 32;
constexpr size_t ED25519_SIGNATURE_BYTES = 64;

}  // namespace

bool is_sha256_hex(std::string_view text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), is_hex_digit);
}

// Checking both texts first also keeps std::equal in bounds, since it takes no end for `expected`.
// The empty text of a failed stream matches nothing, not even another empty text.
bool digests_match(std::string_view computed, std::string_view expected) {
    if (!is_sha256_hex(computed) || !is_sha256_hex(expected))
        return false;
    return std::equal(computed.begin(), computed.end(), expected.begin(),
                      [](char a, char b) { return lower(a) == lower(b); });
}

std::string signed_manifest_bytes(std::string_view version, std::string_view sha256) {
    // The newline keeps the fields apart: without it "1.2" with "3a" and "1.23" with "a" would
    // give the same bytes. Signer and verifier must build exactly this form.
    std::string bytes(version);
    bytes += '\n';
    bytes += sha256;
    return bytes;
}

bool verify_manifest_signature(std::string_view version, std::string_view sha256,
                               std::string_view signature_base64,
                               std::string_view public_key_base64) {
    const std::optional<std::string> key = base64_decode_strict(public_key_base64);
    const std::optional<std::string> signature = base64_decode_strict(signature_base64);
    if (!key || key->size() != ED25519_KEY_BYTES || !signature ||
        signature->size() != ED25519_SIGNATURE_BYTES)
        return false;
    EVP_PKEY* pkey = EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(key->data()),
        key->size());
    if (pkey == nullptr)
        return false;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    const std::string message = signed_manifest_bytes(version, sha256);
    // Ed25519 signs the message itself: no separate digest, one-shot verification.
    const bool valid =
        ctx != nullptr && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, pkey) == 1 &&
        EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature->data()),
                         signature->size(), reinterpret_cast<const unsigned char*>(message.data()),
                         message.size()) == 1;
    // Both outcomes reach these frees; EVP_MD_CTX_free accepts the null left by a failed
    // allocation.
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(pkey);
    return valid;
}

struct Sha256Stream::State {
    EVP_MD_CTX* ctx = nullptr;
    ~State() { EVP_MD_CTX_free(ctx); }
};

Sha256Stream::Sha256Stream() : state_(std::make_unique<State>()) {
    state_->ctx = EVP_MD_CTX_new();
    ok_ = state_->ctx != nullptr && EVP_DigestInit_ex(state_->ctx, EVP_sha256(), nullptr) == 1;
}

// Defined here, where State is complete, because unique_ptr needs the full type to delete it.
Sha256Stream::~Sha256Stream() = default;

void Sha256Stream::update(std::string_view bytes) {
    if (ok_ && !bytes.empty())
        ok_ = EVP_DigestUpdate(state_->ctx, bytes.data(), bytes.size()) == 1;
}

std::string Sha256Stream::finish_hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!ok_ || EVP_DigestFinal_ex(state_->ctx, digest, &length) != 1) {
        ok_ = false;
        return {};
    }
    // A finalised context takes no more data. Clearing the flag turns later update calls into
    // no-ops and makes a second finish_hex return empty text, so ok() is false after a successful
    // finish too.
    ok_ = false;
    return lower_hex(std::string_view(reinterpret_cast<const char*>(digest), length));
}

}  // namespace corvale
