#pragma once
// Protection of the saved sign-in token with the OS's per-user data protection.
//   Windows: DPAPI (CryptProtectData / CryptUnprotectData); the blob is the encrypted token.
//   Linux: the user's keyring through the Secret Service (D-Bus); the token is stored as a
//   keyring item and the blob is only that item's random reference, never the token.
// Elsewhere protection is unavailable and the caller keeps the token in memory only.
// Every call returns within a bounded time; a keyring that would have to prompt (locked) counts
// as unavailable.

#include <optional>
#include <string>

namespace corvale::platform {

// True when this OS can protect data for the current user right now.
bool token_protection_available();

// Why protection is unavailable or the last call failed, in a few words; empty when unknown.
std::string token_protection_problem();

// The token file's `format` for blobs made here (the only one unprotect_token reads).
std::string token_protection_format();

// The protected blob for `plain` (bytes), absent on failure or when unavailable.
std::optional<std::string> protect_token(const std::string& plain);

// The plain bytes of a blob made by protect_token, absent on failure (tampered, other user).
std::optional<std::string> unprotect_token(const std::string& blob);

// Drops whatever protect_token kept outside the blob (Linux: the keyring item). After this the
// blob no longer unprotects. Failures are ignored.
void forget_protected_token(const std::string& blob);

}  // namespace corvale::platform
