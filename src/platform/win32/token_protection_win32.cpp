// The saved sign-in token, protected with DPAPI for the current Windows user.

#include <windows.h>
// dpapi.h needs the types of windows.h first.
#include <dpapi.h>

#include "platform/token_protection.h"

namespace corvale::platform {

namespace {

DATA_BLOB blob_of(const std::string& bytes) {
    DATA_BLOB blob;
    blob.cbData = static_cast<DWORD>(bytes.size());
    blob.pbData = reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()));
    return blob;
}

// Copies the bytes that DPAPI allocated and frees its buffer.
std::string take_blob(DATA_BLOB& blob) {
    std::string bytes(reinterpret_cast<const char*>(blob.pbData), blob.cbData);
    ::LocalFree(blob.pbData);
    blob.pbData = nullptr;
    return bytes;
}

}  // namespace

bool token_protection_available() {
    return true;
}

std::string token_protection_problem() {
    return {};
}

std::string token_protection_format() {
    return "windows-dpapi-v1";
}

// The blob is the whole secret; nothing is kept elsewhere.
void forget_protected_token(const std::string&) {}

std::optional<std::string> protect_token(const std::string& plain) {
    DATA_BLOB in = blob_of(plain);
    DATA_BLOB out{};
    // No entropy, no prompt, flags 0: bound to the current user.
    if (!::CryptProtectData(&in, L"Corvale authentication token", nullptr, nullptr, nullptr, 0,
                            &out)) {
        return std::nullopt;
    }
    std::string protected_bytes = take_blob(out);
    // Only a blob that gives the token back is worth saving.
    const std::optional<std::string> round_trip = unprotect_token(protected_bytes);
    if (!round_trip || *round_trip != plain)
        return std::nullopt;
    return protected_bytes;
}

std::optional<std::string> unprotect_token(const std::string& blob) {
    if (blob.empty())
        return std::nullopt;
    DATA_BLOB in = blob_of(blob);
    DATA_BLOB out{};
    if (!::CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &out))
        return std::nullopt;
    return take_blob(out);
}

}  // namespace corvale::platform
