#pragma once
// Defensive reads of JSON records: a missing key or a value of the wrong type gives the default,
// and nothing here throws.

#include <string>
#include <string_view>

#include "core/app/config.h"

namespace corvale::codex {

inline const json& empty_array() {
    static const json value = json::array();
    return value;
}

// The value under `key` when `record` is an object that has it, else nullptr.
inline const json* field(const json& record, std::string_view key) {
    if (!record.is_object())
        return nullptr;
    auto it = record.find(key);
    return it == record.end() ? nullptr : &*it;
}

inline std::string text_field(const json& record, std::string_view key,
                              std::string_view fallback = "") {
    const json* value = field(record, key);
    if (value == nullptr || !value->is_string())
        return std::string(fallback);
    return value->get_ref<const std::string&>();
}

// True only for a stored boolean true.
inline bool flag_field(const json& record, std::string_view key) {
    const json* value = field(record, key);
    return value != nullptr && value->is_boolean() && value->get<bool>();
}

inline const json& array_field(const json& record, std::string_view key) {
    const json* value = field(record, key);
    return value != nullptr && value->is_array() ? *value : empty_array();
}

// The array under `key`, replacing a missing or wrong-typed value. `record` must be an object.
inline json& ensure_array(json& record, std::string_view key) {
    json& value = record[std::string(key)];
    if (!value.is_array())
        value = json::array();
    return value;
}

}  // namespace corvale::codex
