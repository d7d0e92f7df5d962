#pragma once
// The result shapes and failure texts that every backend client shares.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/app/config.h"

namespace corvale {

// (success, text): on success the text is empty or the requested value, on failure the message.
using ResultPair = std::pair<bool, std::string>;

// The record-style result: `data` on success, `error` on failure, never both.
struct ServiceResult {
    std::optional<json> data;
    std::optional<std::string> error;

    static ServiceResult success(json value) { return {std::move(value), std::nullopt}; }
    static ServiceResult failure(std::string message) { return {std::nullopt, std::move(message)}; }
    bool ok() const { return !error.has_value(); }
};

inline constexpr std::string_view NOT_LOGGED_IN = "Not logged in.";

// "Could not reach the Companion server at {base_url}."
std::string unreachable_server_text(std::string_view base_url);

// The server's `detail` from a failing reply body, or `fallback` when there is none: a JSON
// object's non-empty `detail`; for a validation array, the `msg` of every object element (the
// element as JSON text when it has none) joined with "; ".
std::string _extract_error_detail(std::string_view body, const std::string& fallback);

// Whether a reply value counts as given: not null, false, zero or empty.
bool json_truthy(const json& value);

// Well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view text);

// Dumps a JSON value for the wire or a message; invalid UTF-8 is replaced, never thrown.
std::string json_text(const json& value);

}  // namespace corvale
