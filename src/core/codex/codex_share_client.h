#pragma once
// Shares whole wikis into a squad and fetches squadmates' shared wikis. Sharing the same game
// again into the same squad replaces the squad's copy. Blocking calls for worker threads; none
// throws.

#include <cstdint>

#include "core/app/config.h"
#include "core/services/auth_session.h"
#include "core/services/service_result.h"

namespace corvale::codex {

// `data` (the parsed reply) on success, `error` on failure; ok() exactly when there is no error.
using CodexShareResult = ServiceResult;

inline constexpr long SHARE_CODEX_TIMEOUT_S = 30;
inline constexpr long LIST_SQUAD_CODICES_TIMEOUT_S = 15;
inline constexpr long GET_SQUAD_CODEX_TIMEOUT_S = 30;
inline constexpr long UNSHARE_CODEX_TIMEOUT_S = 15;

// POST /squad/codices with {squad_id, wiki}.
CodexShareResult share_codex(std::int64_t squad_id, const json& wiki,
                             ApiContext& ctx = default_api_context());
// GET /squad/{id}/codices: summaries without wiki contents.
CodexShareResult list_squad_codices(std::int64_t squad_id, ApiContext& ctx = default_api_context());
// GET /squad/{id}/codices/{codex_id}: the full shared copy, whose `wiki` is the document.
CodexShareResult get_squad_codex(std::int64_t squad_id, std::int64_t codex_id,
                                 ApiContext& ctx = default_api_context());
// DELETE /squad/{id}/codices/{codex_id}.
CodexShareResult unshare_codex(std::int64_t squad_id, std::int64_t codex_id,
                               ApiContext& ctx = default_api_context());

}  // namespace corvale::codex
