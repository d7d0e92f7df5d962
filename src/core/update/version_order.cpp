/*
 * Turns versions into lists of digit texts and orders them by numeric value. compare_versions
 * builds both keys with version_key and lets the first differing part decide, without converting a
 * part to an integer type.
 */
#include "core/update/version_order.h"

#include <algorithm>

namespace corvale {

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_space(text.back()))
        text.remove_suffix(1);
    return text;
}

}  // namespace

std::vector<std::string> version_key(std::string_view version) {
    const std::vector<std::string> zero{"0"};
    std::vector<std::string> key;
    std::string_view rest = trim(version);
    while (true) {
        const size_t dot = rest.find('.');
        // With no dot left, substr takes the whole rest. A trailing dot, as in "1.2.", leaves an
        // empty last part, so the key is (0).
        std::string_view part = trim(rest.substr(0, dot));
        if (part.empty() ||
            !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return zero;
        // Keeps the last digit, so "00" becomes "0". compare_versions relies on this form when it
        // takes length for size.
        while (part.size() > 1 && part.front() == '0')
            part.remove_prefix(1);
        key.emplace_back(part);
        if (dot == std::string_view::npos)
            break;
        rest.remove_prefix(dot + 1);
    }
    return key;
}

int compare_versions(std::string_view a, std::string_view b) {
    const std::vector<std::string> ka = version_key(a);
    const std::vector<std::string> kb = version_key(b);
    const size_t common = std::min(ka.size(), kb.size());
    for (size_t i = 0; i < common; ++i) {
        // Without leading zeros, the longer number is the larger one.
        if (ka[i].size() != kb[i].size())
            return ka[i].size() < kb[i].size() ? -1 : 1;
        // Digit texts of equal length sort like their numbers. "1.10" beats "1.9" earlier, by
        // length.
        if (const int c = ka[i].compare(kb[i]); c != 0)
            return c < 0 ? -1 : 1;
    }
    if (ka.size() == kb.size())
        return 0;
    return ka.size() < kb.size() ? -1 : 1;
}

}  // namespace corvale
