#pragma once
// Shared Codices (one per squad and game) and the /ai/codex/topics rosters.

#include "api.h"
#include "squads.h"

namespace devserver {

void register_codex_routes(Api& api, Squads& squads);

}  // namespace devserver
