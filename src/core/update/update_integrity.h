#pragma once
// What makes a downloaded installer trustworthy: its SHA-256 digest against the manifest's, and
// the manifest's Ed25519 signature over its version and digest.

#include <memory>
#include <string>
#include <string_view>

namespace corvale {

// True when `text` is 64 hexadecimal digits (either case).
bool is_sha256_hex(std::string_view text);

// The computed digest against the manifest's, ignoring letter case. Texts of other lengths or
// with non-hexadecimal characters never match.
bool digests_match(std::string_view computed, std::string_view expected);

// The exact bytes a manifest's signature covers.
std::string signed_manifest_bytes(std::string_view version, std::string_view sha256);

// Checks the Base64 Ed25519 `signature` over signed_manifest_bytes(version, sha256) with the
// Base64 32-byte public key. False for anything malformed (no key, bad Base64, wrong lengths).
bool verify_manifest_signature(std::string_view version, std::string_view sha256,
                               std::string_view signature_base64,
                               std::string_view public_key_base64);

// SHA-256 fed piece by piece, for a file too large to hold whole.
class Sha256Stream {
  public:
    Sha256Stream();
    ~Sha256Stream();
    Sha256Stream(const Sha256Stream&) = delete;
    Sha256Stream& operator=(const Sha256Stream&) = delete;

    // False when the digest could not be set up or fed.
    bool ok() const { return ok_; }
    void update(std::string_view bytes);
    // Lower-case hexadecimal digest; empty when not ok(). Ends the stream.
    std::string finish_hex();

  private:
    struct State;
    std::unique_ptr<State> state_;
    bool ok_ = false;
};

}  // namespace corvale
