#pragma once
// The held sign-in state of one process: the bearer token (loaded lazily from the token file)
// and the cached account document, both behind one lock. The token file keeps the token only in
// protected form; the token itself is never printed.

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "core/app/config.h"
#include "core/services/service_result.h"

namespace corvale {

inline constexpr std::string_view TOKEN_FORMAT_DPAPI = "windows-dpapi-v1";
inline constexpr std::string_view TOKEN_DESCRIPTION = "Corvale authentication token";

// The OS's per-user data protection, as AuthSession uses it. Tests substitute their own.
struct TokenProtector {
    std::function<bool()> available;
    std::function<std::optional<std::string>(const std::string&)> protect;
    std::function<std::optional<std::string>(const std::string&)> unprotect;
    // Drops what `protect` kept outside the blob (a keyring item); empty when nothing is kept.
    std::function<void(const std::string&)> forget;
    // A few words on why protection is unavailable or failed; may be empty.
    std::function<std::string()> problem;
    // The token file's `format` for blobs of this protection.
    std::string format = std::string(TOKEN_FORMAT_DPAPI);
};

// The platform layer's protection (Windows DPAPI, the Secret Service keyring on Linux).
TokenProtector platform_token_protector();

class AuthSession {
  public:
    explicit AuthSession(std::filesystem::path token_file,
                         TokenProtector protector = platform_token_protector());
    AuthSession(const AuthSession&) = delete;
    AuthSession& operator=(const AuthSession&) = delete;

    // The held token, read from the token file on first use.
    std::optional<std::string> get_token();
    bool is_logged_in() { return get_token().has_value(); }

    // Holds `token`, drops the cached document and writes the protected token file when the
    // OS can protect it (else warns that the sign-in lasts for this run only). What the
    // previous file protected is forgotten once the new file is written.
    void store_token(const std::string& token);

    // Forgets the token and the cached document, and deletes the token file and what it
    // protected.
    void clear_saved_token();

    std::optional<json> get_cached_entitlements();
    // Caches the document fetched with `for_token`, unless the sign-in changed meanwhile.
    void set_cached_entitlements(const json& document, const std::string& for_token);
    // clear_saved_token, unless the held token is no longer `for_token` (a newer sign-in wins).
    void clear_if_token(const std::string& for_token);

    const std::filesystem::path& token_file() const { return token_file_; }

  private:
    void load_locked();
    bool store_locked(const std::string& token);  // true when the protected file was written
    std::optional<std::string> saved_blob_locked() const;  // the file's blob, when kept elsewhere
    void forget_saved_locked();                            // the file and what it protected

    std::filesystem::path token_file_;
    TokenProtector protector_;
    std::mutex mutex_;
    bool loaded_ = false;
    std::optional<std::string> token_;
    std::optional<json> cached_entitlements_;
};

// Protected token text for the file (standard Base64 of the OS-protected blob), accepted only
// after it unprotects to exactly `token`. Absent (with a warning printed, and nothing left
// behind in the OS's storage) when protection is unavailable or fails.
std::optional<std::string> protect_token_text(const std::string& token,
                                              const TokenProtector& protector);

// The token from the file's protected text; absent (with a warning printed) on any failure.
std::optional<std::string> unprotect_token_text(const std::string& text,
                                                const TokenProtector& protector);

// Where every client sends its calls and whose token it uses. Tests make their own; the
// program uses default_api_context(), built from config() on first use.
struct ApiContext {
    std::string base_url;
    AuthSession* session = nullptr;

    std::string url(std::string_view path) const { return base_url + std::string(path); }
};

ApiContext& default_api_context();

}  // namespace corvale
