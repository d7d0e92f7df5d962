/*
 * Fetches version.json from the website and returns it only when it offers a newer, well-formed
 * release. The check runs in a fixed order: reply, JSON object, version, digest and size, then
 * signature; the first that fails logs a line and ends it. Later steps rely on types proven by
 * earlier ones. The outer check_for_update turns exceptions into a log line and an empty result,
 * so callers can't tell a failure from being up to date.
 */
#include "core/update/update_check.h"

#include <cstdio>
#include <ctime>
#include <exception>

#include "core/app/json_parse.h"
#include "core/services/http.h"
#include "core/update/update_integrity.h"
#include "core/update/version_order.h"

namespace corvale {

namespace {

void log_line(const std::string& text) {
    std::printf("%s\n", text.c_str());
    // Flushing makes the line appear at once even when stdout is a pipe or file, which is normally
    // buffered.
    std::fflush(stdout);
}

std::optional<json> check(const UpdateCheckOptions& options) {
    const std::string url = options.website_url + "/version.json";
    const long long now =
        options.now_seconds ? options.now_seconds() : static_cast<long long>(std::time(nullptr));
    HttpRequest request;
    request.url = url + "?t=" + std::to_string(now);
    request.headers = {"Cache-Control: no-cache"};
    request.timeout_s = options.timeout_s;
    request.same_origin_redirects_only = true;
    const HttpResponse response = http_request(request);
    if (response.error) {
        log_line("[WARNING] Update check failed: " + *response.error);
        return std::nullopt;
    }
    if (response.status != 200) {
        log_line("[WARNING] Update check got HTTP " + std::to_string(response.status) + " from " +
                 url);
        return std::nullopt;
    }
    json manifest = parse_json<json>(response.body);
    if (manifest.is_discarded() || !manifest.is_object()) {
        log_line("[WARNING] Update check failed: version.json is not a JSON object");
        return std::nullopt;
    }
    // A missing, non-string or blank version all come back empty, so one test covers them.
    const std::string latest = manifest_text(manifest, "version");
    if (latest.empty()) {
        // Plain dump() throws on a string with invalid UTF-8; the replace handler keeps the line
        // printable.
        log_line("[WARNING] Update check: version.json had no 'version' field: " +
                 manifest.dump(-1, ' ', false, json::error_handler_t::replace));
        return std::nullopt;
    }
    const std::string& installed = options.installed_version;
    if (!is_newer_version(latest, installed)) {
        log_line("Update check: already up to date (installed " + installed + ", latest " + latest +
                 ")");
        return std::nullopt;
    }
    // A digest that can never match, or a size that cannot be, would only fail after the
    // whole download.
    if (manifest.contains("sha256") &&
        !(manifest["sha256"].is_string() && is_sha256_hex(manifest_text(manifest, "sha256")))) {
        // An absent digest passes this step, and download_installer is what insists on one. The
        // trimmed text was tested, so a digest padded with spaces passes too and should be read
        // through manifest_text.
        log_line("[WARNING] Update check: version.json had an unusable 'sha256' field");
        return std::nullopt;
    }
    // Zero, negative numbers, fractions and quoted numbers are all refused.
    if (manifest.contains("size") && !(manifest["size"].is_number_unsigned() &&
                                       manifest["size"].get<unsigned long long>() > 0)) {
        log_line("[WARNING] Update check: version.json had an unusable 'size' field");
        return std::nullopt;
    }
    // Only this check says whether the manifest was signed, never the manifest itself.
    manifest["signature_verified"] = false;
    // Without a key the manifest is returned with signature_verified left false. With one, the get
    // calls below depend on the checks above: version is known to be a string, and so is sha256 if
    // present. Moving this block earlier would let them throw.
    if (options.public_key) {
        // The signature covers the exact texts, untrimmed.
        const bool signed_ok = manifest.contains("signature") &&
                               manifest["signature"].is_string() && manifest.contains("sha256") &&
                               verify_manifest_signature(manifest["version"].get<std::string>(),
                                                         manifest["sha256"].get<std::string>(),
                                                         manifest["signature"].get<std::string>(),
                                                         *options.public_key);
        if (!signed_ok) {
            log_line("[WARNING] Update manifest signature invalid");
            return std::nullopt;
        }
        manifest["signature_verified"] = true;
    }
    log_line("Update check: newer version available (" + installed + " -> " + latest + ")");
    return manifest;
}

}  // namespace

std::optional<std::string> built_in_update_public_key() {
#ifdef CORVALE_UPDATE_PUBLIC_KEY
    // An empty setting counts as no key, which leaves the signature step out.
    const std::string key = CORVALE_UPDATE_PUBLIC_KEY;
    if (!key.empty())
        return key;
#endif
    return std::nullopt;
}

std::string manifest_text(const json& manifest, const char* key) {
    // contains must come before the lookup, since operator[] on a const object requires the key to
    // exist.
    if (!manifest.is_object() || !manifest.contains(key) || !manifest[key].is_string())
        return {};
    const std::string& text = manifest[key].get_ref<const std::string&>();
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    // For "  1.4.2\n" the first kept character is at 2 and the last at 6, giving length 5 and
    // "1.4.2". The second search can't fail once the first has found something.
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::optional<json> check_for_update(const UpdateCheckOptions& options) {
    try {
        return check(options);
    } catch (const std::exception& e) {
        log_line(std::string("[WARNING] Update check failed: ") + e.what());
    } catch (...) {
        log_line("[WARNING] Update check failed: unknown error");
    }
    return std::nullopt;
}

std::optional<json> check_for_update() {
    // Installed version and timeout keep their defaults from UpdateCheckOptions.
    UpdateCheckOptions options;
    options.website_url = config().WEBSITE_URL;
    options.public_key = built_in_update_public_key();
    return check_for_update(options);
}

}  // namespace corvale
