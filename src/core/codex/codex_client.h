#pragma once
// The assistant as a wiki author: each operation is one whole-answer call of the answer service
// in a Codex mode, whose reply (a JSON object) is read defensively into wiki pages. No state,
// no retries, no threads: callers run these on a worker thread. Nothing here throws, and the
// page passed in is never changed.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/config.h"
#include "core/services/answer_format.h"
#include "core/services/auth_session.h"

namespace corvale::codex {

// (value, error): exactly one is present. The value is an array of pages for plan_wiki and
// expand_wiki, one page for write_page and revise_page.
struct CodexResult {
    std::optional<json> value;
    std::optional<std::string> error;
    bool ok() const { return value.has_value(); }
};

// The question texts, one line per part (exposed so the exact wording is testable).
std::string plan_question(std::string_view game_name, std::string_view focus,
                          std::string_view angle);
std::string expand_question(std::string_view game_name,
                            const std::vector<std::string>& existing_titles,
                            std::string_view instruction);
std::string write_question(std::string_view game_name, const json& page,
                           const std::vector<std::string>& other_titles);
std::string revise_question(std::string_view game_name, const json& page,
                            std::string_view instruction,
                            const std::vector<std::string>& other_titles);

// The JSON object of a reply: surrounding whitespace and one ``` fence (with an optional
// language tag) removed, then parsed. On failure `error` holds the text for the user.
struct ParsedReply {
    json data;
    std::optional<std::string> error;
};
ParsedReply parse_codex_reply(const std::optional<std::string>& answer);

// The reading of one ask result as each operation does it (the call itself left out).
CodexResult plan_result(const AskResult& result);
CodexResult expand_result(const AskResult& result, const std::vector<std::string>& existing);
CodexResult write_result(const AskResult& result, const json& page);
CodexResult revise_result(const AskResult& result, const json& page);

CodexResult plan_wiki(std::string_view game_name, std::string_view focus = "both",
                      std::string_view angle = "", ApiContext& ctx = default_api_context());
CodexResult expand_wiki(std::string_view game_name, const std::vector<std::string>& existing_titles,
                        std::string_view instruction, ApiContext& ctx = default_api_context());
CodexResult write_page(std::string_view game_name, const json& page,
                       const std::vector<std::string>& other_titles,
                       ApiContext& ctx = default_api_context());
CodexResult revise_page(std::string_view game_name, const json& page, std::string_view instruction,
                        const std::vector<std::string>& other_titles,
                        ApiContext& ctx = default_api_context());

// Whether the workspace should use the server's operator roster instead of a planning call.
bool is_bulk_operator_request(std::string_view game_name, std::string_view instruction);

}  // namespace corvale::codex
