#pragma once
// The version manifest beside the website's pages: is a newer release out? No sign-in and no
// backend call; every outcome is one log line.

#include <functional>
#include <optional>
#include <string>

#include "core/app/config.h"

namespace corvale {

inline constexpr long UPDATE_CHECK_TIMEOUT_S = 6;

struct UpdateCheckOptions {
    std::string website_url;
    std::string installed_version{APP_VERSION};
    // When set (Base64 Ed25519 key), only a manifest signed with it counts.
    std::optional<std::string> public_key;
    long timeout_s = UPDATE_CHECK_TIMEOUT_S;
    // Unix time in whole seconds for the cache-busting query; the system clock when empty.
    std::function<long long()> now_seconds;
};

// The update public key this build was made with (the CORVALE_UPDATE_PUBLIC_KEY build setting);
// absent in development builds.
std::optional<std::string> built_in_update_public_key();

// The manifest when its version is newer than the installed one (and, with a public key, its
// signature verifies); otherwise nothing. Never throws.
std::optional<json> check_for_update(const UpdateCheckOptions& options);

// The program's own check: the configured website, APP_VERSION and the built-in key.
std::optional<json> check_for_update();

// The manifest's text value of `key`, or empty.
std::string manifest_text(const json& manifest, const char* key);

}  // namespace corvale
