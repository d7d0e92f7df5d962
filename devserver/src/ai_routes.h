#pragma once
// /ai/ask, /ai/ask/stream and /ai/feedback.

#include "api.h"

namespace devserver {

void register_ai_routes(Api& api);

}  // namespace devserver
