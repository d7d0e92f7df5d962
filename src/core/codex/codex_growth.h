#pragma once
// The rules behind growing a wiki from the workspace's detail view: which page an instruction
// names, the roster pages of a bulk request, the placements a new page can take, and the
// background run that writes every unwritten page. Blocking calls are for worker threads.

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/config.h"
#include "core/services/auth_session.h"

namespace corvale::codex {

inline constexpr int EXPANSION_WATCHDOG_MS = 120000;

// The index of the first page (wiki order) whose case-folded title occurs in the case-folded
// instruction.
std::optional<size_t> named_page_index(const json& wiki, std::string_view instruction);

// One page of the operator roster: a reference page with the four roster sections.
json roster_page(std::string_view title, std::string_view side, std::string_view game,
                 std::string_view source);

// What an expansion hands back: pages to upsert (empty on an error) and whether it revised one.
struct ExpansionOutcome {
    std::vector<json> pages;
    std::string error;
    bool revision = false;
};
// The worker's part of "Ask Ondrel to expand": the roster for a bulk operator request, else a
// revision of the named written page, else new planned pages. Never throws.
ExpansionOutcome run_expansion(std::string_view game, const json& wiki,
                               std::string_view instruction, ApiContext& ctx);

// One entry of the new-page placement menu.
struct Placement {
    std::string label;
    std::optional<std::string> category_id;
    std::optional<std::string> after_slug;
};
// "Start of Uncategorized", "Start of <category>" each, "After: <title>" each; where two read the
// same, the first one's place holds the later one's target.
std::vector<Placement> placement_options(const json& wiki);

// The name a category id has in the wiki ("Uncategorized" for none or an unknown id).
std::string category_name(const json& wiki, const std::optional<std::string>& category_id);

// How a population run ended: stopped, with an error, or (neither) all pages done.
struct PopulationOutcome {
    bool stopped = false;
    std::string error;
};
// Writes each pending page that the stored wiki still holds unwritten, one at a time: reloads the
// wiki before each page and saves each written page through update_wiki. `progress(completed)`
// follows each saved page. `cancel` is read between pages.
PopulationOutcome populate_pages(std::string_view game, const std::filesystem::path& folder,
                                 const std::vector<json>& pending, const std::atomic<bool>& cancel,
                                 std::atomic<int>& completed,
                                 const std::function<void(int completed)>& progress,
                                 ApiContext& ctx);

}  // namespace corvale::codex
