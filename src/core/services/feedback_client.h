#pragma once
// Sends the rating of one answer. A blocking call for a worker thread; never throws. The
// caller cuts the explanation to FEEDBACK_DESCRIPTION_MAX_CHARS.

#include <optional>
#include <string>

#include "core/services/auth_session.h"
#include "core/services/service_result.h"

namespace corvale::feedback_client {

inline constexpr size_t FEEDBACK_DESCRIPTION_MAX_CHARS = 2000;

ResultPair submit_feedback(const std::string& question, const std::string& answer,
                           const std::string& mode, const std::string& game_name,
                           const std::string& rating = "up",
                           const std::optional<std::string>& description = std::nullopt,
                           ApiContext& ctx = default_api_context());

}  // namespace corvale::feedback_client
