#pragma once
// The one way to parse JSON that comes from outside the process (replies, events, files, request
// bodies). Copying, printing and destroying a value recurse once per nesting level, so a
// document nested tens of thousands deep overflows the stack long after parsing; such text is
// refused before the parser sees it. No document of ours comes anywhere near the limit.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string_view>

namespace corvale {

inline constexpr std::size_t MAX_JSON_DEPTH = 64;

// True when no array or object in `text` is nested deeper than `max_depth`. Brackets inside
// strings do not count; invalid text is left for the parser to refuse.
inline bool json_depth_within(std::string_view text, std::size_t max_depth = MAX_JSON_DEPTH) {
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (char c : text) {
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
            continue;
        }
        switch (c) {
            case '"':
                in_string = true;
                break;
            case '[':
            case '{':
                if (++depth > max_depth)
                    return false;
                break;
            case ']':
            case '}':
                if (depth > 0)
                    --depth;
                break;
            default:
                break;
        }
    }
    return true;
}

// The parsed value, or a discarded value (`is_discarded()`) when the text is not JSON or is
// nested deeper than `max_depth`. Never throws.
template <class Json = nlohmann::ordered_json>
Json parse_json(std::string_view text, std::size_t max_depth = MAX_JSON_DEPTH) {
    if (!json_depth_within(text, max_depth))
        return Json(Json::value_t::discarded);
    return Json::parse(text.begin(), text.end(), nullptr, false);
}

}  // namespace corvale
