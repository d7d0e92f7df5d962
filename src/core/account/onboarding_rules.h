#pragma once
// When the "Meet Ondrel" onboarding is offered, and what its answers become.

#include <string>
#include <string_view>
#include <vector>

#include "core/app/config.h"

namespace corvale {

inline constexpr long long ONBOARDING_POSTPONE_SECONDS = 604800;  // seven days

// Menu order; "Balanced" is preselected.
inline const std::vector<std::string>& ONBOARDING_ANSWER_STYLES() {
    static const std::vector<std::string> styles = {
        "Concise bullets", "Balanced", "Detailed explanations", "Step-by-step coaching"};
    return styles;
}

// `ondrel_onboarding_deferred_until` as seconds; 0 for a missing or non-numeric value.
double onboarding_deferred_until(const json& settings);

// Offered only when the account document says `memory_onboarding_completed` is exactly false
// and `now_s` has reached the postponement.
bool onboarding_due(const json& account, const json& settings, double now_s);

// The games entry split at commas, each part trimmed, empty parts dropped.
std::vector<std::string> parse_onboarding_games(std::string_view text);

// Whitespace trimmed from both ends (ASCII and the usual Unicode spaces are left to the server).
std::string trim_text(std::string_view text);

}  // namespace corvale
