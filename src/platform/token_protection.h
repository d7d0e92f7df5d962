#pragma once
// Protection of the saved sign-in token with the OS's per-user data protection. Windows: DPAPI
// (CryptProtectData / CryptUnprotectData). Elsewhere protection is unavailable and the caller
// keeps the token in memory only.

#include <optional>
#include <string>

namespace corvale::platform {

// True when this OS can protect data for the current user.
bool token_protection_available();

// The protected blob for `plain` (bytes), absent on failure or when unavailable.
std::optional<std::string> protect_token(const std::string& plain);

// The plain bytes of a blob made by protect_token, absent on failure (tampered, other user).
std::optional<std::string> unprotect_token(const std::string& blob);

}  // namespace corvale::platform
