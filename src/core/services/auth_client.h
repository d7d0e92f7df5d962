#pragma once
// Sign-up, sign-in, the account document and the small account operations. Blocking calls
// for worker threads; none throws. Every call takes the context it talks to (the program's
// default: config()'s base URL and the process-wide sign-in state).

#include <optional>
#include <string>
#include <vector>

#include "core/services/auth_session.h"
#include "core/services/service_result.h"

namespace corvale::auth_client {

ResultPair signup(const std::string& email, const std::string& password,
                  ApiContext& ctx = default_api_context());
ResultPair login(const std::string& email, const std::string& password,
                 ApiContext& ctx = default_api_context());

// GET /entitlements/me: the account document (also cached), absent on any failure; a 401
// clears the sign-in first.
std::optional<json> fetch_entitlements(ApiContext& ctx = default_api_context());
std::optional<json> get_cached_entitlements(ApiContext& ctx = default_api_context());

// (true, the reply's display_name) on success.
ResultPair update_display_name(const std::string& name, ApiContext& ctx = default_api_context());
ResultPair randomize_display_name(ApiContext& ctx = default_api_context());

ResultPair complete_memory_onboarding(const std::vector<std::string>& games,
                                      const std::string& playstyle, const std::string& answer_style,
                                      ApiContext& ctx = default_api_context());

std::optional<std::string> get_token(ApiContext& ctx = default_api_context());
bool is_logged_in(ApiContext& ctx = default_api_context());
void clear_saved_token(ApiContext& ctx = default_api_context());

}  // namespace corvale::auth_client
