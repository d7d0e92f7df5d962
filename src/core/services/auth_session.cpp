#include "core/services/auth_session.h"

#include <cstdint>
#include <cstdio>
#include <system_error>

#include "core/app/json_store.h"
#include "core/services/base64.h"
#include "platform/token_protection.h"

namespace corvale {

namespace {

// A token file is a few hundred bytes; anything far larger is not ours.
constexpr std::uintmax_t MAX_TOKEN_FILE_BYTES = 1024 * 1024;

void warn(const std::string& line) {
    std::printf("[WARNING] %s\n", line.c_str());
    std::fflush(stdout);
}

// " (why)" when the protector can say why, else nothing.
std::string problem_of(const TokenProtector& protector) {
    const std::string why = protector.problem ? protector.problem() : std::string();
    return why.empty() ? std::string() : " (" + why + ")";
}

void warn_unavailable(const TokenProtector& protector) {
    warn("Protected storage for the sign-in is unavailable" + problem_of(protector) +
         "; the sign-in is kept for this run only and is not saved.");
}

std::string non_empty_text(const json& doc, const char* key) {
    const auto it = doc.find(key);
    return it != doc.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

TokenProtector platform_token_protector() {
    TokenProtector p;
    p.available = &platform::token_protection_available;
    p.protect = &platform::protect_token;
    p.unprotect = &platform::unprotect_token;
    p.forget = &platform::forget_protected_token;
    p.problem = &platform::token_protection_problem;
    p.format = platform::token_protection_format();
    return p;
}

std::optional<std::string> protect_token_text(const std::string& token,
                                              const TokenProtector& protector) {
    if (!protector.available())
        return std::nullopt;
    const std::optional<std::string> blob = protector.protect(token);
    if (!blob) {
        warn("Could not encrypt the saved sign-in token: the protection call failed" +
             problem_of(protector));
        return std::nullopt;
    }
    std::string text = base64_encode(*blob);
    const std::optional<std::string> back = unprotect_token_text(text, protector);
    if (!back || *back != token) {
        if (protector.forget)
            protector.forget(*blob);
        warn("Could not encrypt the saved sign-in token: the protected token did not read back");
        return std::nullopt;
    }
    return text;
}

std::optional<std::string> unprotect_token_text(const std::string& text,
                                                const TokenProtector& protector) {
    const std::optional<std::string> blob = base64_decode_strict(text);
    if (!blob) {
        warn("Could not decrypt the saved sign-in token: the protected token is not valid Base64");
        return std::nullopt;
    }
    if (!protector.available()) {
        warn("Could not decrypt the saved sign-in token: protected storage is unavailable" +
             problem_of(protector));
        return std::nullopt;
    }
    std::optional<std::string> plain = protector.unprotect(*blob);
    if (!plain) {
        warn("Could not decrypt the saved sign-in token: the protected data was rejected" +
             problem_of(protector));
        return std::nullopt;
    }
    if (!is_valid_utf8(*plain)) {
        warn("Could not decrypt the saved sign-in token: the token is not UTF-8 text");
        return std::nullopt;
    }
    return plain;
}

AuthSession::AuthSession(std::filesystem::path token_file, TokenProtector protector)
    : token_file_(std::move(token_file)), protector_(std::move(protector)) {}

std::optional<std::string> AuthSession::get_token() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!loaded_)
        load_locked();
    return token_;
}

void AuthSession::load_locked() {
    loaded_ = true;
    std::error_code ec;
    if (!std::filesystem::exists(token_file_, ec))
        return;
    const std::optional<json> doc = read_json_file(token_file_, MAX_TOKEN_FILE_BYTES);
    if (!doc || !doc->is_object())
        return;
    const std::string protected_text = non_empty_text(*doc, "protected_access_token");
    if (!protector_.format.empty() && non_empty_text(*doc, "format") == protector_.format &&
        !protected_text.empty()) {
        token_ = unprotect_token_text(protected_text, protector_);
        return;
    }
    const std::string legacy = non_empty_text(*doc, "access_token");
    if (!legacy.empty()) {
        // An earlier version kept the token in the clear. When it cannot be rewritten protected,
        // the clear copy is removed anyway rather than left on disk.
        if (!store_locked(legacy))
            std::filesystem::remove(token_file_, ec);
    }
}

void AuthSession::store_token(const std::string& token) {
    std::lock_guard<std::mutex> lock(mutex_);
    store_locked(token);
}

bool AuthSession::store_locked(const std::string& token) {
    loaded_ = true;
    token_ = token;
    cached_entitlements_.reset();
    const std::optional<std::string> text = protect_token_text(token, protector_);
    if (!text) {
        warn_unavailable(protector_);
        return false;
    }
    const std::optional<std::string> previous = saved_blob_locked();
    json doc = json::object();
    doc["format"] = protector_.format;
    doc["protected_access_token"] = *text;
    if (const auto error = atomic_write_json(token_file_, doc, 2)) {
        if (protector_.forget)
            protector_.forget(*base64_decode_strict(*text));
        warn("Could not save encrypted auth token: " + *error);
        return false;
    }
    if (previous)
        protector_.forget(*previous);
    return true;
}

std::optional<std::string> AuthSession::saved_blob_locked() const {
    // Only a protection that keeps the token elsewhere has anything to forget.
    std::error_code ec;
    if (!protector_.forget || !std::filesystem::exists(token_file_, ec))
        return std::nullopt;
    const std::optional<json> doc = read_json_file(token_file_, MAX_TOKEN_FILE_BYTES);
    if (!doc || !doc->is_object() || non_empty_text(*doc, "format") != protector_.format)
        return std::nullopt;
    const std::string text = non_empty_text(*doc, "protected_access_token");
    if (text.empty())
        return std::nullopt;
    return base64_decode_strict(text);
}

void AuthSession::forget_saved_locked() {
    if (const std::optional<std::string> blob = saved_blob_locked())
        protector_.forget(*blob);
    std::error_code ec;
    std::filesystem::remove(token_file_, ec);  // a failure is ignored; memory is cleared anyway
}

void AuthSession::clear_saved_token() {
    std::lock_guard<std::mutex> lock(mutex_);
    loaded_ = true;
    token_.reset();
    cached_entitlements_.reset();
    forget_saved_locked();
}

std::optional<json> AuthSession::get_cached_entitlements() {
    std::lock_guard<std::mutex> lock(mutex_);
    return cached_entitlements_;
}

void AuthSession::set_cached_entitlements(const json& document, const std::string& for_token) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (token_ == for_token)
        cached_entitlements_ = document;
}

void AuthSession::clear_if_token(const std::string& for_token) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (token_ != for_token)
        return;
    token_.reset();
    cached_entitlements_.reset();
    forget_saved_locked();
}

ApiContext& default_api_context() {
    static AuthSession session(config().AUTH_TOKEN_FILE);
    static ApiContext context{config().API_BASE_URL, &session};
    return context;
}

}  // namespace corvale
