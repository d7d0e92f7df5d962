/*
 * Turns backend error bodies into text that can be shown, and tests text and JSON values before
 * use. An error body is parsed, its detail member is picked out and made into one string, with
 * json_truthy deciding whether a lone value says anything and json_text rendering what is not a
 * string. The functions share no state, so they can be called in any order.
 */
#include "core/services/service_result.h"

#include <cstdint>

#include "core/app/json_parse.h"

namespace corvale {

std::string unreachable_server_text(std::string_view base_url) {
    return "Could not reach the Companion server at " + std::string(base_url) + ".";
}

// Decodes one sequence per pass: the lead byte gives the number of continuation bytes and the top
// bits, and each continuation adds six more. C3 A9 starts as 0x03 and becomes 0xE9. Empty text is
// valid.
bool is_valid_utf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t extra;
        uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        }
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text fails here, before text[i + k] could read past
        // it.
        if (i + extra >= text.size())
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        static constexpr uint32_t MIN_FOR_LENGTH[] = {0, 0x80, 0x800, 0x10000};
        // C0 80 decodes to 0, below the two-byte minimum of 0x80, so it is rejected.
        if (cp < MIN_FOR_LENGTH[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

std::string json_text(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

namespace {

// A value shown as text: strings as they are, anything else as JSON.
std::string as_text(const json& value) {
    return value.is_string() ? value.get<std::string>() : json_text(value);
}

}  // namespace

bool json_truthy(const json& value) {
    if (value.is_null())
        return false;
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_number())
        return value.get<double>() != 0.0;
    if (value.is_string())
        return !value.get_ref<const std::string&>().empty();
    if (value.is_array() || value.is_object())
        return !value.empty();
    return true;
}

std::string _extract_error_detail(std::string_view body, const std::string& fallback) {
    const json doc = parse_json(body);
    if (doc.is_discarded() || !doc.is_object())
        return fallback;
    const auto it = doc.find("detail");
    if (it == doc.end())
        return fallback;
    const json& detail = *it;
    if (detail.is_array()) {
        std::string joined;
        bool any = false;
        for (const json& element : detail) {
            if (!element.is_object())
                continue;
            const auto msg = element.find("msg");
            // Decided by a flag and not by joined being empty, so an empty first msg still gets
            // its separator.
            if (any)
                joined += "; ";
            joined += msg != element.end() ? as_text(*msg) : json_text(element);
            any = true;
        }
        // A single element whose msg is empty leaves nothing to show, so the fallback is used.
        return any && !joined.empty() ? joined : fallback;
    }
    return json_truthy(detail) ? as_text(detail) : fallback;
}

}  // namespace corvale
