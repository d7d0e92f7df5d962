#pragma once
// Emulated Battle.net and Riot account linking.

#include "api.h"

namespace devserver {

void register_linking_routes(Api& api);

}  // namespace devserver
