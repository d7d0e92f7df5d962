#pragma once
// The two account-linking clients. The program never talks to Battle.net or Riot itself: the
// backend prepares the Battle.net login address and verifies Riot IDs. Blocking calls for
// workers; none throws.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/services/auth_session.h"
#include "core/services/service_result.h"

namespace corvale {

using BattleNetResult = ServiceResult;
using RiotResult = ServiceResult;

inline constexpr long LINKING_TIMEOUT_S = 15;
inline constexpr std::string_view LINKING_REPLY_NOT_JSON = "The server's reply was not valid JSON.";

struct RiotRegion {
    std::string_view region;
    std::string_view route;
};

// Menu order; "NA" is preselected.
inline constexpr std::array<RiotRegion, 10> RIOT_REGIONS{{
    {"NA", "na1"},
    {"EUW", "euw1"},
    {"EUNE", "eun1"},
    {"KR", "kr"},
    {"BR", "br1"},
    {"LAN", "la1"},
    {"LAS", "la2"},
    {"OCE", "oc1"},
    {"JP", "jp1"},
    {"TR", "tr1"},
}};

// The platform route of a region label; "na1" for a label not in the table.
std::string riot_route_for(std::string_view region);

namespace battlenet_client {
// `data`: the reply's authorize_url (a string).
BattleNetResult get_connect_url(const ApiContext& api = default_api_context());
// `data`: the status object (connected, battletag, expired).
BattleNetResult get_status(const ApiContext& api = default_api_context());
BattleNetResult disconnect(const ApiContext& api = default_api_context());
}  // namespace battlenet_client

namespace riot_client {
RiotResult connect(const std::string& game_name, const std::string& tag_line,
                   const std::string& platform_route,
                   const ApiContext& api = default_api_context());
// `data`: the status object (connected, riot_id).
RiotResult get_status(const ApiContext& api = default_api_context());
RiotResult disconnect(const ApiContext& api = default_api_context());
}  // namespace riot_client

// The status lines and buttons of the Linked Accounts sections, decided from a status result.
struct LinkView {
    std::string status;
    // Button texts in row order; a failure has none.
    std::vector<std::string> buttons;
    bool entry_row = false;  // Riot's name/tag/region/Connect row
};
LinkView battlenet_view(const BattleNetResult& status);
LinkView riot_view(const RiotResult& status);

}  // namespace corvale
