#include "core/account/onboarding_rules.h"

#include <cctype>
#include <cmath>

namespace corvale {

double onboarding_deferred_until(const json& settings) {
    if (!settings.is_object())
        return 0;
    const auto found = settings.find("ondrel_onboarding_deferred_until");
    if (found == settings.end() || !found->is_number())
        return 0;
    const double value = found->get<double>();
    return std::isfinite(value) ? value : 0;
}

bool onboarding_due(const json& account, const json& settings, double now_s) {
    if (!account.is_object())
        return false;
    const auto flag = account.find("memory_onboarding_completed");
    if (flag == account.end() || !flag->is_boolean() || flag->get<bool>())
        return false;
    return now_s >= onboarding_deferred_until(settings);
}

std::string trim_text(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return std::string(text.substr(begin, end - begin));
}

std::vector<std::string> parse_onboarding_games(std::string_view text) {
    std::vector<std::string> games;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        const std::string part = trim_text(text.substr(
            start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (!part.empty())
            games.push_back(part);
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    return games;
}

}  // namespace corvale
